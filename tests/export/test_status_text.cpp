/*
 * Tests how the export turns a reading into status posts. conditionsText formats a reading in the
 * chosen display units, and forecastText gives the console's forecast sentence. statusToPost
 * shortens text that runs past 140 characters and appends the tag when it still fits. planStatus
 * decides which texts a run posts and which type comes next, and statusQuery percent-encodes a
 * post for sending. The helpers build two unit sets and one reference reading, which the tests
 * then vary.
 */
#include "number_format.h"
#include "status_text.h"
#include "weather_item.h"
#include "weather_texts.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print QString values as quoted text in failure messages, instead of as raw bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace exportWeather;

namespace {

// Leaves the conversion flags as DisplayUnits default-constructs them, so values keep the
// reading's own units and only the labels are set.
DisplayUnits imperial()
{
    DisplayUnits u;
    u.temp = QStringLiteral("ºF");
    u.rain = QStringLiteral("in");
    u.speed = QStringLiteral("mph");
    u.pressure = QStringLiteral("in Hg");
    return u;
}

DisplayUnits metric()
{
    DisplayUnits u;
    // Turns on all four conversions; in MetricChoices, 72.6 ºF becomes 23ºC, 5 mph becomes 8kph,
    // 0.12 in becomes 3.048mm and 29.92 in Hg becomes 1013.2035mb.
    u.celsius = u.millimeters = u.millibars = u.kph = true;
    u.temp = QStringLiteral("ºC");
    u.rain = QStringLiteral("mm");
    u.speed = QStringLiteral("kph");
    u.pressure = QStringLiteral("mb");
    return u;
}

WeatherItem example()
{
    WeatherItem w;
    // Rounded from its tenths, this shows as 73ºF; direction 30 shows as NNE.
    w.Temp_Outside = 72.6f;
    w.Wind_Direction = 30;
    w.Wind_Speed = 5;
    w.Humidity_Outside = 45;
    // Rain is kept in hundredths of an inch: 12 is shown as 0.12in.
    w.Rain_Day = 12;
    w.BarometricPressure = 29.92f;
    w.BarometricTrend = 0;
    return w;
}

// Eighty characters long, so the ten-character " @Pelorant" tag fits and makes 90.
const QString kExample = QStringLiteral(
    "73ºF, Wind NNE 5mph, Humidity 45%, Rain Today 0.12in, Pressure 29.92in Hg Steady");

} // namespace

// The worked example, with the temperature rounded from its tenths (73, not 72).
TEST(StatusText, WorkedExample)
{
    EXPECT_EQ(conditionsText(example(), imperial()), kExample);
    EXPECT_EQ(kExample.size(), 80);
    EXPECT_EQ(statusToPost(kExample), kExample + QStringLiteral(" @Pelorant"));
    EXPECT_EQ(statusToPost(kExample).size(), 90);
}

TEST(StatusText, MetricChoices)
{
    EXPECT_EQ(conditionsText(example(), metric()),
              QStringLiteral("23ºC, Wind NNE 8kph, Humidity 45%, Rain Today 3.048mm, Pressure "
                             "1013.2035mb Steady"));
}

TEST(StatusText, NegativeAndMissingValues)
{
    WeatherItem w = example();
    w.Temp_Outside = -4.7f;
    EXPECT_TRUE(conditionsText(w, imperial()).startsWith(QStringLiteral("-5ºF, Wind")));
    // Rounding -0.4 gives 0, and the text shows no minus sign.
    w.Temp_Outside = -0.4f;
    EXPECT_TRUE(conditionsText(w, imperial()).startsWith(QStringLiteral("0ºF, Wind")));

    // Each of these values counts as missing: the label stays but its value is blank, and trend 7
    // reads "<unknown>".
    w.Temp_Outside = 3276.7f;
    w.Wind_Speed = 0xFF;
    w.Humidity_Outside = 0xFF;
    w.BarometricPressure = 0;
    w.BarometricTrend = 7;
    EXPECT_EQ(conditionsText(w, imperial()),
              QStringLiteral(", Wind NNE , Humidity , Rain Today 0.12in, Pressure  <unknown>"));
}

TEST(StatusText, ForecastIsTheConsoleSentence)
{
    WeatherItem w;
    // Rule 183 has a sentence; rule 197 gives an empty forecast.
    w.Forecast_Rule = 183;
    EXPECT_EQ(forecastText(w), weatherMod::ForecastToString(183));
    w.Forecast_Rule = 197;
    EXPECT_TRUE(forecastText(w).isEmpty());
}

struct LengthCase
{
    const char *name;
    QString text;
    QString posted;
};

class StatusLength : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(StatusLength, ShortenedAndTagged)
{
    const QString posted = statusToPost(GetParam().text);
    EXPECT_EQ(posted, GetParam().posted);
}

namespace {

// Returns head followed by 'x' characters, padding the result to exactly length characters.
QString filled(int length, const QString &head = QString())
{
    return head + QString(length - head.size(), QLatin1Char('x'));
}

} // namespace

// The tag is added only when the result stays within 140: 130 characters plus " @Pelorant" makes
// 140, and at 131 the blank is dropped. Shortening goes step by step and stops once the text fits.
// For 141, closing the blanks after punctuation gives 139, so "temperature" survives. For 150,
// closing blanks and abbreviating words still leaves 133, too long for the tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLength,
    ::testing::Values(
        LengthCase{"exactly_140_untouched", filled(140, "a. b, c"), filled(140, "a. b, c")},
        LengthCase{"141_closes_up_first", filled(141, "a. b, c temperature"),
                   "a.b,c temperature" + QString(122, QLatin1Char('x'))},
        LengthCase{"130_gets_tag_with_blank", filled(130), filled(130) + " @Pelorant"},
        LengthCase{"131_gets_tag_without_blank", filled(131), filled(131) + "@Pelorant"},
        LengthCase{"132_gets_no_tag", filled(132), filled(132)},
        LengthCase{"words_shortened_after_blanks", filled(150, "temperature precipitation hours, "),
                   "temp precip hrs," + QString(117, QLatin1Char('x'))},
        LengthCase{"empty_text_is_tagged", QString(), " @Pelorant"}),
    [](const ::testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.name); });

// The console's longest sentences: they follow the rules step by step, the replacements
// respecting letter case.
TEST(StatusText, LongForecastSentences)
{
    const QString r177 = weatherMod::ForecastToString(177);
    const QString r178 = weatherMod::ForecastToString(178);
    const QString r181 = weatherMod::ForecastToString(181);
    const QString r183 = weatherMod::ForecastToString(183);
    ASSERT_EQ(r177.size(), 146);
    ASSERT_EQ(r178.size(), 142);
    ASSERT_EQ(r181.size(), 146);
    ASSERT_EQ(r183.size(), 166);

    // The length 142 shortens to 138, which is past 131, so no tag is added.
    EXPECT_EQ(statusToPost(r178).size(), 138);
    EXPECT_FALSE(statusToPost(r178).contains(QStringLiteral("@Pelorant")));
    EXPECT_EQ(statusToPost(r177).size(), 133);
    EXPECT_EQ(statusToPost(r181).size(), 139);
    // Even after every rule, 166 characters stay over 140; it is posted untagged.
    EXPECT_GT(statusToPost(r183).size(), 140);
    EXPECT_FALSE(statusToPost(r183).contains(QStringLiteral("@Pelorant")));
}

// actual and toUse are the two type arguments to planStatus. The plan lists, in order: whether to
// post conditions, whether to post the forecast, the gap before the second post, and the type to
// use next.
struct PlanCase
{
    const char *name;
    int actual;
    int toUse;
    StatusPlan plan;
};

class StatusPlans : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(StatusPlans, TextsAndNextType)
{
    EXPECT_EQ(planStatus(GetParam().actual, GetParam().toUse), GetParam().plan);
}

// Type 3 alternates between the two texts: toUse 3 or 0 posts conditions and sets the next type to
// 1, and toUse 1 posts the forecast and sets it back to 0. Type 2 posts both, 300 apart. Types 7
// and -1 post nothing and keep their type.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusPlans,
    ::testing::Values(PlanCase{"conditions", 0, 0, {true, false, 0, 0}},
                      PlanCase{"forecast", 1, 1, {false, true, 0, 1}},
                      PlanCase{"both_five_seconds_apart", 2, 2, {true, true, 300, 2}},
                      PlanCase{"alternate_first_run", 3, 3, {true, false, 0, 1}},
                      PlanCase{"alternate_conditions_turn", 3, 0, {true, false, 0, 1}},
                      PlanCase{"alternate_forecast_turn", 3, 1, {false, true, 0, 0}},
                      PlanCase{"unknown_type", 7, 7, {false, false, 0, 7}},
                      PlanCase{"no_selection", -1, -1, {false, false, 0, -1}}),
    [](const ::testing::TestParamInfo<PlanCase> &info) { return std::string(info.param.name); });

TEST(StatusText, QueryEncodesEveryReservedCharacter)
{
    const QString text = QStringLiteral("73ºF, a&b=c+d #e %f");
    const QByteArray query = statusQuery(text);
    EXPECT_TRUE(query.startsWith("status="));
    // The seven characters of "status=" are skipped; the encoded value must contain none of these
    // separators, and decoding it gives back the text, º included.
    for (const char c : {'&', '=', '+', '#', ' ', ','})
        EXPECT_FALSE(query.mid(7).contains(c)) << c;
    EXPECT_EQ(QUrl::fromPercentEncoding(query.mid(7)), text);
}
