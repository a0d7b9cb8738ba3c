/*
 * Turns the console's numeric codes into display text: forecast rule numbers into sentences,
 * barometric trend bytes into trend words, and wind directions in degrees into 16-point compass
 * names. Each forecast sentence is written once, in a row that lists every rule showing it. On
 * first use those rows are turned into an array indexed by rule number, so each lookup is one
 * range check and one index. Compass names come from a scan of sector upper bounds. The two lookup
 * tables are function-local statics, filled on first call and only read after that.
 */
#include "weather_texts.h"

#include <array>
#include <vector>

namespace weatherMod {

namespace {

// One forecast sentence and the rule numbers that show it. The rules need not be contiguous or
// sorted, because forecastByRule places each text at the slot its own rule number names.
struct ForecastRow
{
    // Every value must lie in 0 to ForecastRuleCount - 1, because forecastByRule writes the text
    // into a 197-slot array at this index without a check. If a rule appeared in two rows, the
    // later row's text would win.
    std::vector<int> rules;
    // A string literal with static lifetime. The byRule table stores this pointer itself, and
    // ForecastToString reads it as Latin-1.
    const char *text;
};

// One row per sentence; several of the console's rules share one. The texts are the console
// maker's, spelling included.
const std::vector<ForecastRow> &forecastRows()
{
    // Built on the first call and kept for the life of the process. forecastByRule reads it only
    // once, while filling its own table.
    static const std::vector<ForecastRow> rows = {
        {{0, 77, 81, 194, 195, 196}, "Mostly clear and cooler."},
        {{1,   4,   11,  14,  16,  18,  20,  22,  26,  31,  36,  39,  43,  47,  50,
          53,  56,  59,  62,  65,  68,  73,  79,  83,  87,  92,  97,  102, 106, 115,
          125, 128, 132, 138, 142, 145, 150, 155, 160, 166, 171, 175, 180, 186, 191},
         "Mostly clear with little temperature change."},
        {{2}, "Mostly clear for 12 hours with little temperature change."},
        {{3}, "Mostly clear for 12 to 24 hours and cooler."},
        {{5, 75}, "Partly cloudy and cooler."},
        {{6,   7,   9,   10,  13,  17,  21,  25,  30,  35,  38,  42,  46,  49,  52,
          55,  58,  61,  64,  67,  71,  76,  82,  86,  91,  96,  101, 105, 114, 124,
          127, 131, 137, 141, 144, 149, 154, 159, 165, 170, 174, 179, 185, 190},
         "Partly cloudy with little temperature change."},
        {{8, 41}, "Mostly clear and warmer."},
        {{12}, "Increasing clouds and warmer. Precipitation possible within 24 to 48 hours."},
        {{15, 84},
         "Increasing clouds with little temperature change. Precipitation possible within 24 "
         "hours."},
        {{19},
         "Increasing clouds with little temperature change. Precipitation possible within 12 "
         "hours."},
        {{23}, "Increasing clouds and warmer. Precipitation possible within 24 hours."},
        {{24, 28, 33}, "Mostly clear and warmer. Increasing winds."},
        {{27, 32, 37},
         "Increasing clouds and warmer. Precipitation possible within 12 hours. Increasing winds."},
        {{29, 34}, "Increasing clouds and warmer."},
        {{40}, "Mostly clear and warmer. Precipitation possible within 48 hours."},
        {{44},
         "Increasing clouds with little temperature change. Precipitation possible within 24 to 48 "
         "hours."},
        {{45}, "Increasing clouds with little temperature change."},
        {{48}, "Increasing clouds and warmer. Precipitation possible within 12 to 24 hours."},
        {{51, 54, 63},
         "Increasing clouds and warmer. Precipitation possible within 12 to 24 hours. Windy."},
        {{57}, "Increasing clouds and warmer. Precipitation possible within 6 to 12 hours."},
        {{60}, "Increasing clouds and warmer. Precipitation possible within 6 to 12 hours. Windy."},
        {{66}, "Increasing clouds and warmer. Precipitation possible within 12 hours."},
        {{69}, "Increasing clouds and warmer. Precipitation likley."},
        {{70, 72, 74, 78, 80}, "Clearing and cooler. Precipitation ending within 6 hours."},
        {{85, 184}, "Mostly cloudy and cooler. Precipitation continuing."},
        {{88}, "Mostly cloudy and cooler. Precipitation likely."},
        {{89, 188}, "Mostly cloudy with little temperature change. Precipitation continuing."},
        {{90, 189}, "Mostly cloudy with little temperature change. Precipitation likely."},
        {{93}, "Increasing clouds and cooler. Precipitation possible and windy within 6 hours."},
        {{94},
         "Increasing clouds with little temperature change. Precipitation possible and windy "
         "within 6 hours."},
        {{95}, "Mostly cloudy and cooler. Precipitation continuing. Increasing winds."},
        {{98}, "Mostly cloudy and cooler. Precipitation likely. Increasing winds."},
        {{99},
         "Mostly cloudy with little temperature change. Precipitation continuing. Increasing "
         "winds."},
        {{100},
         "Mostly cloudy with little temperature change. Precipitation likely. Increasing winds."},
        {{103},
         "Increasing clouds and cooler. Precipitation possible within 12 to 24 hours possible wind "
         "shift to the W, NW, or N."},
        {{104},
         "Increasing clouds with little temperature change. Precipitation possible within 12 to 24 "
         "hours possible wind shift to the W, NW, or N."},
        {{107, 167},
         "Increasing clouds and cooler. Precipitation possible within 6 hours possible wind shift "
         "to the W, NW, or N."},
        {{108, 169},
         "Increasing clouds with little temperature change. Precipitation possible within 6 hours "
         "possible wind shift to the W, NW, or N."},
        {{109, 113},
         "Mostly cloudy and cooler. Precipitation ending within 12 hours possible wind shift to "
         "the W, NW, or N."},
        {{110}, "Mostly cloudy and cooler. Possible wind shift to the W, NW, or N."},
        {{111, 117},
         "Mostly cloudy with little temperature change. Precipitation ending within 12 hours "
         "possible wind shift to the W, NW, or N."},
        {{112},
         "Mostly cloudy with little temperature change. Possible wind shift to the W, NW, or N."},
        {{116},
         "Mostly cloudy and cooler. Precipitation possible within 24 hours possible wind shift to "
         "the W, NW, or N."},
        {{118},
         "Mostly cloudy with little temperature change. Precipitation possible within 24 hours "
         "possible wind shift to the W, NW, or N."},
        {{119}, "Clearing, cooler and windy. Precipitation ending within 6 hours."},
        {{120, 123}, "Clearing, cooler and windy."},
        {{121},
         "Mostly cloudy and cooler. Precipitation ending within 6 hours. Windy with possible wind "
         "shift to the W, NW, or N."},
        {{122}, "Mostly cloudy and cooler. Windy with possible wind shift to the W, NW, or N."},
        {{126},
         "Mostly cloudy with little temperature change. Precipitation possible within 12 hours. "
         "Windy."},
        {{129},
         "Increasing clouds and cooler. Precipitation possible within 12 hours, possibly heavy at "
         "times. Windy."},
        {{130}, "Mostly cloudy and cooler. Precipitation ending within 6 hours. Windy."},
        {{133}, "Mostly cloudy and cooler. Precipitation possible within 12 hours. Windy."},
        {{134}, "Mostly cloudy and cooler. Precipitation ending in 12 to 24 hours."},
        {{135}, "Mostly cloudy and cooler."},
        {{136},
         "Mostly cloudy and cooler. Precipitation continuing, possible heavy at times. Windy."},
        {{139}, "Mostly cloudy and cooler. Precipitation possible within 6 to 12 hours. Windy."},
        {{140, 152},
         "Mostly cloudy with little temperature change. Precipitation continuing, possibly heavy "
         "at times. Windy."},
        {{143},
         "Mostly cloudy with little temperature change. Precipitation possible within 6 to 12 "
         "hours. Windy."},
        {{146},
         "Increasing clouds with little temperature change. Precipitation possible within 12 "
         "hours, possibly heavy at times. Windy."},
        {{147}, "Mostly cloudy and cooler. Windy."},
        {{148},
         "Mostly cloudy and cooler. Precipitation continuing, possibly heavy at times. Windy."},
        {{151}, "Mostly cloudy and cooler. Precipitation likely, possibly heavy at times. Windy."},
        {{153},
         "Mostly cloudy with little temperature change. Precipitation likely, possibly heavy at "
         "times. Windy."},
        {{156}, "Increasing clouds and cooler. Precipitation possible within 6 hours. Windy."},
        {{157},
         "Increasing clouds with little temperature change. Precipitation possible within 6 hours. "
         "Windy"},
        {{158},
         "Increasing clouds and cooler. Precipitation continuing. Windy with possible wind shift "
         "to the W, NW, or N."},
        {{161, 187},
         "Mostly cloudy and cooler. Precipitation likely. Windy with possible wind shift to the W, "
         "NW, or N."},
        {{162},
         "Mostly cloudy with little temperature change. Precipitation continuing. Windy with "
         "possible wind shift to the W, NW, or N."},
        {{163},
         "Mostly cloudy with little temperature change. Precipitation likely. Windy with possible "
         "wind shift to the W, NW, or N."},
        {{164, 172},
         "Increasing clouds and cooler. Precipitation possible within 6 hours. Windy with possible "
         "wind shift to the W, NW, or N."},
        {{168, 173},
         "Increasing clouds with little temperature change. Precipitation possible within 6 hours. "
         "Windy with possible wind shift to the W, NW, or N."},
        {{176},
         "Increasing clouds and cooler. Precipitation possible within 12 to 24 hours. Windy with "
         "possible wind shift to the W, NW, or N."},
        {{177},
         "Increasing clouds with little temperature change. Precipitation possible within 12 to 24 "
         "hours. Windy with possible wind shift to the W, NW, or N."},
        {{178},
         "Mostly cloudy and cooler. Precipitation possibly heavy at times and ending within 12 "
         "hours. Windy with possible wind shift to the W, NW, or N."},
        {{181},
         "Mostly cloudy and cooler. Precipitation possible within 6 to 12 hours, possibly heavy at "
         "times. Windy with possible wind shift to the W, NW, or N."},
        {{182},
         "Mostly cloudy with little temperature change. Precipitation ending within 12 hours. "
         "Windy with possible wind shift to the W, NW, or N."},
        {{183},
         "Mostly cloudy with little temperature change. Precipitation possible within 6 to 12 "
         "hours, possibly heavy at times. Windy with possible wind shift to the W, NW, or N."},
        {{192},
         "Mostly cloudy and cooler. Precipitation possible within 12 hours, possibly heavy at "
         "times. Windy."},
        {{193}, "FORECAST REQUIRES 3 HOURS OF RECENT DATA"},
    };
    // A reference to the static, so callers may hold it as long as they like.
    return rows;
}

// One more than the highest rule number, 196. It sizes the lookup array, and ForecastToString's
// range check uses the same value.
constexpr int ForecastRuleCount = 197;

// Inverts forecastRows into a direct index in which slot r holds the text of the row that lists r.
// For example, rules 5 and 75 share the row {5, 75}, so byRule[5] and byRule[75] both point at
// "Partly cloudy and cooler.".
const std::array<const char *, ForecastRuleCount> &forecastByRule()
{
    // The lambda runs once, on the first call. The static then keeps the filled array, so later
    // lookups never walk the rows again.
    static const std::array<const char *, ForecastRuleCount> byRule = [] {
        // The empty braces set every slot to nullptr. A rule number that no row lists therefore
        // keeps a null pointer rather than an indeterminate value.
        std::array<const char *, ForecastRuleCount> table{};
        // Rows are visited in list order, and within a row each rule is written as it comes, so
        // for a rule listed twice the last write stands.
        for (const ForecastRow &row : forecastRows())
            for (int rule : row.rules)
                table[static_cast<std::size_t>(rule)] = row.text;
        // The filled array is returned by value and becomes the static byRule.
        return table;
    }();
    return byRule;
}

// One of the 16 compass sectors, identified by its upper edge in whole degrees.
struct CompassPoint
{
    // The largest degree value that still takes this point's name. The bounds rise strictly from
    // 11 to 349, so the first bound at or above a value picks that value's sector.
    int upperBound;
    // A string literal, which convertDegrees converts as Latin-1.
    const char *text;
};

// Sector edges at 11.25 + 22.5 k degrees, rounded to whole degrees. The bounds are the rule: a
// sector-index computation would move 34, 79, ... 349 one point further on.
constexpr std::array<CompassPoint, 16> compassPoints{{
    {11, "N"},
    {34, "NNE"},
    {56, "NE"},
    {79, "ENE"},
    {101, "E"},
    {124, "ESE"},
    {146, "SE"},
    {169, "SSE"},
    {191, "S"},
    {214, "SSW"},
    {236, "SW"},
    {259, "WSW"},
    {281, "W"},
    {304, "WNW"},
    {326, "NW"},
    {349, "NNW"},
}};

} // namespace

// Checks the range before indexing, so the cast to size_t and the array access stay within 0 to
// 196. A negative rule, or one of 197 and over, returns a default-constructed QString.
QString ForecastToString(int rule)
{
    // Without this check, a rule of -1 cast to size_t would index far past the end of the array.
    if (rule < 0 || rule >= ForecastRuleCount)
        return QString();
    // The text comes from the table by rule number. For example, rule 193 gives "FORECAST REQUIRES
    // 3 HOURS OF RECENT DATA", and rule 2 gives "Mostly clear for 12 hours with little temperature
    // change.".
    return QString::fromLatin1(forecastByRule()[static_cast<std::size_t>(rule)]);
}

// Only these five exact codes have text. The caller must pass the byte already read as unsigned
// for the falling cases to match.
QString BaroTrendToString(int code)
{
    // The falling codes are the console's signed -60 and -20 read as unsigned bytes.
    switch (code) {
    case 196:
        return QStringLiteral("Falling Rapidly");
    case 236:
        return QStringLiteral("Falling Slowly");
    case 0:
        return QStringLiteral("Steady");
    case 20:
        return QStringLiteral("Rising Slowly");
    case 60:
        return QStringLiteral("Rising Rapidly");
    // Any other value lands here, including -60 or -20 passed without the unsigned reading, and
    // any byte between the five listed codes.
    default:
        return QStringLiteral("<unknown>");
    }
}

// A linear scan over the 16 bounds in ascending order; the first bound at or above the value wins.
// For example, 34 gives "NNE" because 34 <= 34, while 35 fails that bound and gives "NE" at 56.
// Negative values already meet the first bound, 11, and so give "N".
QString convertDegrees(int degrees)
{
    for (const CompassPoint &point : compassPoints) {
        // The comparison includes the upper edge, so each bound belongs to the sector it closes,
        // not to the next one.
        if (degrees <= point.upperBound)
            return QString::fromLatin1(point.text);
    }
    // Values above 349 pass every bound and wrap round to north. Values of 360 and over also end
    // here, since no modulo is taken.
    return QStringLiteral("N");
}

} // namespace weatherMod
