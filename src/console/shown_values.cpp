/*
 * Turns stored readings into display values: each function first tests the console's missing
 * marker with a missing_values helper and returns nothing when it matches, otherwise converts with
 * the explicit-unit forms of unit_conversions. The unit flag always comes from the DisplayUnits
 * argument, never from app().
 */
#include "shown_values.h"

#include "date.h"
#include "missing_values.h"
#include "unit_conversions.h"

namespace shownValues {

namespace {

// Counts per inch for rain and rain rate: 250 gives 2.5 in or 63.5 mm.
constexpr int kHundredthsPerInch = 100;
// Counts per inch for the day's evapotranspiration: 125 gives 0.125 in.
constexpr int kThousandthsPerInch = 1000;

} // namespace

std::optional<float> temperature(float storedF, const DisplayUnits &units)
{
    if (weatherMod::isMissingTemperature(storedF))
        return std::nullopt;
    // Example: 212 °F with units.celsius gives 100; without it, 212 unchanged.
    return weatherMod::convertTemp(storedF, units.celsius);
}

std::optional<float> sensorTemperature(int storedF, const DisplayUnits &units)
{
    if (weatherMod::isMissingSensorTemperature(storedF))
        return std::nullopt;
    return weatherMod::convertTemp(storedF, units.celsius);
}

std::optional<int> sensorByte(int value)
{
    if (weatherMod::isMissingSensorByte(value))
        return std::nullopt;
    return value;
}

std::optional<float> windSpeed(int mph, const DisplayUnits &units)
{
    if (weatherMod::isMissingSensorByte(mph))
        return std::nullopt;
    // The speed is stored as a byte, so the byte's missing marker applies.
    return weatherMod::convertWindSpeed(mph, units.kph);
}

std::optional<int> windDirection(int degrees)
{
    if (weatherMod::isMissingWord(degrees))
        return std::nullopt;
    return degrees;
}

float rain(int hundredths, const DisplayUnits &units)
{
    // The count goes straight to convertRainCount, not through hundredthsToInches, so millimetres
    // skip the rounding of a Single inch value.
    return weatherMod::convertRainCount(hundredths, kHundredthsPerInch, units.millimeters);
}

std::optional<float> rainRate(int hundredthsPerHour, const DisplayUnits &units)
{
    if (weatherMod::isMissingRainRate(hundredthsPerHour))
        return std::nullopt;
    // Only the rate has a missing check; the scale is rain's.
    return rain(hundredthsPerHour, units);
}

float evapotranspirationDay(int thousandths, const DisplayUnits &units)
{
    return weatherMod::convertRainCount(thousandths, kThousandthsPerInch, units.millimeters);
}

std::optional<float> pressure(float storedInHg, const DisplayUnits &units)
{
    if (weatherMod::isMissingBarometer(storedInHg))
        return std::nullopt;
    return weatherMod::convertPressure(storedInHg, units.millibars);
}

std::optional<float> uvIndex(int storedByte)
{
    if (weatherMod::isMissingSensorByte(storedByte))
        return std::nullopt;
    // Tenths of the index: 75 gives 7.5.
    return weatherMod::uvIndexFromByte(storedByte);
}

std::optional<int> solarRadiation(int wattsPerSquareMeter)
{
    if (weatherMod::isMissingWord(wattsPerSquareMeter))
        return std::nullopt;
    return wattsPerSquareMeter;
}

std::optional<Date> moment(const Date &date)
{
    if (weatherMod::isMissingDate(date))
        return std::nullopt;
    return date;
}

} // namespace shownValues
