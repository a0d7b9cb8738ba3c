/*
 * Tests how one weather reading becomes a log line. logColumnNames gives the kLogColumnCount names
 * in order and logSeparator maps three exact names to a character. logFields turns a WeatherItem
 * and a FittedSensors set into one text per column, and logLine joins them. Most tests start from
 * exportfixtures::reading() with every sensor fitted, change one field, and compare a column by
 * its number counted from 1 through field(). The texts show that sensors that are not fitted and
 * values the console marks as missing both become empty fields.
 */
#include "export_fixtures.h"
#include "log_fields.h"
#include "log_writer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace exportWeather;
using exportfixtures::reading;
using testsupport::logFields;

namespace {

// UV, solar and all seven extra temperatures are on, so no column is left empty for a sensor that
// is not fitted.
FittedSensors allSensors()
{
    FittedSensors sensors;
    sensors.uv = true;
    sensors.solar = true;
    sensors.extraTemp.fill(true);
    return sensors;
}

// Column numbers as the log's users count them, from 1.
QString field(const QStringList &fields, int column)
{
    // Column 1 is index 0, so column 20 (the dew point) reads index 19.
    return fields.at(column - 1);
}

} // namespace

TEST(LogColumns, NamesInOrder)
{
    const QStringList names = logColumnNames();
    ASSERT_EQ(names.size(), kLogColumnCount);
    EXPECT_EQ(names.first(), QStringLiteral("TimeStamp"));
    // Index 19 is column 20.
    EXPECT_EQ(names.at(19), QStringLiteral("Dewpoint"));
    EXPECT_EQ(names.last(), QStringLiteral("ExtraTemp7"));
    // Thirty-one names, matching the column numbers used in the tests below.
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("TimeStamp,Date,Time,TempInside,TempOutside,HumidityInside,"
                             "HumidityOutside,RainDay,RainMonth,RainYear,RainRate,RainStorm,"
                             "RainStormStart,WindSpeed,WindSpeedAvg,WindDirection,Sunrise,Sunset,"
                             "BarometricPressure,Dewpoint,UVIndex,EvapDay,EvapMonth,EvapYear,"
                             "ExtraTemp1,ExtraTemp2,ExtraTemp3,ExtraTemp4,ExtraTemp5,ExtraTemp6,"
                             "ExtraTemp7"));
}

TEST(LogColumns, Separators)
{
    EXPECT_EQ(logSeparator(QStringLiteral("CSV")), QChar(QLatin1Char(',')));
    EXPECT_EQ(logSeparator(QStringLiteral("SSV")), QChar(QLatin1Char(';')));
    EXPECT_EQ(logSeparator(QStringLiteral("TSV")), QChar(QLatin1Char('\t')));
    // Matching is exact: lower case, a trailing space, an empty name or any other format gives no
    // separator.
    for (const char *other : {"XML", "", "csv", "CSV "})
        EXPECT_FALSE(logSeparator(QString::fromLatin1(other))) << other;
}

// Every field of a reading with all sensors on; the values are the console's units and raw
// scales (UV in tenths, ET as raw counts), whatever the display units.
TEST(LogColumns, EveryFieldOfAFullReading)
{
    // Celsius and millimetres are turned on only while logFields runs and then turned off again.
    // Expected values in °F and inches therefore show that the fields ignore the display units.
    app().units.celsius = true;
    app().units.millimeters = true;
    const QStringList fields = logFields(reading(), allSensors());
    app().units.celsius = false;
    app().units.millimeters = false;
    // Column 13, the storm start, is empty for this reading; NumberTexts shows that a set start
    // date fills it.
    const QStringList expected = {QStringLiteral("2026-03-14 09:26:53"),
                                  reading().TimeStamp.ShortDate(),
                                  reading().TimeStamp.LongTime(),
                                  QStringLiteral("71.3"),
                                  QStringLiteral("48.6"),
                                  QStringLiteral("38"),
                                  QStringLiteral("87"),
                                  QStringLiteral("1.25"),
                                  QStringLiteral("3.1"),
                                  QStringLiteral("18.47"),
                                  QStringLiteral("0.04"),
                                  QStringLiteral("0"),
                                  QString(),
                                  QStringLiteral("7"),
                                  QStringLiteral("5"),
                                  QStringLiteral("248"),
                                  reading().Sunrise.ShortTime(),
                                  reading().Sunset.ShortTime(),
                                  QStringLiteral("30.012"),
                                  QStringLiteral("44.93"),
                                  QStringLiteral("23"),
                                  QStringLiteral("12"),
                                  QStringLiteral("87"),
                                  QStringLiteral("1204"),
                                  QStringLiteral("55"),
                                  QStringLiteral("56"),
                                  QStringLiteral("57"),
                                  QStringLiteral("58"),
                                  QStringLiteral("59"),
                                  QStringLiteral("60"),
                                  QStringLiteral("-3")};
    EXPECT_EQ(fields, expected);
}

TEST(LogColumns, SystemTextsOfTheTimeStampAndSunTimes)
{
    // The tests pin LC_ALL=C.UTF-8; the texts below are what the C locale's formats give.
    const QStringList fields = logFields(reading(), allSensors());
    // Field 2 is the short date and field 3 the long time, which carries the zone abbreviation.
    EXPECT_EQ(field(fields, 2), QStringLiteral("14 Mar 2026"));
    EXPECT_EQ(field(fields, 3), QStringLiteral("09:26:53 CET"));
    EXPECT_EQ(field(fields, 17), QStringLiteral("06:31:00"));
    EXPECT_EQ(field(fields, 18), QStringLiteral("18:17:00"));
}

// Columns 21 to 31 are UV, the three evaporation counts and the seven extra temperatures, 1 + 3 +
// 7 = 11.
TEST(LogColumns, SensorsOffLeaveElevenEmptyFieldsAfterTheDewPoint)
{
    const QStringList fields = logFields(reading(), FittedSensors{});
    ASSERT_EQ(fields.size(), kLogColumnCount);
    EXPECT_EQ(field(fields, 20), QStringLiteral("44.93"));
    for (int column = 21; column <= 31; ++column)
        EXPECT_TRUE(field(fields, column).isEmpty()) << column;
    // The dew point is field 20 of 31, so eleven separators follow it, one before each remaining
    // empty field, and then the newline.
    EXPECT_TRUE(logLine(fields, QLatin1Char(',')).endsWith(QStringLiteral("44.93,,,,,,,,,,,\n")));
}

TEST(LogColumns, OnlyExtraSensorThreeFillsOnlyItsColumn)
{
    FittedSensors sensors;
    // Index 2 is ExtraTemp3, which is column 25 + 2 = 27.
    sensors.extraTemp[2] = true;
    const QStringList fields = logFields(reading(), sensors);
    for (int column = 25; column <= 31; ++column)
        EXPECT_EQ(field(fields, column), column == 27 ? QStringLiteral("57") : QString()) << column;
}

// A value the console marks as missing is an empty field, never the marker as a number; each row
// sets one marker and names the column that must be empty. Every other field stays as it was.
TEST(LogColumns, MissingMeasurementsAreEmptyFields)
{
    struct Case
    {
        const char *name;
        std::function<void(WeatherItem &)> mark;
        std::vector<int> emptyColumns;
    };
    // The same temperature marker is used for the inside, outside and dew point cases.
    const float missingTemp = weatherMod::missingTemperature();
    const std::vector<Case> cases = {
        {"inside temperature", [&](WeatherItem &w) { w.Temp_Inside = missingTemp; }, {4}},
        {"outside temperature and dew point",
         [&](WeatherItem &w) {
             w.Temp_Outside = missingTemp;
             w.Dewpoint = missingTemp;
         },
         {5, 20}},
        {"inside humidity", [](WeatherItem &w) { w.Humidity_Inside = 255; }, {6}},
        {"outside humidity", [](WeatherItem &w) { w.Humidity_Outside = 255; }, {7}},
        {"rain rate", [](WeatherItem &w) { w.Rain_Rate = 0xFFFF; }, {11}},
        {"wind speed", [](WeatherItem &w) { w.Wind_Speed = 255; }, {14}},
        {"average wind speed", [](WeatherItem &w) { w.Wind_Speed_Avg = 255; }, {15}},
        {"wind direction", [](WeatherItem &w) { w.Wind_Direction = 0x7FFF; }, {16}},
        {"sunrise and sunset",
         [](WeatherItem &w) {
             w.Sunrise = weatherMod::missingDate();
             w.Sunset = weatherMod::missingDate();
         },
         {17, 18}},
        {"barometer word", [](WeatherItem &w) { w.BarometricPressure = 32.767f; }, {19}},
        {"barometer zero", [](WeatherItem &w) { w.BarometricPressure = 0.0f; }, {19}},
        {"dew point", [&](WeatherItem &w) { w.Dewpoint = missingTemp; }, {20}},
        {"UV", [](WeatherItem &w) { w.UV_Index = 255; }, {21}},
        {"extra temperature 1", [](WeatherItem &w) { w.Temp_Extra_1 = 165; }, {25}},
        {"extra temperature 7", [](WeatherItem &w) { w.Temp_Extra_7 = 165; }, {31}},
    };
    // An unmarked baseline; every column a case does not list must match it exactly, so a marker
    // cannot blank or change any other field.
    const QStringList whole = logFields(reading(), allSensors());
    for (const Case &c : cases) {
        WeatherItem item = reading();
        c.mark(item);
        const QStringList fields = logFields(item, allSensors());
        ASSERT_EQ(fields.size(), kLogColumnCount) << c.name;
        for (int column = 1; column <= kLogColumnCount; ++column) {
            const bool missing = std::find(c.emptyColumns.begin(), c.emptyColumns.end(), column)
                != c.emptyColumns.end();
            EXPECT_EQ(field(fields, column), missing ? QString() : field(whole, column))
                << c.name << ", column " << column;
        }
    }
}

TEST(LogColumns, NumberTexts)
{
    struct Case
    {
        const char *name;
        std::function<void(WeatherItem &)> set;
        int column;
        const char *text;
    };
    // Worked texts: 72.456 rounds to "72.46", -0.001 rounds to "0" with no minus sign, and
    // Rain_Day 7 gives "0.07", so rain counts hundredths of an inch. Rain_Storm 250 gives "2.5",
    // without a trailing zero.
    const std::vector<Case> cases = {
        {"whole temperature has no point", [](WeatherItem &w) { w.Temp_Outside = 72.0f; }, 5, "72"},
        {"temperature rounds to two decimals", [](WeatherItem &w) { w.Temp_Outside = 72.456f; }, 5,
         "72.46"},
        {"small negative temperature has its zero and sign",
         [](WeatherItem &w) { w.Temp_Outside = -0.4f; }, 5, "-0.4"},
        {"temperature that rounds to zero has no sign",
         [](WeatherItem &w) { w.Temp_Outside = -0.001f; }, 5, "0"},
        {"three-digit temperature", [](WeatherItem &w) { w.Temp_Inside = 104.25f; }, 4, "104.25"},
        {"rain of zero", [](WeatherItem &w) { w.Rain_Day = 0; }, 8, "0"},
        {"rain under an inch", [](WeatherItem &w) { w.Rain_Day = 7; }, 8, "0.07"},
        {"storm rain", [](WeatherItem &w) { w.Rain_Storm = 250; }, 12, "2.5"},
        {"pressure keeps the single's digits",
         [](WeatherItem &w) { w.BarometricPressure = 29.92f; }, 19, "29.92"},
        {"storm start when a storm is under way",
         [](WeatherItem &w) {
             w.Rain_Storm_StartDate = exportfixtures::localDate(2026, 3, 13, 0, 0, 0);
         },
         13, "2026-03-13 00:00:00"},
        {"negative extra temperature", [](WeatherItem &w) { w.Temp_Extra_1 = -12; }, 25, "-12"},
        {"raw UV tenths", [](WeatherItem &w) { w.UV_Index = 0; }, 21, "0"},
        {"raw day ET count", [](WeatherItem &w) { w.ET_Day = 1; }, 22, "1"},
    };
    for (const Case &c : cases) {
        WeatherItem item = reading();
        c.set(item);
        EXPECT_EQ(field(logFields(item, allSensors()), c.column), QString::fromUtf8(c.text))
            << c.name;
    }
}

TEST(LogColumns, LineJoinsWithTheSeparatorAfterEveryFieldButTheLast)
{
    // An empty field still gets its separator, so two tabs meet; the line ends in "\n" with no
    // separator after the last field.
    EXPECT_EQ(logLine({QStringLiteral("a"), QString(), QStringLiteral("c")}, QLatin1Char('\t')),
              QStringLiteral("a\t\tc\n"));
    // Two empty fields leave just the one separator and the newline.
    EXPECT_EQ(logLine({QString(), QString()}, QLatin1Char(';')), QStringLiteral(";\n"));
}
