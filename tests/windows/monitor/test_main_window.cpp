/*
 * Tests the main monitor window with no console attached, using a shell hook that only counts
 * refresh requests and readings put straight into the store. Each test starts from
 * resetWindowState with the counting hooks installed, opens the window through
 * mainWindow::instance, and reads its controls back by object name. Together the cases cover the
 * layout, the empty and unit-converted displays, how missing values are shown, the refresh and
 * export busy marks with the export counter, and uploads or display updates that outlive the
 * window they started on.
 */
#include "busy_wheel.h"
#include "control_placer.h"
#include "display_pictures.h"
#include "late_display.h"
#include "main_window.h"
#include "missing_values.h"
#include "picture_canvas.h"
#include "test_support.h"
#include "trace_capture.h"
#include "upload_thread.h"
#include "weather_item.h"
#include "weather_texts.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace {

using namespace windowtest;

// The shell's refresh request, counted.
class MainWindowHooks : public AppHooks
{
public:
    // Counts calls to updateOpenWindows, so a test can see that the refresh button reached the
    // shell without any poll being started.
    int refreshRequests = 0;
    void updateOpenWindows() override { ++refreshRequests; }
};

WeatherItem fixtureReading()
{
    WeatherItem r;
    r.Temp_Inside = 71.6f;
    r.Temp_Outside = 50.0f;
    r.Humidity_Inside = 40;
    r.Humidity_Outside = 85;
    r.Wind_Speed = 7;
    r.Wind_Speed_Avg = 5;
    r.Wind_Direction = 225;
    r.Rain_Day = 12;
    r.Rain_Month = 150;
    r.Rain_Year = 2512;
    r.Rain_Rate = 25;
    r.Rain_Storm = 0;
    // A missing storm start leaves lbl_storm_start empty in both unit cases.
    r.Rain_Storm_StartDate = weatherMod::missingDate();
    r.Sunrise = at(2026, 3, 14, 6, 45);
    r.Sunset = at(2026, 3, 14, 18, 20);
    r.TimeStamp = at(2026, 3, 14, 17, 5);
    r.BarometricPressure = 29.92f;
    r.BarometricTrend = 236;
    r.Forecast_Icons = 22;
    r.Forecast_Rule = 2;
    return r;
}

// Tests call this before mainWindow::instance so that the window finds the reading when it opens
// and fills its labels.
void store(const WeatherItem &reading)
{
    weatherMod::storeReading(reading);
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset clears every hook of app(), so the counting hooks must be installed after it.
        resetWindowState();
        app().setHooks(&m_hooks);
    }

    void TearDown() override
    {
        // The refresh mark is cleared first, because a window marked as polling refuses to close
        // (see PollBusyMarkRefusesTheCloseEvenWhileQuitting).
        if (mainWindow *w = mainWindow::existing()) {
            w->refreshing(false);
            w->close();
        }
        // Deleting the closed window leaves mainWindow::existing null for the next test, and
        // closeMessages dismisses warnings left by the export-counter cases.
        flushDeletes();
        closeMessages();
        resetWindowState();
    }

    // A main window must be open. A missing child records a failure naming it, but still returns
    // null.
    template<class T = QWidget>
    T *control(const char *name)
    {
        T *found = mainWindow::existing()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char *name) { return control<QLabel>(name)->text(); }
    // A busy wheel stays in place while idle: it shows as busy while it turns.
    bool shown(const char *name)
    {
        // qobject_cast returns null for anything that is not a wheel, so other controls fall back
        // to their own hidden flag.
        if (auto *wheel = qobject_cast<BusyWheel *>(control(name)))
            return wheel->isTurning();
        return !control(name)->isHidden();
    }
    bool enabled(const char *name) { return control(name)->isEnabled(); }

    MainWindowHooks m_hooks;
};

// The eighteen labels that show reading values. All of them must be empty while no reading is
// stored.
const char *const kValueLabels[] = {
    "lbl_tempInside", "lbl_tempOutside",      "lbl_humidityInside",  "lbl_humidityOutside",
    "lbl_windSpeed",  "lbl_windSpeedAverage", "lbl_windDirection",   "lbl_sunrise",
    "lbl_sunset",     "lbl_updated",          "lbl_barometricTrend", "lbl_barometricPressure",
    "lbl_rain_day",   "lbl_rain_rate",        "lbl_rain_storm",      "lbl_storm_start",
    "lbl_rain_year",  "lbl_rain_month",
};

// Checks each control's rectangle inside the content area and its visibility on a fresh window
// with no reading. It also checks the 12-pixel font on text-bearing controls and plain text on
// labels.
TEST_F(MainWindowTest, EveryControlSitsAtItsDesignPlace)
{
    // shownAtDesign is what shown() reports on a freshly opened window. For the two busy wheels
    // that means they are not turning.
    struct Place
    {
        const char *name;
        int left, top, width, height;
        bool shownAtDesign;
    };
    const Place places[] = {
        {"gbox_outside", 10, 7, 253, 212, true},
        {"StaticText3", 20, 35, 100, 20, true},
        {"lbl_tempOutside", 102, 35, 100, 20, true},
        {"StaticText4", 20, 53, 113, 20, true},
        {"lbl_humidityOutside", 80, 53, 100, 20, true},
        {"StaticText5", 20, 84, 100, 20, true},
        {"lbl_windSpeed", 95, 84, 100, 20, true},
        {"StaticText10", 20, 102, 113, 20, true},
        {"lbl_windSpeedAverage", 136, 102, 100, 20, true},
        {"StaticText11", 20, 120, 100, 20, true},
        {"lbl_windDirection", 113, 120, 100, 20, true},
        {"StaticText13", 20, 152, 75, 20, true},
        {"lbl_rain_rate", 95, 152, 100, 20, true},
        {"StaticText14", 20, 170, 75, 20, true},
        {"lbl_rain_storm", 95, 170, 100, 20, true},
        {"StaticText15", 20, 188, 86, 20, false},
        {"lbl_storm_start", 107, 188, 140, 20, false},
        {"gbox_inside", 10, 231, 253, 77, true},
        {"StaticText1", 20, 256, 100, 20, true},
        {"lbl_tempInside", 102, 256, 100, 20, true},
        {"StaticText2", 20, 274, 100, 20, true},
        {"lbl_humidityInside", 80, 274, 100, 20, true},
        {"gbox_general", 275, 7, 253, 267, true},
        {"StaticText8", 281, 35, 100, 20, true},
        {"lbl_sunrise", 331, 35, 100, 20, true},
        {"StaticText9", 281, 53, 100, 20, true},
        {"lbl_sunset", 327, 53, 100, 20, true},
        {"img_moon", 475, 35, 45, 45, true},
        {"StaticText6", 281, 84, 132, 19, true},
        {"lbl_barometricPressure", 405, 84, 93, 20, true},
        {"lbl_barometricTrend", 405, 101, 100, 20, true},
        {"StaticText7", 281, 128, 75, 20, true},
        {"lbl_rain_day", 352, 128, 118, 20, true},
        {"StaticText16", 281, 146, 100, 20, true},
        {"lbl_rain_month", 382, 146, 118, 20, true},
        {"StaticText18", 281, 164, 100, 20, true},
        {"lbl_rain_year", 371, 164, 118, 20, true},
        {"img_forecast", 328, 188, 87, 45, true},
        {"img_forecast_snow", 427, 188, 45, 45, false},
        {"StaticText12", 281, 245, 100, 20, true},
        {"lbl_updated", 337, 245, 168, 20, true},
        {"btn_export", 275, 286, 69, 20, true},
        {"arrows_export", 350, 290, 16, 16, false},
        {"arrows_Refresh", 424, 290, 16, 16, false},
        {"btn_forceRefresh", 444, 286, 84, 20, true},
    };
    mainWindow *w = mainWindow::instance();
    EXPECT_EQ(w->windowTitle(), "Cirrulon Monitor");
    EXPECT_EQ(w->content()->size(), QSize(540, 323));
    // Equal minimum and maximum sizes keep the window at a fixed size.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    for (const Place &place : places) {
        QWidget *c = control(place.name);
        ASSERT_NE(c, nullptr);
        // The rectangle is mapped into the content widget's coordinates before it is compared with
        // the design numbers.
        EXPECT_EQ(ControlPlacer::windowRect(c, w->content()),
                  QRect(place.left, place.top, place.width, place.height))
            << place.name;
        EXPECT_EQ(shown(place.name), place.shownAtDesign) << place.name;
        // Only labels, buttons and group boxes get the font check. Picture canvases and busy
        // wheels are skipped.
        const bool hasText
            = c->inherits("QLabel") || c->inherits("QAbstractButton") || c->inherits("QGroupBox");
        if (hasText) {
            EXPECT_EQ(c->font().pixelSize(), 12) << place.name;
        }
        if (auto *label = qobject_cast<QLabel *>(c)) {
            // Plain text stops a value string from being read as rich text.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << place.name;
        }
    }
    EXPECT_NE(control<BusyWheel>("arrows_export"), nullptr);
    // The snow canvas keeps its backdrop name even while it is hidden at design.
    EXPECT_EQ(control<PictureCanvas>("img_forecast_snow")->backdropName(), "forecast_snow");
}

// With nothing stored, every value label is empty. Refresh stays disabled while export is enabled,
// both wheels are idle, neither picture is set and the counter is zero. The menu item offers to
// hide the window because it is open.
TEST_F(MainWindowTest, OpensEmptyWithoutAReading)
{
    mainWindow *w = mainWindow::instance();
    EXPECT_TRUE(app().isOpen_mainMonitor());
    EXPECT_EQ(WindowMenu::instance().text("menu_window_showMain"), "Hide Main Monitor");
    for (const char *name : kValueLabels)
        EXPECT_EQ(text(name), "") << name;
    EXPECT_FALSE(enabled("btn_forceRefresh"));
    EXPECT_TRUE(enabled("btn_export"));
    EXPECT_FALSE(shown("arrows_Refresh"));
    EXPECT_FALSE(shown("arrows_export"));
    EXPECT_FALSE(shown("img_forecast_snow"));
    EXPECT_EQ(control<PictureCanvas>("img_forecast")->backdropName(), "");
    EXPECT_EQ(control<PictureCanvas>("img_moon")->backdropName(), "");
    EXPECT_EQ(w->exportingCount(), 0);
}

// metric switches Celsius, millimetres and millibars together through chooseUnits, and kph
// switches wind speed on its own. texts pairs each label name with its expected text.
struct DisplayCase
{
    const char *name;
    bool metric;
    bool kph;
    std::vector<std::pair<const char *, QString>> texts;
};

class MainWindowDisplay : public MainWindowTest, public ::testing::WithParamInterface<DisplayCase>
{
};

// Makes gtest print the case name instead of dumping the struct's bytes.
void PrintTo(const DisplayCase &c, std::ostream *os)
{
    *os << c.name;
}

// Texts worked by hand: 71.6 °F = 22.0 °C, 50 °F = 10.0 °C, 12/100 in = 3.048 mm, 7 mph = 11.3 kph,
// 29.92 inHg x 33.8637526 = 1013.2035 mb (the Single's shortest text); the C locale's short time
// and date.
INSTANTIATE_TEST_SUITE_P(
    Units, MainWindowDisplay,
    ::testing::Values(DisplayCase{"Imperial",
                                  false,
                                  false,
                                  {
                                      {"lbl_tempInside", u"71.6 \u00BAF"_qs},
                                      {"lbl_tempOutside", u"50.0 \u00BAF"_qs},
                                      {"lbl_humidityInside", "40%"},
                                      {"lbl_humidityOutside", "85%"},
                                      {"lbl_rain_day", "0.12 in"},
                                      {"lbl_rain_month", "1.5 in"},
                                      {"lbl_rain_year", "25.12 in"},
                                      {"lbl_rain_rate", "0.25 in/hr"},
                                      {"lbl_rain_storm", "0 in"},
                                      {"lbl_storm_start", ""},
                                      {"lbl_windSpeed", "7 mph"},
                                      {"lbl_windSpeedAverage", "5 mph"},
                                      {"lbl_windDirection", u"225\u00BA"_qs},
                                      {"lbl_sunrise", "06:45:00"},
                                      {"lbl_sunset", "18:20:00"},
                                      {"lbl_updated", "17:05:00 14 Mar 2026"},
                                      {"lbl_barometricPressure", "29.92 in Hg"},
                                      {"lbl_barometricTrend", "Falling Slowly"},
                                  }},
                      DisplayCase{"Metric",
                                  true,
                                  true,
                                  {
                                      {"lbl_tempInside", u"22.0 \u00BAC"_qs},
                                      {"lbl_tempOutside", u"10.0 \u00BAC"_qs},
                                      {"lbl_humidityInside", "40%"},
                                      {"lbl_humidityOutside", "85%"},
                                      {"lbl_rain_day", "3.048 mm"},
                                      {"lbl_rain_month", "38.1 mm"},
                                      {"lbl_rain_year", "638.048 mm"},
                                      {"lbl_rain_rate", "6.35 mm/hr"},
                                      {"lbl_rain_storm", "0 mm"},
                                      {"lbl_storm_start", ""},
                                      {"lbl_windSpeed", "11 kph"},
                                      {"lbl_windSpeedAverage", "8 kph"},
                                      {"lbl_windDirection", u"225\u00BA"_qs},
                                      {"lbl_sunrise", "06:45:00"},
                                      {"lbl_sunset", "18:20:00"},
                                      {"lbl_updated", "17:05:00 14 Mar 2026"},
                                      {"lbl_barometricPressure", "1013.2035 mb"},
                                      {"lbl_barometricTrend", "Falling Slowly"},
                                  }}),
    [](const ::testing::TestParamInfo<DisplayCase> &info) { return std::string(info.param.name); });

// The units are chosen before storing and opening, so the window formats the reading with those
// unit labels as it opens.
TEST_P(MainWindowDisplay, ShowsTheNewestReadingInTheChosenUnits)
{
    chooseUnits(GetParam().metric, GetParam().kph);
    store(fixtureReading());
    mainWindow::instance();
    // The strings are compared as std::string so that a failure prints readable text.
    for (const auto &[name, expected] : GetParam().texts)
        EXPECT_EQ(text(name).toStdString(), expected.toStdString()) << name;
    // The fixture has no storm start, so that label stays hidden in both unit cases.
    EXPECT_FALSE(shown("lbl_storm_start"));

    auto *forecast = control<PictureCanvas>("img_forecast");
    EXPECT_TRUE(shown("img_forecast"));
    // The fixture's forecast value must select the forecast_partial picture and also show the snow
    // picture. The tooltip must match ForecastToString for the same rule and must not be empty.
    EXPECT_EQ(forecast->backdropName(), "forecast_partial");
    EXPECT_EQ(forecast->toolTip(), weatherMod::ForecastToString(2));
    EXPECT_FALSE(forecast->toolTip().isEmpty());
    EXPECT_TRUE(shown("img_forecast_snow"));
    EXPECT_EQ(control("img_forecast_snow")->toolTip(), "Snow possible within next 12 hours.");
    // The expected moon picture comes from the app's current phase, so the test does not depend on
    // the day it runs.
    const MoonPicture moon = moonPictureFor(app().moonPhase());
    EXPECT_EQ(control<PictureCanvas>("img_moon")->backdropName(), moon.name);
    EXPECT_EQ(control("img_moon")->toolTip(), moon.helpTag);
}

// Each changed field holds a value that the window must show as an empty label. The storm now has
// a start date and the forecast value is zero.
TEST_F(MainWindowTest, MissingMeasurementsShowEmptyAndAStormStartShows)
{
    WeatherItem r = fixtureReading();
    r.Temp_Outside = weatherMod::missingTemperature();
    r.Humidity_Outside = 255;
    r.Wind_Speed = 255;
    r.Wind_Direction = 0x7FFF;
    r.Rain_Rate = 0xFFFF;
    r.BarometricPressure = 0.0f;
    r.Sunrise = weatherMod::missingDate();
    r.Rain_Storm_StartDate = at(2026, 3, 13, 22, 10);
    r.Forecast_Icons = 0;
    store(r);
    mainWindow::instance();
    for (const char *name :
         {"lbl_tempOutside", "lbl_humidityOutside", "lbl_windSpeed", "lbl_windDirection",
          "lbl_rain_rate", "lbl_barometricPressure", "lbl_sunrise"})
        EXPECT_EQ(text(name), "") << name;
    EXPECT_EQ(text("lbl_tempInside"), u"71.6 \u00BAF"_qs);
    // The storm start text is filled in even though its label stays hidden.
    EXPECT_EQ(text("lbl_storm_start"), "22:10:00 13 Mar 2026");
    EXPECT_FALSE(shown("lbl_storm_start"));
    // A zero forecast value hides both pictures. The snow picture still keeps its tooltip.
    EXPECT_FALSE(shown("img_forecast"));
    EXPECT_FALSE(shown("img_forecast_snow"));
    EXPECT_EQ(control("img_forecast_snow")->toolTip(), "Snow possible within next 12 hours.");
}

// While the refresh mark is set, both buttons are disabled and the refresh wheel turns.
TEST_F(MainWindowTest, PollBusyMarkRefusesTheCloseEvenWhileQuitting)
{
    mainWindow *w = mainWindow::instance();
    w->refreshing(true);
    EXPECT_TRUE(shown("arrows_Refresh"));
    EXPECT_FALSE(enabled("btn_forceRefresh"));
    EXPECT_FALSE(enabled("btn_export"));

    // Closing is refused both when the app is quitting and when it is not. The window stays
    // registered and the menu still offers to hide it.
    for (bool quitting : {false, true}) {
        app().quitting = quitting;
        EXPECT_FALSE(w->close()) << quitting;
        // The command may report that it was handled. The check fails only if it was handled and
        // the window is also gone.
        EXPECT_FALSE(w->handleMenuCommand("FileClose") && !mainWindow::existing()) << quitting;
        EXPECT_EQ(mainWindow::existing(), w);
        EXPECT_TRUE(app().isOpen_mainMonitor());
        EXPECT_EQ(WindowMenu::instance().text("menu_window_showMain"), "Hide Main Monitor");
    }

    // Clearing the mark stops the wheel and re-enables both buttons. The close is then accepted,
    // the window is released and the menu item switches back to Show.
    w->refreshing(false);
    EXPECT_FALSE(shown("arrows_Refresh"));
    EXPECT_TRUE(enabled("btn_forceRefresh"));
    EXPECT_TRUE(enabled("btn_export"));
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(app().isOpen_mainMonitor());
    EXPECT_EQ(WindowMenu::instance().text("menu_window_showMain"), "Show Main Monitor");
    EXPECT_EQ(mainWindow::existing(), nullptr);
}

// ButtonEnabler sets only the buttons' enabled state. Both wheels keep turning and the export
// counter stays at 1.
TEST_F(MainWindowTest, ButtonEnablerSetsBothButtonsAndLeavesTheWheels)
{
    mainWindow *w = mainWindow::instance();
    w->refreshing(true);
    w->exporting(true);
    w->ButtonEnabler(true);
    EXPECT_TRUE(enabled("btn_export"));
    EXPECT_TRUE(enabled("btn_forceRefresh"));
    EXPECT_TRUE(shown("arrows_Refresh"));
    EXPECT_TRUE(shown("arrows_export"));
    w->ButtonEnabler(false);
    EXPECT_FALSE(enabled("btn_export"));
    EXPECT_FALSE(enabled("btn_forceRefresh"));
    EXPECT_EQ(w->exportingCount(), 1);
}

// Three starts followed by three ends. The export wheel turns while the count is above zero, and
// the export button is disabled until the count is back at zero. No warning appears at any step.
TEST_F(MainWindowTest, UploadCountDrivesTheExportWheel)
{
    mainWindow *w = mainWindow::instance();
    struct Step
    {
        bool started;
        int count;
        bool wheel;
        bool exportEnabled;
    };
    const Step steps[] = {
        {true, 1, true, false},  {true, 2, true, false},  {true, 3, true, false},
        {false, 2, true, false}, {false, 1, true, false}, {false, 0, false, true},
    };
    for (const Step &step : steps) {
        w->exporting(step.started);
        EXPECT_EQ(w->exportingCount(), step.count);
        EXPECT_EQ(shown("arrows_export"), step.wheel) << step.count;
        EXPECT_EQ(enabled("btn_export"), step.exportEnabled) << step.count;
    }
    EXPECT_TRUE(openMessages().isEmpty());
}

// Ending an export at zero drops the count to -1 and posts a warning. The wheel stays stopped and
// the export button stays enabled.
TEST_F(MainWindowTest, CountBelowZeroWarnsAndKeepsItsState)
{
    mainWindow *w = mainWindow::instance();
    w->exporting(false);
    EXPECT_EQ(w->exportingCount(), -1);
    EXPECT_EQ(openMessages(), QStringList{"Exporting counter went below zero"});
    EXPECT_FALSE(shown("arrows_export"));
    EXPECT_TRUE(enabled("btn_export"));
    closeMessages();

    // Going to -2, then starting back to -1, posts one warning for each step, so two boxes are
    // open. The first warning was closed before this.
    w->exporting(false);
    EXPECT_EQ(w->exportingCount(), -2);
    w->exporting(true);
    EXPECT_EQ(w->exportingCount(), -1);
    EXPECT_EQ(openMessages().size(), 2);
    closeMessages();

    // Reaching zero again needs no warning and leaves the wheel stopped with export enabled.
    w->exporting(true);
    EXPECT_EQ(w->exportingCount(), 0);
    EXPECT_FALSE(shown("arrows_export"));
    EXPECT_TRUE(enabled("btn_export"));
    EXPECT_TRUE(openMessages().isEmpty());
}

// Ending a poll re-enables the export button even while an upload is still counted. The export
// wheel keeps turning.
TEST_F(MainWindowTest, PollEndEnablesExportWhileUploadsRun)
{
    mainWindow *w = mainWindow::instance();
    w->exporting(true);
    w->refreshing(true);
    w->refreshing(false);
    EXPECT_TRUE(enabled("btn_export"));
    EXPECT_TRUE(shown("arrows_export"));
}

// With no reading stored, refresh is disabled when the window opens, so it is enabled first. A
// single click must reach the hook once and write the trace line.
TEST_F(MainWindowTest, RefreshButtonAsksForARefresh)
{
    mainWindow::instance()->ButtonEnabler(true);
    QStringList trace;
    testsupport::captureTrace([&trace](const QString &line) { trace << line; });
    control<QPushButton>("btn_forceRefresh")->click();
    // The trace sink is removed before the local list it appends to goes out of scope.
    testsupport::captureTrace(nullptr);
    EXPECT_EQ(m_hooks.refreshRequests, 1);
    EXPECT_TRUE(trace.contains("Main Window: Force Refresh"));
}

// An upload that parks in its work until the test lets it end.
class HeldUpload : public exportWeather::UploadThread
{
public:
    // Holds its work in waitTicks(1) until the test sets release, with no drawing pause, so the
    // test decides when each upload ends.
    HeldUpload() : UploadThread(Service{}) { }
    bool release = false;

protected:
    void serviceWork(const WeatherItem &, const Date &) override
    {
        while (!release)
            waitTicks(1);
    }
    int drawPauseSeconds() override { return 0; }
};

// An upload marks only the window that was open when it started. When it ends, it must not lower
// the count of a window opened later.
TEST_F(MainWindowTest, AnUploadClearsOnlyTheMarkOfTheWindowItMarked)
{
    store(fixtureReading());
    mainWindow *first = mainWindow::instance();
    HeldUpload early;
    early.Run();
    // The mark arrives from the upload thread, so the test waits for it instead of checking at
    // once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->exportingCount() == 1; }));
    EXPECT_TRUE(first->close());
    flushDeletes();

    mainWindow *second = mainWindow::instance();
    // The new window starts at zero even though the early upload is still running.
    EXPECT_EQ(second->exportingCount(), 0);
    HeldUpload late;
    late.Run();
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->exportingCount() == 1; }));

    // When the early upload ends, the second window still counts 1 and its wheel still turns.
    early.release = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return early.State() == Thread::NotRunning; }));
    EXPECT_EQ(second->exportingCount(), 1);
    EXPECT_TRUE(shown("arrows_export"));

    // Only the late upload's end brings the second window to zero, and no below-zero warning
    // appears.
    late.release = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return late.State() == Thread::NotRunning; }));
    EXPECT_EQ(second->exportingCount(), 0);
    EXPECT_FALSE(shown("arrows_export"));
    EXPECT_TRUE(openMessages().isEmpty());
}

// A display update in a fiber that waits for the store's lock while the window closes.
TEST_F(MainWindowTest, DisplayUpdateSurvivesTheWindowClosingWhileItWaits)
{
    // The store's lock is taken first, so the late display blocks as its single waiter.
    store(fixtureReading());
    mainWindow *w = mainWindow::instance();
    ASSERT_TRUE(weatherMod::arrayInUse().TrySignal());
    LateDisplay<mainWindow> display;
    display.Run();
    ASSERT_TRUE(testsupport::waitUntil([] { return weatherMod::arrayInUse().waiting() == 1; }));
    // The window closes and is deleted while the display still waits. Releasing the lock then lets
    // the display finish against no window.
    EXPECT_TRUE(w->close());
    flushDeletes();
    weatherMod::arrayInUse().Release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return display.done; }));
    // Finishing the update must not open a new window.
    EXPECT_EQ(mainWindow::existing(), nullptr);
}

} // namespace
