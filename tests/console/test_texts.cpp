/*
 * Tests the text lookups used to describe console readings. ForecastToString is checked against a
 * forecast-rule table read from a test data file, on the exact wording of chosen rules, and on its
 * empty result outside 0 to 196. BaroTrendToString is checked on the five trend codes and on
 * unknown ones, and convertDegrees on the first and last degree of each of the 16 compass points.
 */
#include "weather_texts.h"

#include "test_support.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace weatherMod;

namespace {

// rule<TAB>sentence, one line per rule 0 to 196, transcribed from the console maker's table
// independently of the grouped table in the code.
QMap<int, QString> expectedForecasts()
{
    QMap<int, QString> rules;
    // If the file cannot be opened, the map stays empty and the caller's size assertion fails, so
    // the test cannot pass with nothing checked.
    QFile file(testsupport::dataPath(QStringLiteral("highlows/forecast_rules.tsv")));
    if (!file.open(QIODevice::ReadOnly))
        return rules;
    while (!file.atEnd()) {
        // readLine keeps the newline, and removing it keeps the newline out of the compared
        // sentence.
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n'));
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // tab > 0 skips lines without a tab (index -1) and lines that start with one, since
        // neither has a rule number.
        if (tab > 0)
            rules.insert(line.left(tab).toInt(), line.mid(tab + 1));
    }
    return rules;
}

} // namespace

TEST(ForecastToString, EveryRuleGivesItsSentence)
{
    const QMap<int, QString> expected = expectedForecasts();
    // 197 rows for rules 0 to 196. QMap keeps one entry per key, so a short file or one with a
    // repeated rule fails here.
    ASSERT_EQ(expected.size(), 197);
    QSet<QString> distinct;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(ForecastToString(it.key()), it.value()) << "rule " << it.key();
        distinct.insert(ForecastToString(it.key()));
    }
    // Many rules share a sentence, so the 197 rules give 79 distinct texts. Merging or splitting
    // texts changes this count.
    EXPECT_EQ(distinct.size(), 79);
}

TEST(ForecastToString, TextsKeptAsTheConsoleMakerWroteThem)
{
    const struct
    {
        int rule;
        const char *text;
    } cases[] = {
        {0, "Mostly clear and cooler."},
        {193, "FORECAST REQUIRES 3 HOURS OF RECENT DATA"},
        {194, "Mostly clear and cooler."},
        {196, "Mostly clear and cooler."},
        {69, "Increasing clouds and warmer. Precipitation likley."},
        {136,
         "Mostly cloudy and cooler. Precipitation continuing, possible heavy at times. Windy."},
        {157,
         "Increasing clouds with little temperature change. Precipitation possible within 6 "
         "hours. Windy"},
    };
    // Compared character for character, including spelling and the lack of a final full stop in
    // rule 157. Rules 194 and 196 must give the same text as rule 0.
    for (const auto &c : cases)
        EXPECT_EQ(ForecastToString(c.rule), QString::fromLatin1(c.text)) << "rule " << c.rule;
}

TEST(ForecastToString, NumbersOutsideTheTableGiveNoText)
{
    // Values just outside both ends and the int extremes: none of them may reach the table.
    for (int rule : {-1, 197, 255, 256, INT_MIN, INT_MAX})
        EXPECT_TRUE(ForecastToString(rule).isEmpty()) << "rule " << rule;
}

TEST(BaroTrendToString, Codes)
{
    const struct
    {
        int code;
        const char *text;
    } cases[] = {
        {196, "Falling Rapidly"},
        {236, "Falling Slowly"},
        {0, "Steady"},
        {20, "Rising Slowly"},
        {60, "Rising Rapidly"},
        // The signed forms of the falling codes are not what the packet's byte reads as.
        {-60, "<unknown>"},
        {-20, "<unknown>"},
        {80, "<unknown>"},
        {255, "<unknown>"},
        {1, "<unknown>"},
    };
    // 196 and 236 are the unsigned byte forms of -60 and -20 (256 - 60 and 256 - 20), so only
    // those forms are known codes.
    for (const auto &c : cases)
        EXPECT_EQ(BaroTrendToString(c.code), QString::fromLatin1(c.text)) << "code " << c.code;
}

TEST(convertDegrees, BoundsOfEveryPoint)
{
    const struct
    {
        int degrees;
        const char *point;
    } cases[] = {
        {INT_MIN, "N"}, {-1, "N"},    {0, "N"},       {11, "N"},    {12, "NNE"},  {34, "NNE"},
        {35, "NE"},     {56, "NE"},   {57, "ENE"},    {79, "ENE"},  {80, "E"},    {101, "E"},
        {102, "ESE"},   {124, "ESE"}, {125, "SE"},    {146, "SE"},  {147, "SSE"}, {169, "SSE"},
        {170, "S"},     {180, "S"},   {191, "S"},     {192, "SSW"}, {214, "SSW"}, {215, "SW"},
        {236, "SW"},    {237, "WSW"}, {259, "WSW"},   {260, "W"},   {281, "W"},   {282, "WNW"},
        {304, "WNW"},   {305, "NW"},  {326, "NW"},    {327, "NNW"}, {349, "NNW"}, {350, "N"},
        {360, "N"},     {720, "N"},   {INT_MAX, "N"},
    };
    // Each pair of rows pins the first and last degree of a point. Anything below 0 or from 350
    // up, including 720 and INT_MAX, is N.
    for (const auto &c : cases)
        EXPECT_EQ(convertDegrees(c.degrees), QString::fromLatin1(c.point)) << c.degrees << "°";
}

TEST(convertDegrees, AgreesWithSectorIndexExceptAtTheRoundedEdges)
{
    static const char *const points[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                         "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    const QSet<int> roundedDown = {34, 79, 124, 169, 214, 259, 304, 349};
    for (int d = 0; d <= 360; ++d) {
        // Index of the 22.5° sector centred on each point. For example, 12 gives floor(23.25 /
        // 22.5) = 1, which is NNE, and 360 gives floor(371.25 / 22.5) % 16 = 16 % 16 = 0, which is
        // N.
        const int index = static_cast<int>(std::floor((d + 11.25) / 22.5)) % 16;
        // At these eight degrees convertDegrees stays on the earlier point. For example, 34 gives
        // floor(45.25 / 22.5) = 2, which is NE, but NNE is expected, so the index steps back one,
        // modulo 16.
        const int expected = roundedDown.contains(d) ? (index + 15) % 16 : index;
        EXPECT_EQ(convertDegrees(d), QString::fromLatin1(points[expected])) << d << "°";
    }
}
