#include "value_recipes.h"

#include "app.h"
#include "date.h"
#include "missing_values.h"
#include "number_format.h"
#include "unit_conversions.h"

DisplayUnits DisplayUnits::fromApp()
{
    const App &a = app();
    DisplayUnits units;
    units.celsius = a.units_tempCelsius;
    units.millimeters = a.units_rainMillimeters;
    units.millibars = a.units_pressureMB;
    units.kph = a.units_windKPH;
    units.temp = a.unitString_temp;
    units.rain = a.unitString_rain;
    units.speed = a.unitString_speed;
    units.pressure = a.unitString_pressure;
    return units;
}

namespace recipes {

namespace {

constexpr double kMillimetersPerInch = 25.4;

QString withUnit(const QString &number, const QString &unit)
{
    return number + QLatin1Char(' ') + unit;
}

} // namespace

QString temperature(float storedF, const DisplayUnits &units)
{
    if (weatherMod::isMissingTemperature(storedF))
        return {};
    const float shown = weatherMod::convertTemp(storedF, units.celsius);
    return withUnit(Format(shown, QStringLiteral("-##.0")), units.temp);
}

QString humidity(int percent)
{
    if (weatherMod::isMissingSensorByte(percent))
        return {};
    return Str(percent) + QLatin1Char('%');
}

QString rain(int hundredths, const DisplayUnits &units)
{
    // Millimetres straight from the count: going through the Single nearest to the inches first
    // would show 0.12 in as 3.0479999 mm instead of 3.048 mm.
    const float shown = units.millimeters
        ? static_cast<float>(hundredths * (kMillimetersPerInch / 100.0))
        : weatherMod::hundredthsToInches(hundredths);
    return withUnit(Str(shown), units.rain);
}

QString rainRate(int hundredths, const DisplayUnits &units)
{
    if (weatherMod::isMissingRainRate(hundredths))
        return {};
    return rain(hundredths, units) + QStringLiteral("/hr");
}

QString pressure(float storedInHg, const DisplayUnits &units)
{
    if (weatherMod::isMissingBarometer(storedInHg))
        return {};
    return withUnit(Str(weatherMod::convertPressure(storedInHg, units.millibars)), units.pressure);
}

QString windSpeed(int mph, const DisplayUnits &units)
{
    if (weatherMod::isMissingSensorByte(mph))
        return {};
    return withUnit(Format(weatherMod::convertWindSpeed(mph, units.kph), QStringLiteral("-#")),
                    units.speed);
}

QString windDirection(int degrees)
{
    if (weatherMod::isMissingWord(degrees))
        return {};
    return Str(degrees) + QChar(0x00BA);
}

QString timeOfDay(const Date &date)
{
    if (weatherMod::isMissingDate(date))
        return {};
    return date.ShortTime();
}

QString timeOfDay(const std::optional<Date> &date)
{
    if (!date)
        return {};
    return timeOfDay(*date);
}

QString timeStamp(const Date &date)
{
    if (weatherMod::isMissingDate(date))
        return {};
    return date.ShortTime() + QLatin1Char(' ') + date.ShortDate();
}

} // namespace recipes
