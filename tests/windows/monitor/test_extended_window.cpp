/*
 * Tests the extended monitor window: its design layout, the text of every value in imperial and
 * metric units, the sensor presence flags that gate groups of controls, missing-value sentinels,
 * forecast and trend texts, and the text helpers in extendedTexts. Each test starts with the
 * window state reset, a serial port marked present and every sensor declared, then stores readings
 * and opens the window through extendedWindow::instance(). Without a serial port the window opens
 * but is never filled. Controls are found by object name; the shared fixture reading, the design
 * table kPlaces and the gate list gates() drive most checks.
 */
#include "control_placer.h"
#include "display_pictures.h"
#include "extended_texts.h"
#include "extended_window.h"
#include "late_display.h"
#include "missing_values.h"
#include "picture_canvas.h"
#include "test_support.h"
#include "thread.h"
#include "trace_capture.h"
#include "value_recipes.h"
#include "weather_item.h"
#include "weather_mod.h"
#include "weather_texts.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QSlider>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace windowtest;

// One reading with every sensor reporting. Worked by hand for the tests' expected texts.
inline WeatherItem fixtureReading()
{
    // Every field is set so that each value label has a non-empty text; some values sit at range
    // edges (extra temperatures -4 and 0, soil moisture 0 and 200, leaf wetness 0 and 15) to check
    // the conversions near them.
    WeatherItem r;
    r.Temp_Inside = 71.6f;
    r.Temp_Outside = 50.0f;
    r.Dewpoint = 41.3f;
    r.Humidity_Inside = 40;
    r.Humidity_Outside = 85;
    r.Wind_Speed = 7;
    r.Wind_Speed_Avg = 5;
    r.Wind_Direction = 225;
    r.Rain_Day = 12;
    r.Rain_Month = 150;
    r.Rain_Year = 2512;
    r.Rain_Rate = 25;
    r.Rain_Storm = 31;
    // The storm start is set and shown as text, but its label and caption stay hidden, as the
    // display test checks.
    r.Rain_Storm_StartDate = at(2026, 3, 13, 22, 10);
    r.Sunrise = at(2026, 3, 14, 6, 45);
    r.Sunset = at(2026, 3, 14, 18, 20);
    r.TimeStamp = at(2026, 3, 14, 17, 5);
    r.BarometricPressure = 29.92f;
    r.BarometricTrend = 236;
    r.Forecast_Icons = 22;
    r.Forecast_Rule = 2;
    r.Temp_Soil_1 = 60;
    r.Temp_Soil_2 = 61;
    r.Temp_Soil_3 = 62;
    r.Temp_Soil_4 = 63;
    r.Temp_Leaf_1 = 55;
    r.Temp_Leaf_2 = 56;
    r.Temp_Leaf_3 = 57;
    r.Temp_Leaf_4 = 58;
    r.Temp_Extra_1 = -4;
    r.Temp_Extra_2 = 0;
    r.Temp_Extra_3 = 32;
    r.Temp_Extra_4 = 33;
    r.Temp_Extra_5 = 100;
    r.Temp_Extra_6 = 41;
    r.Temp_Extra_7 = 50;
    r.Battery_Console = 4.6875f;
    r.Battery_Transmitter = QStringLiteral("No Alerts");
    r.UV_Index = 35;
    r.Solar_Radiation = 512;
    r.Moisture_Soil_1 = 25;
    r.Moisture_Soil_2 = 0;
    r.Moisture_Soil_3 = 200;
    r.Moisture_Soil_4 = 7;
    r.ET_Day = 12;
    r.ET_Month = 150;
    r.ET_Year = 2512;
    r.Moisture_Leaf_1 = 0;
    r.Moisture_Leaf_2 = 5;
    r.Moisture_Leaf_3 = 15;
    r.Moisture_Leaf_4 = 9;
    return r;
}

// The newest-reading slot, which the windows read.
inline void store(const WeatherItem &reading)
{
    weatherMod::storeReading(reading);
}

class ExtendedWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The serial port flag and the sensor flags are set after the reset, so every test starts
        // with a console present and all sensors declared unless it changes them before opening
        // the window.
        resetWindowState();
        app().haveSerialPort = true;
        declareAllSensors(true);
    }

    void TearDown() override
    {
        // The window is closed and its deferred deletion flushed before the reset, so no window
        // survives into the next test.
        if (extendedWindow *w = extendedWindow::existing())
            w->close();
        flushDeletes();
        resetWindowState();
    }

    template<class T = QWidget>
    T *control(const std::string &name)
    {
        T *found = extendedWindow::existing()->findChild<T *>(QString::fromStdString(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::string text(const std::string &name)
    {
        return control<QLabel>(name)->text().toStdString();
    }
    // Value and enabled state of a leaf-wetness slider.
    std::pair<int, bool> slider(const std::string &name)
    {
        auto *s = control<QSlider>(name);
        return {s->value(), s->isEnabled()};
    }
};

// The 46 value labels: 27 fixed rows, twelve soil, leaf and moisture rows and seven extra
// temperatures.
std::vector<std::string> valueLabels()
{
    std::vector<std::string> names = {
        "lbl_tempOutside",     "lbl_tempInside",
        "lbl_humidityOutside", "lbl_humidityInside",
        "lbl_dewpoint",        "lbl_evap_day",
        "lbl_evap_month",      "lbl_evap_year",
        "lbl_windSpeed",       "lbl_windSpeedAverage",
        "lbl_windDirection",   "lbl_rain_rate",
        "lbl_rain_storm",      "lbl_storm_start",
        "lbl_rain_day",        "lbl_rain_month",
        "lbl_rain_year",       "lbl_sunrise",
        "lbl_sunset",          "lbl_barometricPressure",
        "lbl_barometricTrend", "lbl_uvindex",
        "lbl_solar",           "lbl_forecast",
        "lbl_battery_trans",   "lbl_battery_console",
        "lbl_updated",
    };
    for (int n = 1; n <= 4; ++n) {
        names.push_back("lbl_soilTemp_" + std::to_string(n));
        names.push_back("lbl_leafTemp_" + std::to_string(n));
        names.push_back("lbl_soil_moisture_" + std::to_string(n));
    }
    for (int n = 1; n <= 7; ++n)
        names.push_back("lbl_extraTemp_" + std::to_string(n));
    return names;
}

// The four leaf-wetness sliders, which hold values rather than texts.
const char *const kSliders[] = {"slide_leaf_1", "slide_leaf_2", "slide_leaf_3", "slide_leaf_4"};

struct Place
{
    const char *name;
    const char *caption; // null for value controls
    int left, top, width, height;
};

// The design, box by box; every control other than a box sits in the box listed before it.
const Place kPlaces[] = {
    {"GroupBox1", "Temperatures", 0, 5, 367, 226},
    {"StaticText5", "Outside Temperature:", 9, 30, 153, 20},
    {"lbl_tempOutside", nullptr, 153, 30, 100, 20},
    {"StaticText4", "Inside Temperature:", 9, 48, 153, 20},
    {"lbl_tempInside", nullptr, 144, 48, 100, 20},
    {"StaticText33", "Soil Temp 1:", 9, 75, 100, 20},
    {"lbl_soilTemp_1", nullptr, 92, 75, 56, 20},
    {"StaticText34", "Soil Temp 2:", 9, 92, 100, 20},
    {"lbl_soilTemp_2", nullptr, 92, 92, 56, 20},
    {"StaticText35", "Soil Temp 3:", 9, 109, 100, 20},
    {"lbl_soilTemp_3", nullptr, 92, 109, 56, 20},
    {"StaticText36", "Soil Temp 4:", 9, 126, 100, 20},
    {"lbl_soilTemp_4", nullptr, 92, 123, 56, 20},
    {"StaticText37", "Leaf Temp 1:", 174, 75, 100, 20},
    {"lbl_leafTemp_1", nullptr, 262, 75, 56, 20},
    {"StaticText38", "Leaf Temp 2:", 174, 92, 100, 20},
    {"lbl_leafTemp_2", nullptr, 262, 92, 56, 20},
    {"StaticText39", "Leaf Temp 3:", 174, 109, 100, 20},
    {"lbl_leafTemp_3", nullptr, 262, 109, 56, 20},
    {"StaticText40", "Leaf Temp 4:", 174, 126, 100, 20},
    {"lbl_leafTemp_4", nullptr, 262, 123, 56, 20},
    {"StaticText44", "Remote Temp 1:", 9, 156, 114, 20},
    {"lbl_extraTemp_1", nullptr, 118, 156, 56, 20},
    {"StaticText43", "Remote Temp 2:", 9, 173, 114, 20},
    {"lbl_extraTemp_2", nullptr, 118, 172, 56, 20},
    {"StaticText42", "Remote Temp 3:", 9, 190, 114, 20},
    {"lbl_extraTemp_3", nullptr, 118, 190, 56, 20},
    {"StaticText41", "Remote Temp 4:", 9, 207, 114, 20},
    {"lbl_extraTemp_4", nullptr, 118, 207, 56, 20},
    {"StaticText45", "Remote Temp 5:", 174, 156, 114, 20},
    {"lbl_extraTemp_5", nullptr, 284, 156, 56, 20},
    {"StaticText46", "Remote Temp 6:", 174, 173, 114, 20},
    {"lbl_extraTemp_6", nullptr, 284, 171, 56, 20},
    {"StaticText47", "Remote Temp 7:", 174, 190, 114, 20},
    {"lbl_extraTemp_7", nullptr, 284, 190, 56, 20},
    {"GroupBox2", "Moisture", 382, 280, 298, 318},
    {"StaticText7", "Outside Humidity:", 391, 304, 113, 20},
    {"lbl_humidityOutside", nullptr, 509, 304, 100, 20},
    {"StaticText6", "Inside Humidity:", 391, 321, 113, 20},
    {"lbl_humidityInside", nullptr, 497, 321, 100, 20},
    {"StaticText21", "Dew Point:", 391, 345, 76, 20},
    {"lbl_dewpoint", nullptr, 473, 345, 117, 20},
    {"StaticText22", "Evapotranspiration Today:", 391, 371, 218, 20},
    {"lbl_evap_day", nullptr, 565, 371, 100, 20},
    {"StaticText23", "Evapotranspiration This Month:", 391, 389, 218, 20},
    {"lbl_evap_month", nullptr, 592, 389, 91, 20},
    {"StaticText24", "Evapotranspiration This Year:", 391, 407, 218, 20},
    {"lbl_evap_year", nullptr, 583, 407, 100, 20},
    {"StaticText25", "Soil Moisture 1:", 391, 434, 100, 20},
    {"lbl_soil_moisture_1", nullptr, 497, 433, 100, 20},
    {"StaticText26", "Soil Moisture 2:", 391, 449, 100, 20},
    {"lbl_soil_moisture_2", nullptr, 497, 449, 100, 20},
    {"StaticText27", "Soil Moisture 3:", 391, 465, 100, 20},
    {"lbl_soil_moisture_3", nullptr, 497, 465, 100, 20},
    {"StaticText28", "Soil Moisture 4:", 391, 482, 100, 20},
    {"lbl_soil_moisture_4", nullptr, 497, 482, 100, 20},
    {"StaticText29", "Leaf Wetness 1:", 391, 512, 100, 20},
    {"slide_leaf_1", nullptr, 497, 516, 100, 16},
    {"StaticText30", "Leaf Wetness 2:", 391, 529, 100, 20},
    {"slide_leaf_2", nullptr, 497, 533, 100, 16},
    {"StaticText31", "Leaf Wetness 3:", 391, 546, 100, 20},
    {"slide_leaf_3", nullptr, 497, 550, 100, 16},
    {"StaticText32", "Leaf Wetness 4", 391, 563, 100, 20},
    {"slide_leaf_4", nullptr, 497, 567, 100, 16},
    {"GroupBox3", "Wind", 382, 5, 298, 90},
    {"StaticText3", "Wind Speed:", 392, 30, 100, 20},
    {"lbl_windSpeed", nullptr, 485, 30, 100, 20},
    {"StaticText2", "10 minute average:", 392, 49, 128, 20},
    {"lbl_windSpeedAverage", nullptr, 519, 48, 100, 20},
    {"StaticText1", "Wind Direction:", 392, 68, 100, 20},
    {"lbl_windDirection", nullptr, 494, 68, 100, 20},
    {"Canvas1", nullptr, 616, 30, 50, 50},
    {"GroupBox4", "Rain", 382, 108, 298, 158},
    {"StaticText13", "Rain Rate:", 392, 140, 75, 20},
    {"lbl_rain_rate", nullptr, 467, 140, 100, 20},
    {"StaticText12", "Rain Storm:", 392, 158, 75, 20},
    {"lbl_rain_storm", nullptr, 467, 158, 100, 20},
    {"StaticText11", "Storm Started:", 392, 176, 93, 20},
    {"lbl_storm_start", nullptr, 490, 176, 140, 20},
    {"StaticText10", "Rain Today:", 392, 199, 75, 20},
    {"lbl_rain_day", nullptr, 473, 199, 118, 20},
    {"StaticText9", "Rain This Month:", 392, 217, 112, 20},
    {"lbl_rain_month", nullptr, 506, 217, 118, 20},
    {"StaticText8", "Rain This Year:", 392, 235, 100, 20},
    {"lbl_rain_year", nullptr, 491, 235, 118, 20},
    {"GroupBox5", "Other", 0, 235, 367, 363},
    {"StaticText14", "Sunrise:", 12, 263, 100, 20},
    {"lbl_sunrise", nullptr, 64, 264, 100, 20},
    {"StaticText15", "Sunset:", 12, 281, 100, 20},
    {"lbl_sunset", nullptr, 60, 282, 100, 20},
    {"img_moon", nullptr, 301, 263, 45, 45},
    {"StaticText16", "Barometric Pressure:", 12, 313, 132, 19},
    {"lbl_barometricPressure", nullptr, 150, 313, 93, 20},
    {"lbl_barometricTrend", nullptr, 150, 330, 100, 20},
    {"StaticText19", "UV Index:", 12, 360, 100, 20},
    {"lbl_uvindex", nullptr, 80, 360, 113, 20},
    {"StaticText20", "Solar Radiation:", 12, 378, 100, 20},
    {"lbl_solar", nullptr, 117, 376, 100, 20},
    {"img_forecast", nullptr, 106, 402, 87, 45},
    {"img_forecast_snow", nullptr, 205, 402, 45, 45},
    {"lbl_forecast", nullptr, 12, 457, 340, 69},
    {"StaticText17", "Transmitter Battery Alerts:", 9, 529, 193, 20},
    {"lbl_battery_trans", nullptr, 187, 529, 100, 20},
    {"StaticText18", "Console Battery Voltage:", 9, 545, 190, 20},
    {"lbl_battery_console", nullptr, 172, 545, 100, 20},
    {"StaticText49", "Updated:", 9, 571, 71, 20},
    {"lbl_updated", nullptr, 74, 571, 244, 20},
};

TEST_F(ExtendedWindowTest, EveryControlSitsAtItsDesignPlace)
{
    // Without a serial port the window is not filled, so every control is checked as the design
    // leaves it.
    app().haveSerialPort = false;
    extendedWindow *w = extendedWindow::instance();
    EXPECT_EQ(w->windowTitle(), "Extended Monitor");
    EXPECT_EQ(w->content()->size(), QSize(700, 603));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());

    const std::set<std::string> hiddenAtDesign
        = {"StaticText11", "lbl_storm_start", "img_forecast_snow"};
    const std::set<std::string> twelvePixels = {"lbl_sunrise", "lbl_sunset"};
    const int systemSize = QApplication::font().pixelSize();
    QGroupBox *box = nullptr;
    for (const Place &place : kPlaces) {
        QWidget *c = control(place.name);
        ASSERT_NE(c, nullptr);
        // Boxes come first in each run of kPlaces, so the last box seen is the parent each
        // following control must have.
        if (auto *asBox = qobject_cast<QGroupBox *>(c)) {
            box = asBox;
            EXPECT_EQ(box->title(), place.caption);
        } else {
            EXPECT_EQ(c->parentWidget(), box) << place.name;
        }
        EXPECT_EQ(ControlPlacer::windowRect(c, w->content()),
                  QRect(place.left, place.top, place.width, place.height))
            << place.name;
        // The storm start caption and value and the snow picture are the only controls hidden at
        // design.
        EXPECT_EQ(c->isHidden(), hiddenAtDesign.count(place.name) == 1) << place.name;
        if (auto *label = qobject_cast<QLabel *>(c)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << place.name;
            if (place.caption) {
                EXPECT_EQ(label->text(), place.caption);
            }
            const int size = twelvePixels.count(place.name) ? 12 : systemSize;
            EXPECT_EQ(label->font().pixelSize(), size) << place.name;
        }
    }
    // 107 places: 5 boxes, 4 sliders and 4 pictures leave 94 labels, matching the count below, so
    // no label exists outside the design table.
    EXPECT_EQ(std::size(kPlaces), 107u);
    EXPECT_EQ(w->content()->findChildren<QGroupBox *>().size(), 5);
    EXPECT_EQ(w->content()->findChildren<QLabel *>().size(), 94);
    EXPECT_EQ(w->content()->findChildren<QSlider *>().size(), 4);
    EXPECT_EQ(w->content()->findChildren<PictureCanvas *>().size(), 4);

    auto *forecast = control<QLabel>("lbl_forecast");
    EXPECT_TRUE(forecast->font().italic());
    EXPECT_TRUE(forecast->wordWrap());
    EXPECT_EQ(control<PictureCanvas>("img_forecast_snow")->backdropName(), "forecast_snow");
    // Canvas1 has no backdrop at design and none after a reading, as the display test checks too.
    EXPECT_EQ(control<PictureCanvas>("Canvas1")->backdropName(), "");
    EXPECT_EQ(control<PictureCanvas>("img_moon")->focusPolicy(), Qt::NoFocus);
    // Each wetness slider runs 0 to 15 in steps of 1 without tracking.
    for (const char *name : kSliders) {
        auto *s = control<QSlider>(name);
        EXPECT_EQ(s->orientation(), Qt::Horizontal);
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 15);
        EXPECT_EQ(s->singleStep(), 1);
        EXPECT_EQ(s->pageStep(), 1);
        EXPECT_FALSE(s->hasTracking());
    }
}

TEST_F(ExtendedWindowTest, OpensEmptyAndUnfilledWithoutAConsole)
{
    // Even with a reading stored, no serial port means no refresh: the trace has only the opening
    // line.
    app().haveSerialPort = false;
    store(fixtureReading());
    QStringList trace;
    testsupport::captureTrace([&trace](const QString &line) { trace << line; });
    extendedWindow *w = extendedWindow::instance();
    EXPECT_EQ(trace, QStringList{"Extended Window Opening"});
    EXPECT_TRUE(app().isOpen_extendedMonitor());
    EXPECT_EQ(WindowMenu::instance().text("menu_window_extended"), "Hide Extended Monitor");
    // Every value label is empty and every slider at (0, false), which is how the window looks
    // unfilled.
    for (const std::string &name : valueLabels())
        EXPECT_EQ(text(name), "") << name;
    for (const char *name : kSliders)
        EXPECT_EQ(slider(name), std::make_pair(0, false)) << name;
    EXPECT_EQ(control<PictureCanvas>("img_forecast")->backdropName(), "");
    EXPECT_EQ(control<PictureCanvas>("img_moon")->backdropName(), "");
    EXPECT_TRUE(control("img_forecast_snow")->isHidden());

    // FileClose clears the open flag, restores the menu text to Show, and deletes the window.
    EXPECT_TRUE(w->handleMenuCommand("FileClose"));
    EXPECT_FALSE(app().isOpen_extendedMonitor());
    EXPECT_EQ(WindowMenu::instance().text("menu_window_extended"), "Show Extended Monitor");
    EXPECT_EQ(extendedWindow::existing(), nullptr);
}

TEST_F(ExtendedWindowTest, WithAConsoleButNoReadingTheFirstUpdateChangesNothing)
{
    QStringList trace;
    testsupport::captureTrace([&trace](const QString &line) { trace << line; });
    // With a console the window opens, traces an initial refresh and one update, and the update
    // finds no reading and leaves everything at its design state.
    extendedWindow::instance();
    EXPECT_EQ(trace,
              (QStringList{"Extended Window Opening", "Extended Window: Initial Refresh",
                           "Extended Window: updateDisplay"}));
    for (const std::string &name : valueLabels())
        EXPECT_EQ(text(name), "") << name;
    for (const char *name : kSliders)
        EXPECT_EQ(slider(name), std::make_pair(0, false)) << name;
    EXPECT_EQ(control<PictureCanvas>("img_moon")->backdropName(), "");
}

struct DisplayCase
{
    const char *name;
    bool metric;
    bool kph;
    std::map<std::string, QString> texts;
};

void PrintTo(const DisplayCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExtendedWindowDisplay : public ExtendedWindowTest,
                              public ::testing::WithParamInterface<DisplayCase>
{
};

// Worked by hand: 71.6 °F = 22.0 °C, 41.3 °F = 5.2 °C, 60..63 °F = 15.6, 16.1, 16.7, 17.2 °C,
// 55..58 °F = 12.8, 13.3, 13.9, 14.4 °C, -4 °F = -20.0 °C, 0 °F = -17.8 °C, 33 °F = 0.6 °C;
// 12/100 in = 3.048 mm, 31/100 in = 7.874 mm, day ET 12/1000 in = 0.3048 mm; 7 and 5 mph =
// 11.27 and 8.05 kph; 29.92 inHg x 33.8637526 = 1013.2035 mb; the UV byte 35 = index 3.5.
const std::map<std::string, QString> kCommonTexts = {
    {"lbl_humidityInside", "40%"},
    {"lbl_humidityOutside", "85%"},
    {"lbl_windDirection", u"225\u00BA"_qs},
    {"lbl_sunrise", "06:45:00"},
    {"lbl_sunset", "18:20:00"},
    {"lbl_updated", "17:05:00 14 Mar 2026"},
    {"lbl_storm_start", "22:10:00 13 Mar 2026"},
    {"lbl_barometricTrend", "Falling Slowly"},
    {"lbl_battery_console", "4.69 v"},
    {"lbl_battery_trans", "No Alerts"},
    {"lbl_uvindex", "3.5"},
    {"lbl_solar", u"512 w/m\u00B2"_qs},
    {"lbl_soil_moisture_1", "25 cb"},
    {"lbl_soil_moisture_2", "0 cb"},
    {"lbl_soil_moisture_3", "200 cb"},
    {"lbl_soil_moisture_4", "7 cb"},
};

// Adds the texts that are the same in both units; keys already present in the given map are kept.
std::map<std::string, QString> withCommon(std::map<std::string, QString> texts)
{
    texts.insert(kCommonTexts.begin(), kCommonTexts.end());
    return texts;
}

INSTANTIATE_TEST_SUITE_P(
    Units, ExtendedWindowDisplay,
    ::testing::Values(DisplayCase{"Imperial", false, false,
                                  withCommon({
                                      {"lbl_tempInside", u"71.6 \u00BAF"_qs},
                                      {"lbl_tempOutside", u"50.0 \u00BAF"_qs},
                                      {"lbl_dewpoint", u"41.3 \u00BAF"_qs},
                                      {"lbl_rain_day", "0.12 in"},
                                      {"lbl_rain_month", "1.5 in"},
                                      {"lbl_rain_year", "25.12 in"},
                                      {"lbl_rain_rate", "0.25 in/hr"},
                                      {"lbl_rain_storm", "0.31 in"},
                                      {"lbl_windSpeed", "7 mph"},
                                      {"lbl_windSpeedAverage", "5 mph"},
                                      {"lbl_barometricPressure", "29.92 in Hg"},
                                      {"lbl_soilTemp_1", u"60.0 \u00BAF"_qs},
                                      {"lbl_soilTemp_2", u"61.0 \u00BAF"_qs},
                                      {"lbl_soilTemp_3", u"62.0 \u00BAF"_qs},
                                      {"lbl_soilTemp_4", u"63.0 \u00BAF"_qs},
                                      {"lbl_leafTemp_1", u"55.0 \u00BAF"_qs},
                                      {"lbl_leafTemp_2", u"56.0 \u00BAF"_qs},
                                      {"lbl_leafTemp_3", u"57.0 \u00BAF"_qs},
                                      {"lbl_leafTemp_4", u"58.0 \u00BAF"_qs},
                                      {"lbl_extraTemp_1", u"-4.0 \u00BAF"_qs},
                                      {"lbl_extraTemp_2", u"0.0 \u00BAF"_qs},
                                      {"lbl_extraTemp_3", u"32.0 \u00BAF"_qs},
                                      {"lbl_extraTemp_4", u"33.0 \u00BAF"_qs},
                                      {"lbl_extraTemp_5", u"100.0 \u00BAF"_qs},
                                      {"lbl_extraTemp_6", u"41.0 \u00BAF"_qs},
                                      {"lbl_extraTemp_7", u"50.0 \u00BAF"_qs},
                                      {"lbl_evap_day", "0.012 in"},
                                      {"lbl_evap_month", "1.5 in"},
                                      {"lbl_evap_year", "25.12 in"},
                                  })},
                      DisplayCase{"Metric", true, true,
                                  withCommon({
                                      {"lbl_tempInside", u"22.0 \u00BAC"_qs},
                                      {"lbl_tempOutside", u"10.0 \u00BAC"_qs},
                                      {"lbl_dewpoint", u"5.2 \u00BAC"_qs},
                                      {"lbl_rain_day", "3.048 mm"},
                                      {"lbl_rain_month", "38.1 mm"},
                                      {"lbl_rain_year", "638.048 mm"},
                                      {"lbl_rain_rate", "6.35 mm/hr"},
                                      {"lbl_rain_storm", "7.874 mm"},
                                      {"lbl_windSpeed", "11 kph"},
                                      {"lbl_windSpeedAverage", "8 kph"},
                                      {"lbl_barometricPressure", "1013.2035 mb"},
                                      {"lbl_soilTemp_1", u"15.6 \u00BAC"_qs},
                                      {"lbl_soilTemp_2", u"16.1 \u00BAC"_qs},
                                      {"lbl_soilTemp_3", u"16.7 \u00BAC"_qs},
                                      {"lbl_soilTemp_4", u"17.2 \u00BAC"_qs},
                                      {"lbl_leafTemp_1", u"12.8 \u00BAC"_qs},
                                      {"lbl_leafTemp_2", u"13.3 \u00BAC"_qs},
                                      {"lbl_leafTemp_3", u"13.9 \u00BAC"_qs},
                                      {"lbl_leafTemp_4", u"14.4 \u00BAC"_qs},
                                      {"lbl_extraTemp_1", u"-20.0 \u00BAC"_qs},
                                      {"lbl_extraTemp_2", u"-17.8 \u00BAC"_qs},
                                      {"lbl_extraTemp_3", u"0.0 \u00BAC"_qs},
                                      {"lbl_extraTemp_4", u"0.6 \u00BAC"_qs},
                                      {"lbl_extraTemp_5", u"37.8 \u00BAC"_qs},
                                      {"lbl_extraTemp_6", u"5.0 \u00BAC"_qs},
                                      {"lbl_extraTemp_7", u"10.0 \u00BAC"_qs},
                                      {"lbl_evap_day", "0.3048 mm"},
                                      {"lbl_evap_month", "38.1 mm"},
                                      {"lbl_evap_year", "638.048 mm"},
                                  })}),
    [](const ::testing::TestParamInfo<DisplayCase> &info) { return std::string(info.param.name); });

// Checks every value label against the case's map, skipping only the forecast text, which comes
// from ForecastToString.
TEST_P(ExtendedWindowDisplay, ShowsEveryValueOfTheNewestReadingInTheChosenUnits)
{
    chooseUnits(GetParam().metric, GetParam().kph);
    // The older reading differs in inside temperature, so the expected texts show that the newest
    // reading is displayed.
    WeatherItem older = fixtureReading();
    older.Temp_Inside = 10.0f;
    store(older);
    store(fixtureReading());
    extendedWindow::instance();

    const std::map<std::string, QString> &expected = GetParam().texts;
    for (const std::string &name : valueLabels()) {
        if (name == "lbl_forecast")
            continue;
        // Each of the 46 labels but lbl_forecast must have exactly one expected text: 16 common
        // plus 29 per unit give the 45 others.
        ASSERT_EQ(expected.count(name), 1u) << name;
        EXPECT_EQ(text(name), expected.at(name).toStdString()) << name;
    }
    EXPECT_EQ(text("lbl_forecast"), weatherMod::ForecastToString(2).toStdString());
    EXPECT_FALSE(text("lbl_forecast").empty());
    // Leaf wetness values show as slider positions, enabled even at 0.
    EXPECT_EQ(slider("slide_leaf_1"), std::make_pair(0, true));
    EXPECT_EQ(slider("slide_leaf_2"), std::make_pair(5, true));
    EXPECT_EQ(slider("slide_leaf_3"), std::make_pair(15, true));
    EXPECT_EQ(slider("slide_leaf_4"), std::make_pair(9, true));
    // The storm start label holds its text yet stays hidden with its caption.
    EXPECT_TRUE(control("lbl_storm_start")->isHidden());
    EXPECT_TRUE(control("StaticText11")->isHidden());

    auto *forecast = control<PictureCanvas>("img_forecast");
    EXPECT_FALSE(forecast->isHidden());
    // Icons 22 give the partial picture with the snow picture shown; here, unlike the compact
    // window, the picture carries no tooltip.
    EXPECT_EQ(forecast->backdropName(), "forecast_partial");
    EXPECT_EQ(forecast->toolTip(), "");
    EXPECT_FALSE(control("img_forecast_snow")->isHidden());
    EXPECT_EQ(control("img_forecast_snow")->toolTip(), "Snow possible within next 12 hours.");
    // The moon picture follows the application's moon phase for today, so the expected name is
    // looked up the same way instead of being fixed.
    const MoonPicture moon = moonPictureFor(app().moonPhase());
    EXPECT_EQ(control<PictureCanvas>("img_moon")->backdropName(), moon.name);
    EXPECT_EQ(control("img_moon")->toolTip(), moon.helpTag);
    EXPECT_EQ(control<PictureCanvas>("Canvas1")->backdropName(), "");
}

// The gated controls with the presence flag each follows.
struct Gate
{
    const char *name;
    std::vector<std::string> controls;
    std::function<void(App &)> clear;
};

// Returns 25 gates: four each for soil temperature, leaf temperature, soil moisture and leaf
// wetness, seven extra temperatures, UV, and solar, which also gates the three evapotranspiration
// labels.
std::vector<Gate> gates()
{
    std::vector<Gate> all;
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        // Each lambda captures its own index so it clears only that sensor's flag.
        all.push_back({"soil temperature", {"lbl_soilTemp_" + n}, [i](App &a) {
                           a.sensors.soilTemp[i] = false;
                       }});
        all.push_back({"leaf temperature", {"lbl_leafTemp_" + n}, [i](App &a) {
                           a.sensors.leafTemp[i] = false;
                       }});
        all.push_back({"soil moisture", {"lbl_soil_moisture_" + n}, [i](App &a) {
                           a.sensors.soilMoisture[i] = false;
                       }});
        all.push_back({"leaf wetness", {"slide_leaf_" + n}, [i](App &a) {
                           a.sensors.leafWetness[i] = false;
                       }});
    }
    for (int i = 0; i < 7; ++i) {
        all.push_back({"extra temperature",
                       {"lbl_extraTemp_" + std::to_string(i + 1)},
                       [i](App &a) { a.sensors.extraTemp[i] = false; }});
    }
    all.push_back({"UV", {"lbl_uvindex"}, [](App &a) { a.sensors.uv = false; }});
    // Evapotranspiration has no setting of its own: it comes with the solar sensor.
    all.push_back({"solar",
                   {"lbl_solar", "lbl_evap_day", "lbl_evap_month", "lbl_evap_year"},
                   [](App &a) { a.sensors.solar = false; }});
    return all;
}

TEST_F(ExtendedWindowTest, EachPresenceFlagBlanksOnlyItsOwnControlsAtTheNextUpdate)
{
    store(fixtureReading());
    extendedWindow *w = extendedWindow::instance();
    std::vector<std::string> everything = valueLabels();
    everything.insert(everything.end(), std::begin(kSliders), std::end(kSliders));
    // Soil moisture 2 and leaf wetness 1 read 0 when shown, so "blank" is told by the state.
    auto isBlank = [this](const std::string &name) {
        if (name.rfind("slide_leaf_", 0) == 0)
            return slider(name) == std::make_pair(0, false);
        return text(name).empty();
    };

    // Each gate starts from all sensors declared, clears one flag and updates; only that gate's
    // controls may blank, then redeclaring and updating must fill them again.
    for (const Gate &gate : gates()) {
        declareAllSensors(true);
        gate.clear(app());
        w->updateDisplay();
        const std::set<std::string> blanked(gate.controls.begin(), gate.controls.end());
        for (const std::string &name : everything)
            EXPECT_EQ(isBlank(name), blanked.count(name) == 1) << gate.name << ": " << name;

        declareAllSensors(true);
        w->updateDisplay();
        for (const std::string &name : gate.controls)
            EXPECT_FALSE(isBlank(name)) << gate.name << " back: " << name;
    }
}

TEST_F(ExtendedWindowTest, NoSensorsDeclaredLeavesOnlyTheFixedRows)
{
    // Sensors are undeclared before the window opens, so its first update blanks every gated
    // control.
    declareAllSensors(false);
    store(fixtureReading());
    extendedWindow::instance();
    for (const Gate &gate : gates()) {
        for (const std::string &name : gate.controls) {
            if (name.rfind("slide_leaf_", 0) == 0)
                EXPECT_EQ(slider(name), std::make_pair(0, false)) << name;
            else
                EXPECT_EQ(text(name), "") << name;
        }
    }
    // Battery texts and the inside temperature belong to no gate and still show.
    EXPECT_EQ(text("lbl_battery_console"), "4.69 v");
    EXPECT_EQ(text("lbl_battery_trans"), "No Alerts");
    EXPECT_EQ(text("lbl_tempInside"), u"71.6 \u00BAF"_qs.toStdString());
}

TEST_F(ExtendedWindowTest, MissingMeasurementsShowEmpty)
{
    WeatherItem r = fixtureReading();
    r.Temp_Outside = weatherMod::missingTemperature();
    r.Dewpoint = weatherMod::missingTemperature();
    // Each assignment is a sentinel the window treats as missing: 255 for byte values, 0x7FFF and
    // 0xFFFF for wider ones, 165 for sensor temperatures, 0.0 for pressure and the missing date.
    r.Humidity_Outside = 255;
    r.Wind_Speed = 255;
    r.Wind_Direction = 0x7FFF;
    r.Rain_Rate = 0xFFFF;
    r.BarometricPressure = 0.0f;
    r.Sunset = weatherMod::missingDate();
    r.Rain_Storm_StartDate = weatherMod::missingDate();
    r.Temp_Soil_2 = 165;
    r.Temp_Leaf_3 = 165;
    r.Temp_Extra_7 = 165;
    r.UV_Index = 255;
    r.Solar_Radiation = 0x7FFF;
    r.Moisture_Soil_4 = 255;
    r.Moisture_Leaf_2 = 255;
    store(r);
    extendedWindow::instance();
    for (const char *name :
         {"lbl_tempOutside", "lbl_dewpoint", "lbl_humidityOutside", "lbl_windSpeed",
          "lbl_windDirection", "lbl_rain_rate", "lbl_barometricPressure", "lbl_sunset",
          "lbl_storm_start", "lbl_soilTemp_2", "lbl_leafTemp_3", "lbl_extraTemp_7", "lbl_uvindex",
          "lbl_solar", "lbl_soil_moisture_4"})
        EXPECT_EQ(text(name), "") << name;
    // A missing wetness reading blanks its slider to (0, false) like an undeclared sensor.
    EXPECT_EQ(slider("slide_leaf_2"), std::make_pair(0, false));
    // Their neighbours still show.
    EXPECT_EQ(text("lbl_soilTemp_1"), u"60.0 \u00BAF"_qs.toStdString());
    EXPECT_EQ(text("lbl_evap_day"), "0.012 in");
    EXPECT_EQ(text("lbl_sunrise"), "06:45:00");
    EXPECT_EQ(slider("slide_leaf_3"), std::make_pair(15, true));
}

TEST_F(ExtendedWindowTest, ForecastTrendAndTextsOutsideTheirTables)
{
    struct Case
    {
        int icons;
        int rule;
        int trend;
        const char *picture; // empty: forecast hidden
        bool snow;
        bool ruleHasText;
        const char *trendText;
    };
    // Icons and rule outside known tables: rule 200 and -1 have no text, trend 80 shows
    // "<unknown>", and icons 0 and 16 hide the forecast picture.
    const Case cases[] = {
        {19, 200, 80, "forecast_raincloud", true, false, "<unknown>"},
        {0, 5, 196, "", false, true, "Falling Rapidly"},
        {8, 196, 60, "forecast_sun", false, true, "Rising Rapidly"},
        {16, -1, 0, "", false, false, "Steady"},
    };
    store(fixtureReading());
    extendedWindow *w = extendedWindow::instance();
    for (const Case &c : cases) {
        WeatherItem r = fixtureReading();
        r.Forecast_Icons = c.icons;
        r.Forecast_Rule = c.rule;
        r.BarometricTrend = c.trend;
        store(r);
        w->updateDisplay();
        // Only visible pictures are checked by name, since a hidden picture keeps whatever
        // backdrop it last had.
        const bool pictured = std::string(c.picture) != "";
        EXPECT_EQ(!control("img_forecast")->isHidden(), pictured) << c.icons;
        if (pictured) {
            EXPECT_EQ(control<PictureCanvas>("img_forecast")->backdropName(), c.picture);
        }
        EXPECT_EQ(!control("img_forecast_snow")->isHidden(), c.snow) << c.icons;
        EXPECT_EQ(control("img_forecast_snow")->toolTip(), "Snow possible within next 12 hours.");
        EXPECT_EQ(!text("lbl_forecast").empty(), c.ruleHasText) << c.rule;
        EXPECT_EQ(text("lbl_barometricTrend"), c.trendText) << c.trend;
    }
}

TEST_F(ExtendedWindowTest, AnEmptyStoreKeepsWhatTheLastReadingShowed)
{
    store(fixtureReading());
    extendedWindow *w = extendedWindow::instance();
    // With an empty store the update changes nothing, not even the undeclared sensors' controls,
    // which keep the last reading's values.
    weatherMod::resetWeatherStores();
    declareAllSensors(false);
    w->updateDisplay();
    EXPECT_EQ(text("lbl_soilTemp_1"), u"60.0 \u00BAF"_qs.toStdString());
    EXPECT_EQ(slider("slide_leaf_4"), std::make_pair(9, true));
}

TEST_F(ExtendedWindowTest, ReopeningStartsFromTheDesign)
{
    store(fixtureReading());
    extendedWindow::instance()->close();
    flushDeletes();
    // The new window gets no serial port, so it is not refilled and must show the design state,
    // proving nothing carries over from the closed window.
    app().haveSerialPort = false;
    extendedWindow::instance();
    for (const std::string &name : valueLabels())
        EXPECT_EQ(text(name), "") << name;
    for (const char *name : kSliders)
        EXPECT_EQ(slider(name), std::make_pair(0, false)) << name;
    EXPECT_TRUE(control("img_forecast_snow")->isHidden());
}

// A display update in a fiber that waits for the store's lock while the window closes.
TEST_F(ExtendedWindowTest, DisplayUpdateSurvivesTheWindowClosingWhileItWaits)
{
    store(fixtureReading());
    extendedWindow *w = extendedWindow::instance();
    // Holding the store's lock here makes the fiber's update wait inside it.
    ASSERT_TRUE(weatherMod::arrayInUse().TrySignal());
    LateDisplay<extendedWindow> display;
    display.Run();
    // One waiter on the lock shows the fiber is mid-update when the window closes.
    ASSERT_TRUE(testsupport::waitUntil([] { return weatherMod::arrayInUse().waiting() == 1; }));
    EXPECT_TRUE(w->close());
    flushDeletes();
    // The lock is freed only after the window is deleted; the fiber must then finish without a
    // window reappearing.
    weatherMod::arrayInUse().Release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return display.done; }));
    EXPECT_EQ(extendedWindow::existing(), nullptr);
}

TEST(ExtendedTexts, SensorAndBatteryTexts)
{
    // Imperial units with °F and inches; the metric copy switches the flags and unit texts.
    DisplayUnits inches;
    inches.temp = u"\u00BAF"_qs;
    inches.rain = "in";
    DisplayUnits metric = inches;
    metric.celsius = true;
    metric.millimeters = true;
    metric.temp = u"\u00BAC"_qs;
    metric.rain = "mm";
    struct Case
    {
        QString actual;
        QString expected;
    };
    // Evapotranspiration for a day is in thousandths of an inch (1 gives 0.001 in or 0.0254 mm),
    // other periods in hundredths (1 gives 0.254 mm); UV is in tenths with 255 missing; battery
    // voltages round to two decimals but keep at least one (5.0 v); -90 °F gives (-90 - 32) x 5 /
    // 9 = -67.8 °C; 165 is the missing temperature while 164 still shows.
    const Case cases[] = {
        {extendedTexts::evapotranspirationDay(0, inches), "0 in"},
        {extendedTexts::evapotranspirationDay(1, inches), "0.001 in"},
        {extendedTexts::evapotranspirationDay(1, metric), "0.0254 mm"},
        {extendedTexts::evapotranspirationDay(250, inches), "0.25 in"},
        {extendedTexts::evapotranspiration(1, metric), "0.254 mm"},
        {extendedTexts::uvIndex(0), "0"},
        {extendedTexts::uvIndex(3), "0.3"},
        {extendedTexts::uvIndex(150), "15"},
        {extendedTexts::uvIndex(255), ""},
        {extendedTexts::consoleBattery(4.6875f), "4.69 v"},
        {extendedTexts::consoleBattery(5.0f), "5.0 v"},
        {extendedTexts::consoleBattery(0.25f), "0.25 v"},
        {extendedTexts::consoleBattery(12.3f), "12.3 v"},
        {extendedTexts::sensorTemperature(165, inches), ""},
        {extendedTexts::sensorTemperature(-90, metric), u"-67.8 \u00BAC"_qs},
        {extendedTexts::sensorTemperature(164, inches), u"164.0 \u00BAF"_qs},
        {extendedTexts::solarRadiation(0, u"w/m\u00B2"_qs), u"0 w/m\u00B2"_qs},
        {extendedTexts::solarRadiation(0x7FFF, u"w/m\u00B2"_qs), ""},
        {extendedTexts::soilMoisture(255, "cb"), ""},
        {extendedTexts::soilMoisture(254, "cb"), "254 cb"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual.toStdString(), c.expected.toStdString());
}

} // namespace
