/*
 * Checks the shownValues helpers that turn raw console readings into what a user sees: each helper
 * converts a reading to the chosen units, or gives nothing when the reading is a missing marker,
 * and the shortest text of the result is compared with a hand-worked string. The table cases run
 * through one parameterized test, where each lambda calls one helper and formats it with shownText
 * or Str. A separate test covers moment. The FromApp fixture checks that DisplayUnits and
 * FittedSensors copy their settings from app(), and it resets process state after each test.
 */
#include "shown_values.h"

#include "app.h"
#include "date.h"
#include "missing_values.h"
#include "number_format.h"
#include "process_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Sets all four unit flags to the same value, so kImperial and kMetric differ in every conversion
// at once.
DisplayUnits unitsFor(bool metric)
{
    DisplayUnits units;
    units.celsius = units.millimeters = units.millibars = units.kph = metric;
    return units;
}

const DisplayUnits kImperial = unitsFor(false);
const DisplayUnits kMetric = unitsFor(true);

// The shortest text of a value, or "none": what a caller would format, so a case fails on the
// digits a user would see.
QString shownText(std::optional<float> value)
{
    return value ? Str(*value) : QStringLiteral("none");
}

// Same as the float overload, for helpers that give whole-number readings such as wind speed,
// sensor bytes and solar radiation.
QString shownText(std::optional<int> value)
{
    return value ? Str(*value) : QStringLiteral("none");
}

// One table row. name labels the row in failure output. shown runs only inside the test body, so
// each helper call is charged to its own row. expected is the exact text that must come out.
struct Case
{
    const char *name;
    std::function<QString()> shown;
    const char *expected;
};

// googletest calls this to print a parameter in failure messages, so a failing row shows its name
// instead of the struct's raw bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class ShownValueTable : public ::testing::TestWithParam<Case>
{
};

// Worked examples: 50 °F gives (50 - 32) × 5 / 9 = 10 °C, and 10 mph gives 10 × 1.609344 =
// 16.09344 kph. The rain count 12 is hundredths of an inch, so it gives 0.12 in or 0.12 × 25.4 =
// 3.048 mm. The largest count, 65535, gives 655.35 × 25.4 = 16645.89 mm. Evapotranspiration counts
// are thousandths, so 12 gives 0.012 in. A pressure of 30 in gives 1015.9126 mb.
TEST_P(ShownValueTable, GivesTheValueInTheUsersUnitOrNothing)
{
    // Compared as std::string, so a mismatch prints both texts.
    EXPECT_EQ(GetParam().shown().toStdString(), GetParam().expected);
}

// Expected values worked by hand: °C = (°F - 32) × 5 / 9, 25.4 mm and 33.8637526 mb per inch,
// 1.609344 km per mile, each the shortest text of the nearest Single.
INSTANTIATE_TEST_SUITE_P(
    ShownValues, ShownValueTable,
    ::testing::Values(
        Case{"TemperatureKeepsTenths",
             [] { return shownText(shownValues::temperature(71.6f, kImperial)); }, "71.6"},
        Case{"TemperatureInCelsius",
             [] { return shownText(shownValues::temperature(50.0f, kMetric)); }, "10"},
        Case{"TemperatureBelowZeroCelsius",
             [] { return shownText(shownValues::temperature(23.0f, kMetric)); }, "-5"},
        Case{"TemperatureMissing",
             [] {
                 // The missing-temperature marker must come back as no value even with Celsius
                 // chosen, not as a converted number. The sensor-temperature marker in the table
                 // is 255 - 90 = 165.
                 return shownText(
                     shownValues::temperature(weatherMod::missingTemperature(), kMetric));
             },
             "none"},
        Case{"SensorTemperatureInCelsius",
             [] { return shownText(shownValues::sensorTemperature(212, kMetric)); }, "100"},
        Case{"SensorTemperatureBelowZero",
             [] { return shownText(shownValues::sensorTemperature(-10, kImperial)); }, "-10"},
        Case{"SensorTemperatureMissing",
             [] { return shownText(shownValues::sensorTemperature(255 - 90, kImperial)); }, "none"},
        Case{"SensorByte", [] { return shownText(shownValues::sensorByte(254)); }, "254"},
        Case{"SensorByteMissing", [] { return shownText(shownValues::sensorByte(255)); }, "none"},
        Case{"WindSpeedMph", [] { return shownText(shownValues::windSpeed(10, kImperial)); }, "10"},
        Case{"WindSpeedKph", [] { return shownText(shownValues::windSpeed(10, kMetric)); },
             "16.09344"},
        Case{"WindSpeedMissing", [] { return shownText(shownValues::windSpeed(255, kMetric)); },
             "none"},
        Case{"WindDirection", [] { return shownText(shownValues::windDirection(360)); }, "360"},
        Case{"WindDirectionMissing", [] { return shownText(shownValues::windDirection(0x7FFF)); },
             "none"},
        Case{"RainInches", [] { return Str(shownValues::rain(12, kImperial)); }, "0.12"},
        Case{"RainMillimetresFromTheCount", [] { return Str(shownValues::rain(12, kMetric)); },
             "3.048"},
        Case{"RainQuarterInchMillimetres", [] { return Str(shownValues::rain(25, kMetric)); },
             "6.35"},
        Case{"RainLargestCountMillimetres", [] { return Str(shownValues::rain(65535, kMetric)); },
             "16645.89"},
        Case{"RainNone", [] { return Str(shownValues::rain(0, kMetric)); }, "0"},
        Case{"RainRateMillimetres", [] { return shownText(shownValues::rainRate(12, kMetric)); },
             "3.048"},
        Case{"RainRateLargestCount",
             [] { return shownText(shownValues::rainRate(0xFFFE, kImperial)); }, "655.34"},
        Case{"RainRateMissing", [] { return shownText(shownValues::rainRate(0xFFFF, kMetric)); },
             "none"},
        Case{"EvapotranspirationDayInches",
             [] { return Str(shownValues::evapotranspirationDay(12, kImperial)); }, "0.012"},
        Case{"EvapotranspirationDayMillimetres",
             [] { return Str(shownValues::evapotranspirationDay(12, kMetric)); }, "0.3048"},
        Case{"PressureInches", [] { return shownText(shownValues::pressure(29.985f, kImperial)); },
             "29.985"},
        Case{"PressureMillibars", [] { return shownText(shownValues::pressure(30.0f, kMetric)); },
             "1015.9126"},
        Case{"PressureZeroMissing", [] { return shownText(shownValues::pressure(0.0f, kMetric)); },
             "none"},
        Case{"PressureWordMissing",
             [] {
                 // 32767 / 1000 is 32.767, the pressure that a word of 32767 thousandths gives. It
                 // must be shown as nothing, as a pressure of zero is.
                 return shownText(
                     shownValues::pressure(static_cast<float>(32767 / 1000.0), kImperial));
             },
             "none"},
        Case{"UvIndexTenths", [] { return shownText(shownValues::uvIndex(3)); }, "0.3"},
        Case{"UvIndexMissing", [] { return shownText(shownValues::uvIndex(255)); }, "none"},
        Case{"SolarRadiation", [] { return shownText(shownValues::solarRadiation(1800)); }, "1800"},
        Case{"SolarRadiationMissing", [] { return shownText(shownValues::solarRadiation(0x7FFF)); },
             "none"}));

TEST(ShownValues, MomentIsNothingForTheDateThatMeansNoneKnown)
{
    // moment gives no value for the missing-date marker and hands any other date back.
    EXPECT_FALSE(shownValues::moment(weatherMod::missingDate()).has_value());
    Date noon;
    noon.setTotalSeconds(3'000'000'000.0);
    const std::optional<Date> shown = shownValues::moment(noon);
    ASSERT_TRUE(shown.has_value());
    // Compared exactly, so any rounding of the seconds on the way through fails.
    EXPECT_EQ(shown->TotalSeconds(), 3'000'000'000.0);
}

class FromApp : public ::testing::Test
{
protected:
    // app() is state shared by the whole process, and the test below changes it. Resetting here
    // keeps those settings out of later tests.
    void TearDown() override { testsupport::resetProcessState(); }
};

TEST_F(FromApp, UnitsAndSensorsAreTheAppsChoices)
{
    // The flags are set to a mixed pattern, so a copy that reads the wrong flag, or spreads one
    // flag to all four, fails.
    App &a = app();
    a.units.celsius = true;
    a.units.millimeters = false;
    a.units.millibars = true;
    a.units.kph = false;
    a.units.temp = QStringLiteral("\u00BAC");
    a.units.rain = QStringLiteral("in");
    a.units.speed = QStringLiteral("mph");
    a.units.pressure = QStringLiteral("mb");
    // Each sensor array gets one set index at a different place, so a shifted or swapped copy
    // shows.
    a.sensors.extraTemp[6] = true;
    a.sensors.soilTemp[1] = true;
    a.sensors.leafTemp[2] = true;
    a.sensors.soilMoisture[3] = true;
    a.sensors.leafWetness[0] = true;
    a.sensors.uv = true;

    const DisplayUnits units = DisplayUnits::fromApp();
    EXPECT_TRUE(units.celsius);
    EXPECT_FALSE(units.millimeters);
    EXPECT_TRUE(units.millibars);
    EXPECT_FALSE(units.kph);
    EXPECT_EQ(units.temp, QStringLiteral("\u00BAC"));
    EXPECT_EQ(units.rain, QStringLiteral("in"));
    EXPECT_EQ(units.speed, QStringLiteral("mph"));
    EXPECT_EQ(units.pressure, QStringLiteral("mb"));

    // solar is never set above, so it is expected false, while uv, which is set, must be true.
    const FittedSensors sensors = FittedSensors::fromApp();
    EXPECT_EQ(sensors.extraTemp,
              (std::array<bool, 7>{false, false, false, false, false, false, true}));
    EXPECT_EQ(sensors.soilTemp, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(sensors.leafTemp, (std::array<bool, 4>{false, false, true, false}));
    EXPECT_EQ(sensors.soilMoisture, (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(sensors.leafWetness, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_TRUE(sensors.uv);
    EXPECT_FALSE(sensors.solar);
}

} // namespace
