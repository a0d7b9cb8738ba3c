/*
 * Builds the status texts from a reading and plans, per run, which texts to consider and which
 * status type the next run uses. The caller follows planStatus's result. statusToPost shortens an
 * over-long text and adds the tag when room is left. statusQuery, statusDefaultBase and statusPath
 * give uploadUrl its three pieces.
 */
#include "status_text.h"

#include "number_format.h"
#include "upload_requests.h"
#include "weather_item.h"
#include "weather_texts.h"

namespace exportWeather {

namespace {

// Only StatusBoth sets it, as the wait between the conditions post and the forecast post.
constexpr int kBothGapTicks = 300;

const QString &makerTag()
{
    static const QString tag = QStringLiteral("@Pelorant");
    return tag;
}

} // namespace

StatusPlan planStatus(int actual, int toUse)
{
    StatusPlan plan;
    // Starts as this run's type, so StatusBoth and an out-of-range type hand the same type to the
    // next run.
    plan.nextToUse = toUse;
    // With the alternate type chosen, a stored 3 runs as conditions with next 1, then forecast
    // with next 0, then conditions with next 1 again, and so on.
    if (toUse == StatusAlternate)
        toUse = StatusConditions;
    switch (toUse) {
    case StatusConditions:
        plan.conditions = true;
        plan.nextToUse = actual == StatusAlternate ? int(StatusForecast) : toUse;
        break;
    case StatusForecast:
        plan.forecast = true;
        plan.nextToUse = actual == StatusAlternate ? int(StatusConditions) : toUse;
        break;
    case StatusBoth:
        plan.conditions = true;
        plan.forecast = true;
        plan.gapTicks = kBothGapTicks;
        break;
    default:
        break;
    }
    return plan;
}

QString conditionsText(const WeatherItem &w, const DisplayUnits &units)
{
    QString text;
    // A missing temperature adds nothing, so the text then starts with ", Wind".
    if (const std::optional<float> temp = shownValues::temperature(w.Temp_Outside, units))
        text += Format(*temp, QStringLiteral("-##")) + units.temp;

    // Each label goes in whether or not its value is present.
    text += QStringLiteral(", Wind ");
    if (const std::optional<int> direction = shownValues::windDirection(w.Wind_Direction))
        text += weatherMod::convertDegrees(*direction);
    text += QLatin1Char(' ');
    if (const std::optional<float> speed = shownValues::windSpeed(w.Wind_Speed, units))
        text += Format(*speed, QStringLiteral("-#")) + units.speed;

    text += QStringLiteral(", Humidity ");
    if (const std::optional<int> humidity = shownValues::sensorByte(w.Humidity_Outside))
        text += Str(*humidity) + QLatin1Char('%');

    text += QStringLiteral(", Rain Today ");
    // Rain has no missing case here: its number and unit always appear.
    text += Str(shownValues::rain(w.Rain_Day, units)) + units.rain;

    text += QStringLiteral(", Pressure ");
    if (const std::optional<float> pressure = shownValues::pressure(w.BarometricPressure, units))
        text += Str(*pressure) + units.pressure;

    text += QLatin1Char(' ') + weatherMod::BaroTrendToString(w.BarometricTrend);
    return text;
}

QString forecastText(const WeatherItem &reading)
{
    return weatherMod::ForecastToString(reading.Forecast_Rule);
}

QString statusToPost(const QString &text)
{
    QString post = text;
    if (post.size() > kStatusLimit) {
        post.replace(QStringLiteral(". "), QStringLiteral("."));
        post.replace(QStringLiteral(", "), QStringLiteral(","));
    }
    if (post.size() > kStatusLimit) {
        post.replace(QStringLiteral("temperature"), QStringLiteral("temp"));
        post.replace(QStringLiteral("precipitation"), QStringLiteral("precip"));
        post.replace(QStringLiteral("hours"), QStringLiteral("hrs"));
    }
    // Negative when the shortened text is still over the limit, so neither branch adds the tag.
    const qsizetype room = kStatusLimit - post.size();
    // With the 9-character tag: room 10 or more adds a blank and the tag, room 9 the tag alone,
    // and room 8 or less nothing.
    if (room >= makerTag().size() + 1)
        post += QLatin1Char(' ') + makerTag();
    else if (room == makerTag().size())
        post += makerTag();
    return post;
}

QByteArray statusQuery(const QString &post)
{
    return QByteArrayLiteral("status=") + encodeQueryValue(post);
}

QString statusDefaultBase()
{
    return QStringLiteral("https://twitter.com");
}

QString statusPath()
{
    return QStringLiteral("/statuses/update.xml");
}

} // namespace exportWeather
