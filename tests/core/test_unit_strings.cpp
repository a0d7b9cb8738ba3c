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
    a.units_rainMillimeters = c.millimeters;
    a.units_tempCelsius = c.celsius;
    a.units_windKPH = c.kph;
    a.units_pressureMB = c.millibars;
    a.updateUnitStrings();
    EXPECT_EQ(a.unitString_rain, QString::fromUtf16(c.rain));
    EXPECT_EQ(a.unitString_temp, QString::fromUtf16(c.temp));
    EXPECT_EQ(a.unitString_speed, QString::fromUtf16(c.speed));
    EXPECT_EQ(a.unitString_pressure, QString::fromUtf16(c.pressure));
    EXPECT_EQ(a.unitString_soilMoisture, QStringLiteral("cb"));
    // Compared byte for byte: the degree label begins with U+00BA, not U+00B0.
    EXPECT_EQ(a.unitString_solarRadiation.toUtf8(), QByteArray("w/m\xC2\xB2"));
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
    a.units_tempCelsius = false;
    a.updateUnitStrings();
    EXPECT_EQ(a.unitString_temp.toUtf8(),
              QByteArray("\xC2\xBA"
                         "F"));
}

} // namespace
