#pragma once

#include "roku_text.h"

#include <QByteArray>
#include <QString>

class WeatherItem;

// The texts of the status posts and the choice of texts per run. Pure functions: they read no
// shared state and touch no network.
namespace exportWeather {

// The status types the user chooses from.
enum StatusType { StatusConditions = 0, StatusForecast = 1, StatusBoth = 2, StatusAlternate = 3 };

// What one posting run that found a reading considers, and the status type of the next run.
struct StatusPlan
{
    bool conditions = false;
    bool forecast = false;
    // Ticks between the two posts when the run considers both.
    int gapTicks = 0;
    int nextToUse = 0;

    bool operator==(const StatusPlan &) const = default;
};
// `actual` is the type the user chose, `toUse` the type of this run. The alternate type begins
// with the current conditions and advances after every run, posted or not; a type outside 0 to 3
// considers nothing.
StatusPlan planStatus(int actual, int toUse);

// The current-conditions text: temperature, wind, humidity, rain today, pressure and its trend,
// in the user's units, the unit labels right after their numbers. A value the console marks as
// missing is left out together with its unit.
QString conditionsText(const WeatherItem &reading, const DisplayUnits &units);
// The console's forecast sentence of the reading; empty for a rule the console does not have.
QString forecastText(const WeatherItem &reading);

// The text as it goes out: a text over 140 characters first loses the blanks after ". " and ", ",
// then, if still too long, "temperature", "precipitation" and "hours" become "temp", "precip" and
// "hrs"; the maker's tag is appended when the result leaves room for it. A text that stays over
// 140 characters goes out at that length. Lengths count characters.
QString statusToPost(const QString &text);
// The longest status the service takes.
constexpr int kStatusLimit = 140;

// "status=" and the text, percent-encoded as UTF-8.
QByteArray statusQuery(const QString &post);

// The real endpoint and the path of a status update.
QString statusDefaultBase();
QString statusPath();

} // namespace exportWeather
