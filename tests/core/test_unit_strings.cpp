/*
 * Checks that updateUnitStrings derives the rain, temperature, speed and pressure labels of the
 * shared app from its four unit choices, each label following its own choice alone. The soil
 * moisture and solar radiation labels stay the same for every choice.
 */
#include "app.h"

#include <gtest/gtest.h>

namespace {

struct UnitCase
{
    bool millimeters, celsius, kph, millibars;
    const char16_t *rain, *temp, *speed, *pressure;
};

class UnitStringsTest : public testing::TestWithParam<UnitCase>
{
};

TEST_P(UnitStringsTest, LabelsFollowTheChoices)
{
    const UnitCase &c = GetParam();
    App &a = app();
    a.units.millimeters = c.millimeters;
    a.units.celsius = c.celsius;
    a.units.kph = c.kph;
    a.units.millibars = c.millibars;
    // The labels are recomputed only by this call, so the four choices must be set before it; the
    // app is shared, so each case overwrites the choices of the one before.
    a.updateUnitStrings();
    EXPECT_EQ(a.units.rain, QString::fromUtf16(c.rain));
    EXPECT_EQ(a.units.temp, QString::fromUtf16(c.temp));
    EXPECT_EQ(a.units.speed, QString::fromUtf16(c.speed));
    EXPECT_EQ(a.units.pressure, QString::fromUtf16(c.pressure));
    EXPECT_EQ(a.units.soilMoisture, QStringLiteral("cb"));
    // Compared byte for byte: the degree label begins with U+00BA, not U+00B0.
    EXPECT_EQ(a.units.solarRadiation.toUtf8(), QByteArray("w/m\xC2\xB2"));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, UnitStringsTest,
    testing::Values(UnitCase{false, false, false, false, u"in", u"\u00BAF", u"mph", u"in Hg"},
                    UnitCase{true, true, true, true, u"mm", u"\u00BAC", u"kph", u"mb"},
                    UnitCase{false, true, false, false, u"in", u"\u00BAC", u"mph", u"in Hg"},
                    UnitCase{true, false, false, true, u"mm", u"\u00BAF", u"mph", u"mb"}));

TEST(UnitStrings, TemperatureLabelBytes)
{
    App &a = app();
    a.units.celsius = false;
    // Only the Fahrenheit label is compared here; the other choices keep whatever an earlier test
    // left.
    a.updateUnitStrings();
    EXPECT_EQ(a.units.temp.toUtf8(),
              QByteArray("\xC2\xBA"
                         "F"));
}

} // namespace
