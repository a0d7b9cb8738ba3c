/*
 * Checks the text each recipes:: function writes for a value in imperial or metric display units.
 * It also checks the picture and help names chosen for forecast icon numbers and for moon phases.
 * Each recipe case is a named lambda paired with its expected text, and each runs as its own
 * parameterized test, so a failing case reports under its name. An empty expected QString marks a
 * value the recipe shows as missing.
 */
#include "date.h"
#include "display_pictures.h"
#include "missing_values.h"
#include "unit_strings.h"
#include "value_recipes.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <optional>

namespace {

// Every metric flag equals metric, and the labels come from unitStringsFor with the same choices,
// so the labels and the conversions agree. kph is set apart, which lets kMetric pair metric units
// with kph.
DisplayUnits units(bool metric, bool kph = false)
{
    const UnitStrings labels = unitStringsFor(metric, metric, kph, metric);
    DisplayUnits u;
    u.celsius = u.millimeters = u.millibars = metric;
    u.kph = kph;
    u.temp = labels.temp;
    u.rain = labels.rain;
    u.speed = labels.speed;
    u.pressure = labels.pressure;
    return u;
}

// kImperial has every flag false; kMetric sets every flag, kph included.
const DisplayUnits kImperial = units(false);
const DisplayUnits kMetric = units(true, true);

using windowtest::at;

struct Case
{
    const char *name;
    // A lambda, so the recipe runs inside the test body, where a failure is reported against the
    // case.
    std::function<QString()> text;
    QString expected;
};

// GoogleTest calls PrintTo to show a parameter, so a case prints as its name rather than as raw
// bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class RecipeTable : public ::testing::TestWithParam<Case>
{
};

// Worked numbers: 72 °F is (72 − 32) × 5 / 9 = 22.2 °C, and 23 °F gives −5.0 °C. −0.04 rounds to
// 0.0 with no minus sign. Rain counts hundredths of an inch, so 25 reads 0.25 in and 0.25 × 25.4 =
// 6.35 mm; 150 reads 1.5 in, without a trailing zero. 7 mph is about 11.26 kph and shows as 11.
TEST_P(RecipeTable, WritesTheExpectedText)
{
    // Compared as std::string so that a failure prints both texts readably.
    EXPECT_EQ(GetParam().text().toStdString(), GetParam().expected.toStdString());
}

// Expected texts: the unit rules worked by hand; the C locale's short time and date formats.
INSTANTIATE_TEST_SUITE_P(
    Recipes, RecipeTable,
    ::testing::Values(
        Case{"TempWholeF", [] { return recipes::temperature(72.0f, kImperial); },
             u"72.0 \u00BAF"_qs},
        Case{"TempKeepsTenthsF", [] { return recipes::temperature(71.6f, kImperial); },
             u"71.6 \u00BAF"_qs},
        Case{"TempC", [] { return recipes::temperature(72.0f, kMetric); }, u"22.2 \u00BAC"_qs},
        Case{"TempTenthsC", [] { return recipes::temperature(71.6f, kMetric); },
             u"22.0 \u00BAC"_qs},
        Case{"TempNegativeC", [] { return recipes::temperature(23.0f, kMetric); },
             u"-5.0 \u00BAC"_qs},
        Case{"TempNegativeF", [] { return recipes::temperature(-4.0f, kImperial); },
             u"-4.0 \u00BAF"_qs},
        Case{"TempBelowOneShowsZero", [] { return recipes::temperature(0.4f, kImperial); },
             u"0.4 \u00BAF"_qs},
        Case{"TempNoMinusZero", [] { return recipes::temperature(-0.04f, kImperial); },
             u"0.0 \u00BAF"_qs},
        Case{"TempMissing",
             [] { return recipes::temperature(weatherMod::missingTemperature(), kMetric); },
             QString()},
        Case{"Humidity", [] { return recipes::humidity(45); }, u"45%"_qs},
        Case{"HumidityMissing", [] { return recipes::humidity(255); }, QString()},
        Case{"RainIn", [] { return recipes::rain(12, kImperial); }, u"0.12 in"_qs},
        Case{"RainMonthIn", [] { return recipes::rain(150, kImperial); }, u"1.5 in"_qs},
        Case{"RainZero", [] { return recipes::rain(0, kImperial); }, u"0 in"_qs},
        Case{"RainMm", [] { return recipes::rain(25, kMetric); }, u"6.35 mm"_qs},
        Case{"RainMmTenths", [] { return recipes::rain(12, kMetric); }, u"3.048 mm"_qs},
        Case{"RainRateIn", [] { return recipes::rainRate(25, kImperial); }, u"0.25 in/hr"_qs},
        Case{"RainRateMm", [] { return recipes::rainRate(50, kMetric); }, u"12.7 mm/hr"_qs},
        Case{"RainRateMissing", [] { return recipes::rainRate(0xFFFF, kImperial); }, QString()},
        Case{"PressureIn", [] { return recipes::pressure(29.92f, kImperial); }, u"29.92 in Hg"_qs},
        Case{"PressureMb", [] { return recipes::pressure(30.0f, kMetric); }, u"1015.9126 mb"_qs},
        Case{"PressureZeroMissing", [] { return recipes::pressure(0.0f, kImperial); }, QString()},
        Case{"PressureMarkerMissing", [] { return recipes::pressure(32.767f, kImperial); },
             QString()},
        Case{"WindMph", [] { return recipes::windSpeed(12, kImperial); }, u"12 mph"_qs},
        Case{"WindKphConverted", [] { return recipes::windSpeed(7, kMetric); }, u"11 kph"_qs},
        Case{"WindKphZero", [] { return recipes::windSpeed(0, kMetric); }, u"0 kph"_qs},
        Case{"WindMissing", [] { return recipes::windSpeed(255, kImperial); }, QString()},
        Case{"Direction", [] { return recipes::windDirection(270); }, u"270\u00BA"_qs},
        Case{"DirectionMissing", [] { return recipes::windDirection(0x7FFF); }, QString()},
        Case{"TimeOfDay", [] { return recipes::timeOfDay(at(2026, 3, 14, 6, 45)); },
             u"06:45:00"_qs},
        Case{"TimeOfDayMissingDate", [] { return recipes::timeOfDay(weatherMod::missingDate()); },
             QString()},
        Case{"TimeOfDayNoTime", [] { return recipes::timeOfDay(std::optional<Date>()); },
             QString()},
        Case{"TimeStamp", [] { return recipes::timeStamp(at(2026, 3, 14, 17, 5)); },
             u"17:05:00 14 Mar 2026"_qs},
        Case{"TimeStampMissing", [] { return recipes::timeStamp(weatherMod::missingDate()); },
             QString()}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(ForecastPictures, FollowTheConsoleIconTable)
{
    struct Row
    {
        int icons;
        const char *picture;
        bool snow;
    };
    // Icon numbers absent from the picture rows, such as 0, 1, 4, 16 and −1, give an empty name,
    // no snow and no picture.
    const Row rows[] = {
        {2, "forecast_clouds", false},
        {3, "forecast_raincloud", false},
        {6, "forecast_partial", false},
        {7, "forecast_sunrain", false},
        {8, "forecast_sun", false},
        {18, "forecast_clouds", true},
        {19, "forecast_raincloud", true},
        {22, "forecast_partial", true},
        {23, "forecast_sunrain", true},
        {0, "", false},
        {1, "", false},
        {4, "", false},
        {16, "", false},
        {-1, "", false},
    };
    for (const Row &row : rows) {
        const ForecastPicture picture = forecastPictureFor(row.icons);
        EXPECT_EQ(picture.name.toStdString(), row.picture) << row.icons;
        EXPECT_EQ(picture.snow, row.snow) << row.icons;
        // Every row checks that a picture is present exactly when a name is.
        EXPECT_EQ(picture.picture == nullptr, picture.name.isEmpty()) << row.icons;
    }
}

TEST(MoonPictures, NamePhasesAndFallBackToNewMoon)
{
    // Names and help tags line up by index with phases 0 to 7.
    const char *names[]
        = {"moon_new",  "moon_waxing_crescent", "moon_first_quarter", "moon_waxing_gibbous",
           "moon_full", "moon_waning_gib",      "moon_last_quarter",  "moon_waning_crescent"};
    const char *tags[] = {"New",  "Waxing Crescent", "First Quarter", "Waxing Gibbous",
                          "Full", "Waning Gibbous",  "Last Quarter",  "Waning Crescent"};
    for (int phase = 0; phase < 8; ++phase) {
        const MoonPicture moon = moonPictureFor(phase);
        EXPECT_EQ(moon.name.toStdString(), names[phase]);
        EXPECT_EQ(moon.helpTag.toStdString(), tags[phase]);
    }
    // Phases past either end fall back to the new moon's name with an error help tag.
    for (int phase : {-1, 8, 100}) {
        const MoonPicture moon = moonPictureFor(phase);
        EXPECT_EQ(moon.name.toStdString(), "moon_new");
        EXPECT_EQ(moon.helpTag.toStdString(), "Error determining moon phase.");
    }
}

} // namespace
