/*
 * Checks the two helpers behind the detail drawer without opening any window. highLowRows turns
 * the fixture record into caption and value pairs. These are compared row by row against kRows in
 * both unit systems, and marked or missing values must give empty text. dockPosition picks where
 * the drawer goes beside a window frame on a given screen, and is tried against a table of frames.
 */
#include "high_low_drawer.h"
#include "high_low_fixture.h"
#include "high_low_rows.h"
#include "missing_values.h"
#include "unit_strings.h"
#include "value_recipes.h"

#include <gtest/gtest.h>

namespace {

using namespace windowtest;

// Puts every quantity in one system and takes the unit suffixes from unitStringsFor, so the labels
// match that system.
DisplayUnits unitsOf(bool metric)
{
    const UnitStrings labels = unitStringsFor(metric, metric, metric, metric);
    DisplayUnits u;
    u.celsius = u.millimeters = u.millibars = u.kph = metric;
    u.temp = labels.temp;
    u.rain = labels.rain;
    u.speed = labels.speed;
    u.pressure = labels.pressure;
    return u;
}

// One expected drawer row: its caption and its value text in each unit system.
struct Row
{
    const char *caption;
    const char *imperial;
    const char *metric;
};

// Expected values: temperatures and speeds worked by hand, pressures and millimetres as Python's
// struct module rounds them to Singles (shortest text that reads back); C locale times.
const Row kRows[] = {
    {"Updated", "17:05:00 14 Mar 2026", "17:05:00 14 Mar 2026"},
    {"Temp Inside Day High", "79.5 \u00BAF", "26.4 \u00BAC"},
    {"Temp Inside Day Low", "65.1 \u00BAF", "18.4 \u00BAC"},
    {"Temp Inside Month High", "81.2 \u00BAF", "27.3 \u00BAC"},
    {"Temp Inside Month Low", "60.2 \u00BAF", "15.7 \u00BAC"},
    {"Temp Inside Year High", "84.3 \u00BAF", "29.1 \u00BAC"},
    {"Temp Inside Year Low", "55.5 \u00BAF", "13.1 \u00BAC"},
    {"Temp Inside Day High Time", "17:01:00", "17:01:00"},
    {"Temp Inside Day Low Time", "04:12:00", "04:12:00"},
    {"Temp Outside Day High", "72.0 \u00BAF", "22.2 \u00BAC"},
    {"Temp Outside Day Low", "-5.0 \u00BAF", "-20.6 \u00BAC"},
    {"Temp Outside Month High", "45.6 \u00BAF", "7.6 \u00BAC"},
    {"Temp Outside Month Low", "-23.4 \u00BAF", "-30.8 \u00BAC"},
    {"Temp Outside Year High", "98.7 \u00BAF", "37.1 \u00BAC"},
    {"Temp Outside Year Low", "-32.1 \u00BAF", "-35.6 \u00BAC"},
    {"Temp Outside Day High Time", "23:59:00", "23:59:00"},
    {"Temp Outside Day Low Time", "00:00:00", "00:00:00"},
    {"Wind Speed Day High", "37 mph", "60 kph"},
    {"Wind Speed Month High", "48 mph", "77 kph"},
    {"Wind Speed Year High", "66 mph", "106 kph"},
    {"Wind Speed Day High Time", "12:15:00", "12:15:00"},
    {"Humidity Inside Day High", "55%", "55%"},
    {"Humidity Inside Day Low", "31%", "31%"},
    {"Humidity Inside Month High", "61%", "61%"},
    {"Humidity Inside Month Low", "22%", "22%"},
    {"Humidity Inside Year High", "70%", "70%"},
    {"Humidity Inside Year Low", "18%", "18%"},
    {"Humidity Inside Day High Time", "10:03:00", "10:03:00"},
    {"Humidity Inside Day Low Time", "03:16:00", "03:16:00"},
    {"Humidity Outside Day High", "97%", "97%"},
    {"Humidity Outside Day Low", "35%", "35%"},
    {"Humidity Outside Month High", "100%", "100%"},
    {"Humidity Outside Month Low", "12%", "12%"},
    {"Humidity Outside Year High", "99%", "99%"},
    {"Humidity Outside Year Low", "8%", "8%"},
    {"Humidity Outside Day High Time", "21:05:00", "21:05:00"},
    {"Humidity Outside Day Low Time", "05:40:00", "05:40:00"},
    {"Barometric Pressure Day High", "30 in Hg", "1015.9126 mb"},
    {"Barometric Pressure Day Low", "29.812 in Hg", "1009.5462 mb"},
    {"Barometric Pressure Month High", "30.456 in Hg", "1031.3544 mb"},
    {"Barometric Pressure Month Low", "29.345 in Hg", "993.7318 mb"},
    {"Barometric Pressure Year High", "30.789 in Hg", "1042.6311 mb"},
    {"Barometric Pressure Year Low", "28.901 in Hg", "978.6963 mb"},
    {"Barometric Pressure Day High Time", "14:32:00", "14:32:00"},
    {"Barometric Pressure Day Low Time", "09:05:00", "09:05:00"},
    {"Rain Rate Hour High", "0.42 in/hr", "10.668 mm/hr"},
    {"Rain Rate Day High", "1.5 in/hr", "38.1 mm/hr"},
    {"Rain Rate Month High", "3.11 in/hr", "78.994 mm/hr"},
    {"Rain Rate Year High", "12 in/hr", "304.8 mm/hr"},
    {"Rain Rate Day High Time", "18:30:00", "18:30:00"},
};

// Rows must match kRows in count and order. For example, in metric 79.5 °F gives (79.5 - 32) × 5/9
// = 26.39, shown as 26.4 °C, and 37 mph × 1.609 = 59.5, shown as 60 kph.
TEST(HighLowRows, ListEveryFieldInOrderInBothUnitSystems)
{
    for (bool metric : {false, true}) {
        const auto rows = highLowRows(fixtureRecord(), unitsOf(metric));
        ASSERT_EQ(rows.size(), std::size(kRows));
        for (std::size_t i = 0; i < std::size(kRows); ++i) {
            // A caption failure reports the row index and a value failure reports the caption, so
            // any mismatch names its row.
            EXPECT_EQ(rows[i].first.toStdString(), kRows[i].caption) << i;
            EXPECT_EQ(rows[i].second,
                      QString::fromUtf8(metric ? kRows[i].metric : kRows[i].imperial))
                << kRows[i].caption;
        }
    }
}

TEST(HighLowRows, MarkedValuesAndMissingTimesAreEmpty)
{
    HighLowItem r = fixtureRecord();
    // Each changed field holds a value the drawer must show as empty text. The other fields keep
    // their fixture values, and rows are looked up by caption, so order does not matter here.
    r.Temp_Outside_Day_High = weatherMod::missingTemperature();
    r.Humidity_Outside_Day_Low = 255;
    r.Wind_Speed_Day_High = 255;
    r.Baro_Day_Low = 0.0f;
    r.Baro_Day_High = 32.767f;
    r.Rain_Rate_Hour_High = 0xFFFF;
    // Clearing the optional time leaves it with no value, which must also give an empty row rather
    // than a formatted time.
    r.Temp_Outside_Day_High_Time.reset();
    const auto rows = highLowRows(r, unitsOf(false));
    for (const char *caption :
         {"Temp Outside Day High", "Humidity Outside Day Low", "Wind Speed Day High",
          "Barometric Pressure Day Low", "Barometric Pressure Day High", "Rain Rate Hour High",
          "Temp Outside Day High Time"}) {
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const auto &r) { return r.first == caption; });
        // ASSERT ends the test when a caption is missing, before the end() iterator could be
        // dereferenced.
        ASSERT_NE(row, rows.end()) << caption;
        EXPECT_EQ(row->second, "") << caption;
    }
}

// One docking case: a window frame and the top-left corner expected for the drawer.
struct DockCase
{
    const char *name;
    QRect windowFrame;
    QPoint expected;
};

// A 1600 x 1000 screen; the drawer is 414 wide and the window's client area starts 30 below its
// frame's top.
TEST(DrawerDocking, TheSideWithRoomTakesTheDrawer)
{
    const QRect screen(0, 0, 1600, 1000);
    // Room on the right is the screen's right edge minus the frame's right edge. A frame at 686
    // ends at 1186, and 1186 + 414 = 1600 fits; at 687 it is one pixel over, so the drawer goes
    // left at 687 - 414 = 273. When neither side fits, the side with more room wins: frame
    // 200..1300 leaves 300 on the right and 200 on the left, giving x = 1300, and frame 300..1400
    // gives x = 300 - 414 = -114.
    const DockCase cases[] = {
        {"room on the right", QRect(100, 50, 500, 700), QPoint(600, 80)},
        {"exactly enough on the right", QRect(686, 50, 500, 700), QPoint(1186, 80)},
        {"one pixel short on the right", QRect(687, 50, 500, 700), QPoint(273, 80)},
        {"at the right edge", QRect(1100, 50, 500, 700), QPoint(686, 80)},
        {"partly off the right edge", QRect(1300, 50, 500, 700), QPoint(886, 80)},
        {"no room either side, right has more", QRect(200, 50, 1100, 700), QPoint(1300, 80)},
        {"no room either side, left has more", QRect(300, 50, 1100, 700), QPoint(-114, 80)},
    };
    for (const DockCase &c : cases) {
        // The y argument is the client area's top, and every expected point takes its y from it
        // rather than from the frame's top.
        EXPECT_EQ(highlowDrawer::dockPosition(c.windowFrame, c.windowFrame.top() + 30, 414, screen),
                  c.expected)
            << c.name;
    }
    // A screen offset in a larger desktop counts from its own edges.
    const QRect second(1600, 0, 1200, 900);
    // On the second screen, the frame ending at 2800 has no room on the right and 700 on the left,
    // so x = 2300 - 414 = 1886. The frame ending at 2200 has 600 on the right, so x = 2200.
    EXPECT_EQ(highlowDrawer::dockPosition(QRect(2300, 0, 500, 600), 30, 414, second),
              QPoint(1886, 30));
    EXPECT_EQ(highlowDrawer::dockPosition(QRect(1700, 0, 500, 600), 30, 414, second),
              QPoint(2200, 30));
    // Without a screen the drawer goes to the right.
    EXPECT_EQ(highlowDrawer::dockPosition(QRect(1300, 50, 500, 700), 80, 414, QRect()),
              QPoint(1800, 80));
}

} // namespace
