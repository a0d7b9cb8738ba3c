/*
 * Turns one reading into the SoundBridge's scrolling line, then wraps that line into the three
 * sketch commands. The caller supplies the time stamp and decides when to send the commands. Each
 * label is always written, and a value only when the console reports it, so a missing value leaves
 * just the label.
 */
#include "roku_text.h"

#include "number_format.h"
#include "weather_item.h"
#include "weather_texts.h"

namespace exportWeather {

namespace {

QString withUnit(const QString &number, const QString &unit)
{
    return number + QLatin1Char(' ') + unit;
}

} // namespace

QString rokuDisplayText(const WeatherItem &w, const DisplayUnits &units, const QString &stamp)
{
    QString text = QStringLiteral("Weather as of ") + stamp + QLatin1Char(':');

    text += QStringLiteral("   Outside Temperature ");
    // The temperature gets the "-##.0" pattern and no unit text, unlike wind, rain and pressure.
    if (const std::optional<float> temp = shownValues::temperature(w.Temp_Outside, units))
        text += Format(*temp, QStringLiteral("-##.0"));

    text += QStringLiteral("   Wind ");
    if (const std::optional<int> direction = shownValues::windDirection(w.Wind_Direction))
        text += weatherMod::convertDegrees(*direction);
    text += QStringLiteral(" @ ");
    if (const std::optional<float> speed = shownValues::windSpeed(w.Wind_Speed_Avg, units))
        text += withUnit(Format(*speed, QStringLiteral("-#")), units.speed);

    text += QStringLiteral("   Today's Rain ");
    // Rain is not optional here, so a number and unit are written for every reading.
    text += withUnit(Str(shownValues::rain(w.Rain_Day, units)), units.rain);

    text += QStringLiteral("   Outside Humidity ");
    if (const std::optional<int> humidity = shownValues::sensorByte(w.Humidity_Outside))
        text += Str(*humidity) + QLatin1Char('%');

    text += QStringLiteral("   Barometric Pressure ");
    if (const std::optional<float> pressure = shownValues::pressure(w.BarometricPressure, units))
        text += withUnit(Str(*pressure), units.pressure);

    // The trend text follows even when the pressure value was left out.
    text += QStringLiteral(" and ") + weatherMod::BaroTrendToString(w.BarometricTrend);
    return text;
}

std::array<QByteArray, 3> rokuCommands(const QString &displayText)
{
    QString quoted = displayText;
    // Each character is replaced in place, so the text keeps its length. For example, 'say "hi"'
    // becomes 'say  hi '.
    for (QChar &c : quoted)
        if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    // The text goes out as UTF-8 between the literal quotes. The first and last commands carry no
    // reading data.
    return {
        QByteArrayLiteral("sketch -c font 1\r\n"),
        QByteArrayLiteral("sketch -c marquee -start \"") + quoted.toUtf8()
            + QByteArrayLiteral("\"\r\n"),
        QByteArrayLiteral("sketch -c quit\r\n"),
    };
}

} // namespace exportWeather
