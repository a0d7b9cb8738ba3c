#include "status_text.h"

#include "missing_values.h"
#include "number_format.h"
#include "unit_conversions.h"
#include "upload_requests.h"
#include "weather_item.h"
#include "weather_texts.h"

namespace exportWeather {

namespace {

constexpr double kMillimetersPerInch = 25.4;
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
    plan.nextToUse = toUse;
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

QString conditionsText(const WeatherItem &w, const ShownUnits &units)
{
    QString text;
    if (!weatherMod::isMissingTemperature(w.Temp_Outside))
        text
            += Format(weatherMod::convertTemp(w.Temp_Outside, units.celsius), QStringLiteral("-##"))
            + units.temp;

    text += QStringLiteral(", Wind ");
    if (!weatherMod::isMissingWord(w.Wind_Direction))
        text += weatherMod::convertDegrees(w.Wind_Direction);
    text += QLatin1Char(' ');
    if (!weatherMod::isMissingSensorByte(w.Wind_Speed))
        text += Format(weatherMod::convertWindSpeed(w.Wind_Speed, units.kph), QStringLiteral("-#"))
            + units.speed;

    text += QStringLiteral(", Humidity ");
    if (!weatherMod::isMissingSensorByte(w.Humidity_Outside))
        text += Str(w.Humidity_Outside) + QLatin1Char('%');

    // Millimetres straight from the count, so 0.12 in reads 3.048 mm, not 3.0479999 mm.
    text += QStringLiteral(", Rain Today ");
    const float rain = units.millimeters
        ? static_cast<float>(w.Rain_Day * (kMillimetersPerInch / 100.0))
        : weatherMod::hundredthsToInches(w.Rain_Day);
    text += Str(rain) + units.rain;

    text += QStringLiteral(", Pressure ");
    if (!weatherMod::isMissingBarometer(w.BarometricPressure))
        text += Str(weatherMod::convertPressure(w.BarometricPressure, units.millibars))
            + units.pressure;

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
    const qsizetype room = kStatusLimit - post.size();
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
