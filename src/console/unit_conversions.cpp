#include "unit_conversions.h"

#include "app.h"

namespace weatherMod {

namespace {

// Millibars per inch of mercury as the display has always used it (not the 33.86389 of other
// tables), so that shown pressures stay what users are used to.
constexpr double kMillibarsPerInchHg = 33.8637526;
constexpr double kMillimetersPerInch = 25.4;
// The international mile.
constexpr double kKilometersPerMile = 1.609344;

} // namespace

float convertTemp(double fahrenheit, bool celsius)
{
    if (!celsius)
        return static_cast<float>(fahrenheit);
    // Multiply before dividing: (t - 32) * 5 is exact for whole degrees, so 0 °F gives the
    // Single nearest to -160 / 9.
    return static_cast<float>((fahrenheit - 32.0) * 5.0 / 9.0);
}

float convertTemp(double fahrenheit)
{
    return convertTemp(fahrenheit, app().units.celsius);
}

float convertRain(float inches, bool millimeters)
{
    if (!millimeters)
        return inches;
    return static_cast<float>(static_cast<double>(inches) * kMillimetersPerInch);
}

float convertRain(float inches)
{
    return convertRain(inches, app().units.millimeters);
}

float convertRainCount(int count, int countsPerInch, bool millimeters)
{
    if (!millimeters)
        return static_cast<float>(count / static_cast<double>(countsPerInch));
    return static_cast<float>(count * (kMillimetersPerInch / countsPerInch));
}

float convertPressure(float inchesHg, bool millibars)
{
    if (!millibars)
        return inchesHg;
    return static_cast<float>(static_cast<double>(inchesHg) * kMillibarsPerInchHg);
}

float convertPressure(float inchesHg)
{
    return convertPressure(inchesHg, app().units.millibars);
}

float convertWindSpeed(double mph, bool kph)
{
    if (!kph)
        return static_cast<float>(mph);
    return static_cast<float>(mph * kKilometersPerMile);
}

float convertWindSpeed(double mph)
{
    return convertWindSpeed(mph, app().units.kph);
}

float hundredthsToInches(int count)
{
    return static_cast<float>(count / 100.0);
}

float thousandthsToInches(int count)
{
    return static_cast<float>(count / 1000.0);
}

float uvIndexFromByte(int count)
{
    return static_cast<float>(count / 10.0);
}

} // namespace weatherMod
