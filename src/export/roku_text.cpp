#include "roku_text.h"

#include "app.h"
#include "missing_values.h"
#include "number_format.h"
#include "unit_conversions.h"
#include "weather_item.h"
#include "weather_texts.h"

namespace exportWeather {

namespace {

constexpr double kMillimetersPerInch = 25.4;

QString withUnit(const QString &number, const QString &unit)
{
    return number + QLatin1Char(' ') + unit;
}

} // namespace

ShownUnits ShownUnits::fromApp()
{
    const App &a = app();
    ShownUnits units;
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

QString rokuDisplayText(const WeatherItem &w, const ShownUnits &units, const QString &stamp)
{
    QString text = QStringLiteral("Weather as of ") + stamp + QLatin1Char(':');

    text += QStringLiteral("   Outside Temperature ");
    if (!weatherMod::isMissingTemperature(w.Temp_Outside))
        text += Format(weatherMod::convertTemp(w.Temp_Outside, units.celsius),
                       QStringLiteral("-##.0"));

    text += QStringLiteral("   Wind ");
    if (!weatherMod::isMissingWord(w.Wind_Direction))
        text += weatherMod::convertDegrees(w.Wind_Direction);
    text += QStringLiteral(" @ ");
    if (!weatherMod::isMissingSensorByte(w.Wind_Speed_Avg))
        text += withUnit(
            Format(weatherMod::convertWindSpeed(w.Wind_Speed_Avg, units.kph), QStringLiteral("-#")),
            units.speed);

    // Millimetres straight from the count: the Single nearest to the inches first would turn
    // 0.25 in into 6.3500004 mm.
    text += QStringLiteral("   Today's Rain ");
    const float rain = units.millimeters
        ? static_cast<float>(w.Rain_Day * (kMillimetersPerInch / 100.0))
        : weatherMod::hundredthsToInches(w.Rain_Day);
    text += withUnit(Str(rain), units.rain);

    text += QStringLiteral("   Outside Humidity ");
    if (!weatherMod::isMissingSensorByte(w.Humidity_Outside))
        text += Str(w.Humidity_Outside) + QLatin1Char('%');

    text += QStringLiteral("   Barometric Pressure ");
    if (!weatherMod::isMissingBarometer(w.BarometricPressure))
        text += withUnit(Str(weatherMod::convertPressure(w.BarometricPressure, units.millibars)),
                         units.pressure);

    text += QStringLiteral(" and ") + weatherMod::BaroTrendToString(w.BarometricTrend);
    return text;
}

std::array<QByteArray, 3> rokuCommands(const QString &displayText)
{
    QString quoted = displayText;
    for (QChar &c : quoted)
        if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return {
        QByteArrayLiteral("sketch -c font 1\r\n"),
        QByteArrayLiteral("sketch -c marquee -start \"") + quoted.toUtf8()
            + QByteArrayLiteral("\"\r\n"),
        QByteArrayLiteral("sketch -c quit\r\n"),
    };
}

} // namespace exportWeather
