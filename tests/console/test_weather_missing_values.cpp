/*
 * Checks the markers that stand for a missing value in each stored field kind, the dew-point
 * calculation including how a missing input carries through it, and the two temperature
 * conversions. Each marker check pairs the marker with neighbouring values that must still count
 * as real readings.
 */
#include "missing_values.h"

#include "date.h"

#include <gtest/gtest.h>

using namespace weatherMod;

TEST(MissingValues, MarkersAsStored)
{
    // The temperature marker is the word 32767 read as tenths; 3276.6 just below it and the most
    // negative word, -3276.8, are real readings.
    EXPECT_TRUE(isMissingTemperature(static_cast<float>(32767 / 10.0)));
    EXPECT_TRUE(isMissingTemperature(missingTemperature()));
    EXPECT_FALSE(isMissingTemperature(3276.6f));
    EXPECT_FALSE(isMissingTemperature(-3276.8f));
    EXPECT_FALSE(isMissingTemperature(0.0f));

    // The sensor temperature marker is written as 255 - 90, that is 165; one less, 164, and -90
    // are readings.
    EXPECT_TRUE(isMissingSensorTemperature(255 - 90));
    EXPECT_FALSE(isMissingSensorTemperature(164));
    EXPECT_FALSE(isMissingSensorTemperature(-90));

    EXPECT_TRUE(isMissingSensorByte(255));
    EXPECT_FALSE(isMissingSensorByte(254));
    EXPECT_FALSE(isMissingSensorByte(0));

    // For plain words only 0x7FFF means missing and 0xFFFF is a reading, while the rain rate below
    // uses 0xFFFF as its marker and treats 0x7FFF as a reading.
    EXPECT_TRUE(isMissingWord(0x7FFF));
    EXPECT_FALSE(isMissingWord(0xFFFF));
    EXPECT_FALSE(isMissingWord(360));

    EXPECT_TRUE(isMissingBarometer(0.0f));
    EXPECT_TRUE(isMissingBarometer(static_cast<float>(32767 / 1000.0)));
    EXPECT_FALSE(isMissingBarometer(29.985f));

    EXPECT_TRUE(isMissingRainRate(0xFFFF));
    EXPECT_FALSE(isMissingRainRate(0x7FFF));
    EXPECT_FALSE(isMissingRainRate(0));

    // The missing date has TotalSeconds of exactly 1, while a default-constructed Date does not
    // count as missing.
    EXPECT_TRUE(isMissingDate(missingDate()));
    EXPECT_EQ(missingDate().TotalSeconds(), 1.0);
    EXPECT_FALSE(isMissingDate(Date()));
}

TEST(MissingValues, DewPointTable)
{
    const struct
    {
        float tempF;
        int humidity;
        double expected;
        double tolerance;
    } cases[] = {
        {70.0f, 50, 50.56, 0.01},
        // Untruncated: at 100 % the dew point is the temperature itself.
        {70.9f, 100, 70.9, 1e-4},
        {32.0f, 80, 26.54, 0.01},
        {0.0f, 60, -10.56, 0.01},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(calculateDewPoint(c.tempF, c.humidity), c.expected, c.tolerance)
            << c.tempF << " F at " << c.humidity << " %";
    }
}

TEST(MissingValues, DewPointOfMissingInputIsMissing)
{
    // A missing temperature or a humidity of 255 gives a missing dew point, but humidity 0 still
    // yields a value.
    EXPECT_TRUE(isMissingTemperature(calculateDewPoint(missingTemperature(), 50)));
    EXPECT_TRUE(isMissingTemperature(calculateDewPoint(70.0f, 255)));
    EXPECT_FALSE(isMissingTemperature(calculateDewPoint(70.0f, 0)));
}

TEST(MissingValues, TemperatureConversions)
{
    EXPECT_DOUBLE_EQ(convertTempFtoC(212.0), 100.0);
    EXPECT_DOUBLE_EQ(convertTempFtoC(-40.0), -40.0);
    EXPECT_DOUBLE_EQ(convertTempCtoF(0.0), 32.0);
    EXPECT_DOUBLE_EQ(convertTempCtoF(37.0), 98.6);
}
