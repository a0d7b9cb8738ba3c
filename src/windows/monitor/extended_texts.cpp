/*
 * Turns the console's stored values for optional sensors and the battery into display text.
 * shownValues converts each stored value or rejects it; a rejected value gives an empty QString.
 * withUnit then appends the unit. Month and year evapotranspiration reuse the shared rain recipe.
 */
#include "extended_texts.h"

#include "number_format.h"
#include "shown_values.h"
#include "value_recipes.h"

namespace extendedTexts {

using recipes::withUnit;

QString sensorTemperature(int storedF, const DisplayUnits &units)
{
    const std::optional<float> shown = shownValues::sensorTemperature(storedF, units);
    if (!shown)
        return {};
    // The "-##.0" pattern gives the converted temperature one decimal.
    return withUnit(Format(*shown, QStringLiteral("-##.0")), units.temp);
}

QString evapotranspirationDay(int thousandths, const DisplayUnits &units)
{
    // The day's amount is always formatted, because this conversion returns a plain value and not
    // an optional.
    return withUnit(Str(shownValues::evapotranspirationDay(thousandths, units)), units.rain);
}

QString evapotranspiration(int hundredths, const DisplayUnits &units)
{
    return recipes::rain(hundredths, units);
}

QString uvIndex(int storedByte)
{
    const std::optional<float> shown = shownValues::uvIndex(storedByte);
    if (!shown)
        return {};
    return Str(*shown);
}

QString solarRadiation(int wattsPerSquareMeter, const QString &unit)
{
    const std::optional<int> shown = shownValues::solarRadiation(wattsPerSquareMeter);
    if (!shown)
        return {};
    return withUnit(Str(*shown), unit);
}

QString soilMoisture(int centibars, const QString &unit)
{
    const std::optional<int> shown = shownValues::sensorByte(centibars);
    if (!shown)
        return {};
    return withUnit(Str(*shown), unit);
}

QString consoleBattery(float volts)
{
    // The voltage has no missing case: every input is formatted.
    return Format(volts, QStringLiteral("##.0#")) + QStringLiteral(" v");
}

bool hasLeafWetness(int stored)
{
    // Only reports whether a value exists; the slider receives the number itself.
    return shownValues::sensorByte(stored).has_value();
}

} // namespace extendedTexts
