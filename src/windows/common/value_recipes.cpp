/*
 * Turns stored console values into the texts the windows show. Each recipe asks shownValues for
 * the value in display form and returns the empty text when it gives none. Otherwise it formats
 * the number and adds its unit, either through withUnit or by appending a sign directly.
 */
#include "value_recipes.h"

#include "date.h"
#include "number_format.h"

namespace recipes {

QString withUnit(const QString &number, const QString &unit)
{
    // The unit follows exactly one blank, so an empty unit leaves a trailing blank after the
    // number.
    return number + QLatin1Char(' ') + unit;
}

QString temperature(float storedF, const DisplayUnits &units)
{
    const std::optional<float> shown = shownValues::temperature(storedF, units);
    if (!shown)
        return {};
    // The pattern given to Format keeps the tenths, where the other recipes use Str's shortest
    // text.
    return withUnit(Format(*shown, QStringLiteral("-##.0")), units.temp);
}

QString humidity(int percent)
{
    const std::optional<int> shown = shownValues::sensorByte(percent);
    if (!shown)
        return {};
    return Str(*shown) + QLatin1Char('%');
}

QString rain(int hundredths, const DisplayUnits &units)
{
    // Unlike its neighbours, this recipe checks for no missing value: the shown rain goes straight
    // to Str.
    return withUnit(Str(shownValues::rain(hundredths, units)), units.rain);
}

QString rainRate(int hundredths, const DisplayUnits &units)
{
    const std::optional<float> shown = shownValues::rainRate(hundredths, units);
    if (!shown)
        return {};
    // The rate's suffix comes after the unit, so the text reads as number, blank, unit, "/hr".
    return withUnit(Str(*shown), units.rain) + QStringLiteral("/hr");
}

QString pressure(float storedInHg, const DisplayUnits &units)
{
    const std::optional<float> shown = shownValues::pressure(storedInHg, units);
    if (!shown)
        return {};
    return withUnit(Str(*shown), units.pressure);
}

QString windSpeed(int mph, const DisplayUnits &units)
{
    const std::optional<float> shown = shownValues::windSpeed(mph, units);
    if (!shown)
        return {};
    return withUnit(Format(*shown, QStringLiteral("-#")), units.speed);
}

QString windDirection(int degrees)
{
    const std::optional<int> shown = shownValues::windDirection(degrees);
    if (!shown)
        return {};
    // The sign is appended with no blank, unlike the units added by withUnit.
    return Str(*shown) + QChar(0x00BA);
}

QString timeOfDay(const Date &date)
{
    const std::optional<Date> shown = shownValues::moment(date);
    if (!shown)
        return {};
    return shown->ShortTime();
}

QString timeOfDay(const std::optional<Date> &date)
{
    // An absent date gives the empty text, the same as a date shownValues marks as missing.
    if (!date)
        return {};
    return timeOfDay(*date);
}

QString timeStamp(const Date &date)
{
    const std::optional<Date> shown = shownValues::moment(date);
    if (!shown)
        return {};
    // Both parts come from the same checked moment, the time first and the date after one blank.
    return shown->ShortTime() + QLatin1Char(' ') + shown->ShortDate();
}

} // namespace recipes
