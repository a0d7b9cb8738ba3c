#include "extended_texts.h"

#include "missing_values.h"
#include "number_format.h"
#include "unit_conversions.h"
#include "value_recipes.h"

namespace extendedTexts {

namespace {

constexpr double kMillimetersPerInch = 25.4;

QString withUnit(const QString &number, const QString &unit)
{
    return number + QLatin1Char(' ') + unit;
}

} // namespace

QString sensorTemperature(int storedF, const DisplayUnits &units)
{
    if (weatherMod::isMissingSensorTemperature(storedF))
        return {};
    return recipes::temperature(static_cast<float>(storedF), units);
}

QString evapotranspirationDay(int thousandths, const DisplayUnits &units)
{
    // Millimetres straight from the count, as the rain recipe does, so 0.012 in shows as 0.3048 mm
    // and not as the millimetres of the Single nearest to 0.012.
    const float shown = units.millimeters
        ? static_cast<float>(thousandths * (kMillimetersPerInch / 1000.0))
        : weatherMod::thousandthsToInches(thousandths);
    return withUnit(Str(shown), units.rain);
}

QString evapotranspiration(int hundredths, const DisplayUnits &units)
{
    return recipes::rain(hundredths, units);
}

QString uvIndex(int storedByte)
{
    if (weatherMod::isMissingSensorByte(storedByte))
        return {};
    return Str(weatherMod::uvIndexFromByte(storedByte));
}

QString solarRadiation(int wattsPerSquareMeter, const QString &unit)
{
    if (weatherMod::isMissingWord(wattsPerSquareMeter))
        return {};
    return withUnit(Str(wattsPerSquareMeter), unit);
}

QString soilMoisture(int centibars, const QString &unit)
{
    if (weatherMod::isMissingSensorByte(centibars))
        return {};
    return withUnit(Str(centibars), unit);
}

QString consoleBattery(float volts)
{
    return Format(volts, QStringLiteral("##.0#")) + QStringLiteral(" v");
}

bool hasLeafWetness(int stored)
{
    return !weatherMod::isMissingSensorByte(stored);
}

} // namespace extendedTexts
