/*
 * Tests the text and command bytes a Roku SoundBridge display is sent. The example reading is
 * formatted with imperial or metric labels and a fixed stamp. One test checks the whole worked
 * string. The parameterised cases each apply one change to the reading and look for a single piece
 * of the text. The last test checks the three commands built from a text, and the wait table that
 * goes with them.
 */
#include "missing_values.h"
#include "roku_text.h"
#include "weather_item.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Lets gtest print QString values as quoted text in failure messages, instead of as raw bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace exportWeather;

namespace {

// Passed through unchanged, so it shows verbatim after "Weather as of".
const QString kStamp = QStringLiteral("8:05 AM 6/1/08");

DisplayUnits imperial()
{
    DisplayUnits u;
    u.temp = QStringLiteral("ºF");
    u.rain = QStringLiteral("in");
    u.speed = QStringLiteral("mph");
    u.pressure = QStringLiteral("in Hg");
    return u;
}

// Sets the four metric flags along with the labels; imperial() sets only the labels.
DisplayUnits metric()
{
    DisplayUnits u;
    u.celsius = u.millimeters = u.millibars = u.kph = true;
    u.temp = QStringLiteral("ºC");
    u.rain = QStringLiteral("mm");
    u.speed = QStringLiteral("kph");
    u.pressure = QStringLiteral("mb");
    return u;
}

// Rain_Day 25 shows as 0.25 in, or 6.35 mm (0.25 × 25.4). Wind 3 shows as 3 mph. Trend 0 reads
// "Steady".
WeatherItem example()
{
    WeatherItem w;
    w.Temp_Outside = 72.4f;
    w.Wind_Direction = 270;
    w.Wind_Speed_Avg = 3;
    w.Rain_Day = 25;
    w.Humidity_Outside = 60;
    w.BarometricPressure = 29.875f;
    w.BarometricTrend = 0;
    return w;
}

} // namespace

// The worked example, with the outside temperature keeping its tenths (72.4, not 72.0).
TEST(RokuText, WorkedExample)
{
    EXPECT_EQ(rokuDisplayText(example(), imperial(), kStamp),
              QStringLiteral("Weather as of 8:05 AM 6/1/08:   Outside Temperature 72.4   Wind W @ "
                             "3 mph   Today's Rain 0.25 in   Outside Humidity 60%   Barometric "
                             "Pressure 29.875 in Hg and Steady"));
}

// name becomes the generated test name. change edits a copy of example(). metricUnits picks
// metric() over imperial().
struct TextCase
{
    const char *name;
    std::function<void(WeatherItem &)> change;
    bool metricUnits;
    // A piece the text must hold.
    QString piece;
};

class RokuTextPieces : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(RokuTextPieces, PieceShown)
{
    WeatherItem w = example();
    GetParam().change(w);
    const QString text = rokuDisplayText(w, GetParam().metricUnits ? metric() : imperial(), kStamp);
    // Streams the full text, so a failure shows what was produced.
    EXPECT_TRUE(text.contains(GetParam().piece)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RokuTextPieces,
    ::testing::Values(
        TextCase{"celsius_keeps_tenths", [](WeatherItem &w) { w.Temp_Outside = 72.9f; }, true,
                 "Temperature 22.7   Wind"},
        TextCase{"fahrenheit_keeps_tenths", [](WeatherItem &w) { w.Temp_Outside = 72.9f; }, false,
                 "Temperature 72.9   Wind"},
        TextCase{"negative", [](WeatherItem &w) { w.Temp_Outside = -5.5f; }, false,
                 "Temperature -5.5   Wind"},
        TextCase{"no_minus_zero", [](WeatherItem &w) { w.Temp_Outside = -0.04f; }, false,
                 "Temperature 0.0   Wind"},
        TextCase{"kph_converted", [](WeatherItem &w) { w.Wind_Speed_Avg = 10; }, true,
                 "@ 16 kph   Today"},
        TextCase{"rain_mm", [](WeatherItem &) {}, true, "Today's Rain 6.35 mm   "},
        TextCase{"rain_zero", [](WeatherItem &w) { w.Rain_Day = 0; }, false,
                 "Today's Rain 0 in   "},
        TextCase{"millibars", [](WeatherItem &w) { w.BarometricPressure = 29.92f; }, true,
                 "Pressure 1013.2035 mb and"},
        TextCase{"unknown_trend", [](WeatherItem &w) { w.BarometricTrend = 99; }, false,
                 "in Hg and <unknown>"},
        TextCase{"north_at_0", [](WeatherItem &w) { w.Wind_Direction = 0; }, false, "Wind N @"},
        TextCase{"north_at_355", [](WeatherItem &w) { w.Wind_Direction = 355; }, false, "Wind N @"},
        TextCase{"missing_temperature",
                 [](WeatherItem &w) { w.Temp_Outside = weatherMod::missingTemperature(); }, false,
                 "Outside Temperature    Wind"},
        TextCase{"missing_wind",
                 [](WeatherItem &w) {
                     // The expected piece shows these values as blank direction and speed fields,
                     // with the separators kept.
                     w.Wind_Direction = 0x7FFF;
                     w.Wind_Speed_Avg = 0xFF;
                 },
                 false, "Wind  @    Today"},
        TextCase{"missing_humidity_and_barometer",
                 [](WeatherItem &w) {
                     w.Humidity_Outside = 0xFF;
                     // Both fields come out blank, while the trend word "Steady" is still shown.
                     w.BarometricPressure = 0;
                 },
                 false, "Humidity    Barometric Pressure  and Steady"}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// The marquee is one line with the whole text between its two quotes; a quote or line break in
// the text cannot end it early.
TEST(RokuText, Commands)
{
    // The quotes, CR and LF each become one space in the marquee: A, space, space, b, space,
    // space, space, c.
    const auto commands = rokuCommands(QStringLiteral("Weather as of x:   A \"b\"\r\nc"));
    EXPECT_EQ(commands[0], QByteArray("sketch -c font 1\r\n"));
    EXPECT_EQ(commands[1],
              QByteArray("sketch -c marquee -start \"Weather as of x:   A  b   c\"\r\n"));
    EXPECT_EQ(commands[2], QByteArray("sketch -c quit\r\n"));
    // One wait per command, in the same order; the last command has no wait after it.
    EXPECT_EQ(kRokuCommandWaits, (std::array<int, 3>{60, 1200, 0}));
}
