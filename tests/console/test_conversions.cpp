/*
 * Checks the unit conversions and the console count scales against exact Single values. The first
 * tests pass the unit explicitly; UnitChoice instead lets each call read it from the application's
 * settings.
 */
#include "unit_conversions.h"

#include "app.h"
#include "process_state.h"

#include <gtest/gtest.h>

using namespace weatherMod;

namespace {

// Expected Singles are the Part's values; where it gives only a decimal, the float literal is
// that decimal's nearest Single, checked against Python's struct.pack('f', ...).
struct TempCase
{
    // The input is a double, so a float literal such as 72.9f enters carrying its Single rounding,
    // and the Fahrenheit-to-Fahrenheit case can then expect that same Single back.
    double fahrenheit;
    bool celsius;
    float expected;
};

// Tests of this fixture set the global unit flags, so TearDown resets process state before any
// later test can see them.
class UnitChoice : public ::testing::Test
{
protected:
    void TearDown() override { testsupport::resetProcessState(); }
};

} // namespace

TEST(convertTemp, Table)
{
    // The pairs fit (F − 32) × 5/9: 50 °F gives 18 × 5/9 = 10, and 31 °F gives −5/9 ≈ −0.5555556.
    const TempCase cases[] = {
        {32, true, 0.0f},
        {212, true, 100.0f},
        {-40, true, -40.0f},
        {50, true, 10.0f},
        {31, true, -0.5555556f},
        {33, true, 0.5555556f},
        {0, true, -17.77777862548828f},
        {-1, true, -18.333334f},
        {72, true, 22.222221f},
        {98, true, 36.666668f},
        {72, false, 72.0f},
        {-5, false, -5.0f},
        // The tenths survive: a stored 72.9 °F is neither shown as 72 nor converted from it.
        {72.9f, false, 72.9f},
        {72.9f, true, 22.722223f},
        {-10.5f, true, -23.61111f},
    };
    for (const TempCase &c : cases)
        EXPECT_EQ(convertTemp(c.fahrenheit, c.celsius), c.expected)
            << c.fahrenheit << " °F, celsius " << c.celsius;
}

TEST(convertRain, Table)
{
    EXPECT_EQ(convertRain(0.01f, true), 0.254f);
    EXPECT_EQ(convertRain(1.0f, true), 25.399999618530273f);
    EXPECT_EQ(convertRain(0.0f, true), 0.0f);
    for (float inches : {0.01f, 1.0f, 3.37f, -0.5f})
        EXPECT_EQ(convertRain(inches, false), inches);
}

TEST(convertPressure, Table)
{
    // 30 inHg gives 1015.9126 mb, about 33.864 mb per inHg. The expected values are exact Singles,
    // so a change in the order of rounding would fail EXPECT_EQ.
    EXPECT_EQ(convertPressure(30.0f, true), 1015.91259765625f);
    EXPECT_EQ(convertPressure(29.92f, true), 1013.2034912109375f);
    EXPECT_EQ(convertPressure(0.0f, true), 0.0f);
    for (float inHg : {30.0f, 29.92f, 28.123f})
        EXPECT_EQ(convertPressure(inHg, false), inHg);
}

TEST(convertWindSpeed, KphIsConvertedFromMph)
{
    // The factor is 1.609344 km per mile, so 10 mph gives 16.09344 and 62.5 mph gives 100.584.
    EXPECT_EQ(convertWindSpeed(10, true), 16.09344f);
    EXPECT_EQ(convertWindSpeed(0, true), 0.0f);
    EXPECT_EQ(convertWindSpeed(62.5, true), 100.584f);
    EXPECT_EQ(convertWindSpeed(10, false), 10.0f);
}

TEST(ConsoleCounts, Scales)
{
    EXPECT_EQ(hundredthsToInches(39), 0.39f);
    EXPECT_EQ(hundredthsToInches(0), 0.0f);
    // Day ET counts thousandths, month and year ET hundredths.
    EXPECT_EQ(thousandthsToInches(40), 0.04f);
    EXPECT_EQ(thousandthsToInches(126), 0.126f);
    EXPECT_EQ(hundredthsToInches(99), 0.99f);
    // The UV byte counts tenths of the index.
    EXPECT_EQ(uvIndexFromByte(35), 3.5f);
    EXPECT_EQ(uvIndexFromByte(42), 4.2f);
}

// Without an explicit unit, each function consults app().units on every call, so flipping a flag
// between two calls changes the second result.
TEST_F(UnitChoice, ReadAnewAtEveryCall)
{
    EXPECT_EQ(convertTemp(212), 212.0f);
    app().units.celsius = true;
    EXPECT_EQ(convertTemp(212), 100.0f);

    EXPECT_EQ(convertRain(1.0f), 1.0f);
    app().units.millimeters = true;
    EXPECT_EQ(convertRain(1.0f), 25.399999618530273f);

    EXPECT_EQ(convertPressure(30.0f), 30.0f);
    app().units.millibars = true;
    EXPECT_EQ(convertPressure(30.0f), 1015.91259765625f);

    EXPECT_EQ(convertWindSpeed(10), 10.0f);
    app().units.kph = true;
    EXPECT_EQ(convertWindSpeed(10), 16.09344f);
}
