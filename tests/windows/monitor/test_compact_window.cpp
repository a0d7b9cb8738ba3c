/*
 * Tests the compact monitor window's layout, texts and forecast pictures with Google Test, driving
 * it through the weather stores as the poll would. Each test starts from a reset window state,
 * stores readings with weatherMod::storeReading, opens the window through
 * compactWindow::instance() and reads its child controls back by object name. The newest stored
 * reading is the one shown, unit choices are made before the window opens, and TearDown closes any
 * window left open and flushes deferred deletes. The last test runs a display update in a
 * LateDisplay fiber while the store's lock is held, then closes the window before the lock is
 * released.
 */
#include "compact_window.h"
#include "control_placer.h"
#include "late_display.h"
#include "missing_values.h"
#include "picture_canvas.h"
#include "test_support.h"
#include "thread.h"
#include "trace_capture.h"
#include "weather_item.h"
#include "weather_mod.h"
#include "weather_texts.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace windowtest;

// One reading whose values are worked by hand into the expected texts; the storm start date is
// missing and TimeStamp falls on the day before Sunrise and Sunset.
WeatherItem fixtureReading()
{
    WeatherItem r;
    r.Temp_Inside = 71.6f;
    r.Temp_Outside = 23.0f;
    r.Humidity_Inside = 40;
    r.Humidity_Outside = 85;
    r.Wind_Speed = 12;
    r.Wind_Speed_Avg = 10;
    r.Rain_Rate = 25;
    r.Rain_Storm_StartDate = weatherMod::missingDate();
    r.Sunrise = at(2026, 3, 14, 6, 45);
    r.Sunset = at(2026, 3, 14, 18, 20);
    r.TimeStamp = at(2026, 3, 13, 17, 5);
    r.BarometricPressure = 29.92f;
    r.Forecast_Icons = 18;
    r.Forecast_Rule = 2;
    return r;
}

void store(const WeatherItem &reading)
{
    weatherMod::storeReading(reading);
}

class CompactWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { resetWindowState(); }

    // Closing alone leaves the window to deferred deletion; flushDeletes runs it before
    // resetWindowState, so the next test gets a fresh window from compactWindow::instance().
    void TearDown() override
    {
        if (compactWindow *w = compactWindow::existing())
            w->close();
        flushDeletes();
        resetWindowState();
    }

    // Finds a child of the open window by object name; a missing name fails the test with that
    // name and returns null, so callers that go on to use the pointer assert first.
    template<class T = QWidget>
    T *control(const char *name)
    {
        T *found = compactWindow::existing()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::string text(const char *name) { return control<QLabel>(name)->text().toStdString(); }
    bool shown(const char *name) { return !control(name)->isHidden(); }
};

// The five labels that show values; every one must be empty while no reading has been shown.
const char *const kValueLabels[]
    = {"lbl_tempOutside", "lbl_tempInside", "lbl_windSpeedAverage", "lbl_rain_rate", "lbl_updated"};

TEST_F(CompactWindowTest, EveryControlSitsAtItsDesignPlace)
{
    struct Place
    {
        const char *name;
        const char *caption; // null for value controls
        int left, top, width, height;
    };
    const Place places[] = {
        {"StaticText5", "Outside:", 0, 0, 63, 20},
        {"lbl_tempOutside", nullptr, 87, 0, 57, 20},
        {"StaticText4", "Inside:", 0, 18, 63, 20},
        {"lbl_tempInside", nullptr, 87, 18, 57, 20},
        {"StaticText2", "Wind (avg):", 0, 37, 79, 20},
        {"lbl_windSpeedAverage", nullptr, 87, 37, 57, 20},
        {"StaticText13", "Rain Rate:", 0, 56, 75, 20},
        {"lbl_rain_rate", nullptr, 87, 56, 57, 20},
        {"img_forecast", nullptr, 0, 80, 87, 45},
        {"img_forecast_snow", nullptr, 99, 80, 45, 45},
        {"StaticText49", "Updated:", 0, 137, 75, 20},
        {"lbl_updated", nullptr, 67, 137, 83, 20},
    };
    compactWindow *w = compactWindow::instance();
    EXPECT_EQ(w->windowTitle(), "Compact");
    EXPECT_EQ(w->content()->size(), QSize(150, 157));
    // Equal minimum and maximum sizes keep the window from being resized by the user.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    const std::set<std::string> twelvePixels = {"StaticText49", "lbl_updated"};
    const int systemSize = QApplication::font().pixelSize();
    for (const Place &place : places) {
        QWidget *c = control(place.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->parentWidget(), w->content()) << place.name;
        EXPECT_EQ(ControlPlacer::windowRect(c, w->content()),
                  QRect(place.left, place.top, place.width, place.height))
            << place.name;
        // Only the snow picture starts hidden; every other control is visible at design.
        EXPECT_EQ(c->isHidden(), std::string(place.name) == "img_forecast_snow") << place.name;
        if (auto *label = qobject_cast<QLabel *>(c)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << place.name;
            if (place.caption) {
                EXPECT_EQ(label->text(), place.caption);
            }
            // The Updated caption and value use 12-pixel text, every other label the application's
            // font size.
            const int size = twelvePixels.count(place.name) ? 12 : systemSize;
            EXPECT_EQ(label->font().pixelSize(), size) << place.name;
        }
    }
    // Twelve children in all, so with the twelve places above no control exists that the design
    // does not list.
    EXPECT_EQ(w->content()->findChildren<QWidget *>().size(), 12);
    EXPECT_EQ(control<PictureCanvas>("img_forecast_snow")->backdropName(), "forecast_snow");
}

// A value wider than its design label widens the label and the window just enough to show it
// whole; one that fits leaves both at their design widths.
TEST_F(CompactWindowTest, ALongRainRateWidensTheWindowOnlyAsFarAsItNeeds)
{
    struct Case
    {
        const char *name;
        bool metric;
        int rainRate; // hundredths of an inch per hour
        const char *shown;
    };
    // Rain rate is in hundredths of an inch per hour: 98 gives 0.98 in/hr and 0.98 x 25.4 = 24.892
    // mm/hr; 1234 gives 12.34 x 25.4 = 313.436 mm/hr, which the checks below expect to be wider
    // than the 57-pixel design label.
    const Case cases[] = {
        {"dry, metric", true, 0, "0 mm/hr"},
        {"heavy, inches", false, 98, "0.98 in/hr"},
        {"heavy, millimetres", true, 98, "24.892 mm/hr"},
        {"cloudburst, millimetres", true, 1234, "313.436 mm/hr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Units are chosen before the window is built, since each pass closes the window and opens
        // a new one.
        chooseUnits(c.metric, c.metric);
        WeatherItem r = fixtureReading();
        r.Rain_Rate = c.rainRate;
        store(r);
        compactWindow *w = compactWindow::instance();
        w->show();
        auto *rate = control<QLabel>("lbl_rain_rate");
        ASSERT_NE(rate, nullptr);
        EXPECT_EQ(rate->text(), c.shown);
        const int needed = rate->fontMetrics().horizontalAdvance(rate->text());
        const QRect place = ControlPlacer::windowRect(rate, w->content());
        EXPECT_EQ(place.topLeft(), QPoint(87, 56));
        EXPECT_GE(place.width(), needed);
        // The design's 6-pixel margin right of the values stays, and no more is added.
        const int width = qMax(150, qMax(87 + 57, 87 + needed) + 6);
        EXPECT_EQ(w->content()->width(), width);
        EXPECT_EQ(w->content()->height(), 157);
        EXPECT_LE(place.right(), w->content()->width() - 1);
        // The window follows its content, so nothing is cut off at its edge.
        ASSERT_TRUE(testsupport::waitUntil([w] { return w->width() >= w->content()->width(); }));
        // The caption and the other values keep their design geometry: only the rain-rate label
        // and the window widen.
        EXPECT_EQ(control("StaticText13")->geometry(), QRect(0, 56, 75, 20));
        EXPECT_EQ(control("lbl_windSpeedAverage")->geometry(), QRect(87, 37, 57, 20));
        // Closing and flushing makes the next case build a new window rather than reuse one sized
        // for a longer text.
        w->close();
        flushDeletes();
    }
}

TEST_F(CompactWindowTest, OpensEmptyWithoutAReadingAndClosesBack)
{
    QStringList trace;
    testsupport::captureTrace([&trace](const QString &line) { trace << line; });
    compactWindow *w = compactWindow::instance();
    // Opening traces the open and one updateDisplay, and marks the compact display open, which
    // flips the Window menu item to Hide.
    EXPECT_EQ(trace, (QStringList{"Compact Window Opening", "Compact Window: updateDisplay"}));
    EXPECT_TRUE(app().isOpen_CompactDisplay());
    EXPECT_EQ(WindowMenu::instance().text("menu_window_showCompact"), "Hide Compact Monitor");
    for (const char *name : kValueLabels)
        EXPECT_EQ(text(name), "") << name;
    EXPECT_TRUE(shown("img_forecast"));
    EXPECT_EQ(control<PictureCanvas>("img_forecast")->backdropName(), "");
    EXPECT_FALSE(shown("img_forecast_snow"));

    // FileClose is handled by the window itself, reverting the open flag and menu text and
    // deleting the window.
    EXPECT_TRUE(w->handleMenuCommand("FileClose"));
    EXPECT_FALSE(app().isOpen_CompactDisplay());
    EXPECT_EQ(WindowMenu::instance().text("menu_window_showCompact"), "Show Compact Monitor");
    EXPECT_EQ(compactWindow::existing(), nullptr);
}

struct DisplayCase
{
    const char *name;
    bool metric;
    bool kph;
    std::vector<std::pair<const char *, QString>> texts;
};

void PrintTo(const DisplayCase &c, std::ostream *os)
{
    *os << c.name;
}

class CompactWindowDisplay : public CompactWindowTest,
                             public ::testing::WithParamInterface<DisplayCase>
{
};

// Worked by hand: 71.6 °F = 22.0 °C, 23 °F = -5.0 °C, 25/100 in/hr = 6.35 mm/hr, 10 mph =
// 16.09 kph. The reading is from the day before its time is shown: no date.
INSTANTIATE_TEST_SUITE_P(Units, CompactWindowDisplay,
                         ::testing::Values(DisplayCase{"Imperial",
                                                       false,
                                                       false,
                                                       {
                                                           {"lbl_tempInside", u"71.6 \u00BAF"_qs},
                                                           {"lbl_tempOutside", u"23.0 \u00BAF"_qs},
                                                           {"lbl_windSpeedAverage", "10 mph"},
                                                           {"lbl_rain_rate", "0.25 in/hr"},
                                                           {"lbl_updated", "17:05:00"},
                                                       }},
                                           DisplayCase{"Metric",
                                                       true,
                                                       true,
                                                       {
                                                           {"lbl_tempInside", u"22.0 \u00BAC"_qs},
                                                           {"lbl_tempOutside", u"-5.0 \u00BAC"_qs},
                                                           {"lbl_windSpeedAverage", "16 kph"},
                                                           {"lbl_rain_rate", "6.35 mm/hr"},
                                                           {"lbl_updated", "17:05:00"},
                                                       }}),
                         [](const ::testing::TestParamInfo<DisplayCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_P(CompactWindowDisplay, ShowsTheNewestReadingInTheChosenUnits)
{
    chooseUnits(GetParam().metric, GetParam().kph);
    // An older reading with another inside temperature is stored first; the expected 71.6 proves
    // the window shows the newest one.
    WeatherItem older = fixtureReading();
    older.Temp_Inside = 10.0f;
    store(older);
    store(fixtureReading());
    compactWindow::instance();
    for (const auto &[name, expected] : GetParam().texts)
        EXPECT_EQ(text(name), expected.toStdString()) << name;
    EXPECT_EQ(control<PictureCanvas>("img_forecast")->backdropName(), "forecast_clouds");
    EXPECT_EQ(control("img_forecast")->toolTip(), weatherMod::ForecastToString(2));
    EXPECT_FALSE(control("img_forecast")->toolTip().isEmpty());
    // Forecast icons 18 show the snow picture, and its tooltip is a fixed text independent of the
    // rule.
    EXPECT_TRUE(shown("img_forecast_snow"));
    EXPECT_EQ(control("img_forecast_snow")->toolTip(), "Snow possible within next 12 hours.");
}

TEST_F(CompactWindowTest, ForecastFollowsEachReading)
{
    struct Step
    {
        int icons;
        int rule;
        bool forecastShown;
        const char *picture; // the backdrop, kept while hidden
        bool snow;
    };
    // Each step stores a reading with new icons and rule; for icons 0 and 4 the picture hides but
    // keeps its last backdrop, which is why those steps repeat the previous name.
    const Step steps[] = {
        {18, 2, true, "forecast_clouds", true},  {2, 5, true, "forecast_clouds", false},
        {0, 7, false, "forecast_clouds", false}, {23, 200, true, "forecast_sunrain", true},
        {8, 196, true, "forecast_sun", false},   {4, 1, false, "forecast_sun", false},
    };
    compactWindow *w = compactWindow::instance();
    for (const Step &step : steps) {
        WeatherItem r = fixtureReading();
        r.Forecast_Icons = step.icons;
        r.Forecast_Rule = step.rule;
        store(r);
        w->updateDisplay();
        EXPECT_EQ(shown("img_forecast"), step.forecastShown) << step.icons;
        EXPECT_EQ(control<PictureCanvas>("img_forecast")->backdropName(), step.picture)
            << step.icons;
        EXPECT_EQ(shown("img_forecast_snow"), step.snow) << step.icons;
        // The tooltip follows the rule even while the picture is hidden; rule 200 has no text, so
        // its tooltip is empty.
        EXPECT_EQ(control("img_forecast")->toolTip(), weatherMod::ForecastToString(step.rule))
            << step.rule;
        EXPECT_EQ(control("img_forecast_snow")->toolTip(), "Snow possible within next 12 hours.");
    }
    EXPECT_EQ(weatherMod::ForecastToString(200), "");
}

TEST_F(CompactWindowTest, MissingMeasurementsShowEmpty)
{
    WeatherItem r = fixtureReading();
    // Each field set here holds the value the window treats as missing; the untouched inside
    // temperature and time still show.
    r.Temp_Outside = weatherMod::missingTemperature();
    r.Wind_Speed_Avg = 255;
    r.Rain_Rate = 0xFFFF;
    store(r);
    compactWindow::instance();
    EXPECT_EQ(text("lbl_tempOutside"), "");
    EXPECT_EQ(text("lbl_windSpeedAverage"), "");
    EXPECT_EQ(text("lbl_rain_rate"), "");
    EXPECT_EQ(text("lbl_tempInside"), u"71.6 \u00BAF"_qs.toStdString());
    EXPECT_EQ(text("lbl_updated"), "17:05:00");
}

TEST_F(CompactWindowTest, AnEmptyStoreKeepsTheShownReadingAndReopeningRefills)
{
    store(fixtureReading());
    compactWindow *w = compactWindow::instance();
    // With the store emptied, the next update leaves the shown reading in place rather than
    // blanking it.
    weatherMod::resetWeatherStores();
    w->updateDisplay();
    EXPECT_EQ(text("lbl_tempOutside"), u"23.0 \u00BAF"_qs.toStdString());
    w->close();
    flushDeletes();

    // A window reopened on an empty store starts blank: it does not carry over what the closed
    // window showed.
    compactWindow::instance();
    for (const char *name : kValueLabels)
        EXPECT_EQ(text(name), "") << name;

    compactWindow::existing()->close();
    flushDeletes();
    WeatherItem r = fixtureReading();
    r.Temp_Outside = 41.0f;
    store(r);
    // Reopening after a new reading is stored fills the window from that reading.
    compactWindow::instance();
    EXPECT_EQ(text("lbl_tempOutside"), u"41.0 \u00BAF"_qs.toStdString());
}

// A display update in a fiber that waits for the store's lock while the window closes.
TEST_F(CompactWindowTest, DisplayUpdateSurvivesTheWindowClosingWhileItWaits)
{
    store(fixtureReading());
    compactWindow *w = compactWindow::instance();
    // The test takes the store's lock itself, so the fiber's update has to wait for it.
    ASSERT_TRUE(weatherMod::arrayInUse().TrySignal());
    LateDisplay<compactWindow> display;
    display.Run();
    // One waiter on the lock means the fiber is inside its update when the window closes.
    ASSERT_TRUE(testsupport::waitUntil([] { return weatherMod::arrayInUse().waiting() == 1; }));
    EXPECT_TRUE(w->close());
    flushDeletes();
    // Releasing only after the window is deleted makes the fiber resume with no window; it must
    // still finish and leave no window behind.
    weatherMod::arrayInUse().Release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return display.done; }));
    EXPECT_EQ(compactWindow::existing(), nullptr);
}

} // namespace
