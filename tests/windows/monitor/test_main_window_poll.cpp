/*
 * Runs the main monitor against the real poll thread, which talks over a pseudo-terminal to a
 * console simulator. SetUp resets state, scales the tick clock, starts the simulator and gives the
 * app a serial port on the simulator's slave side before starting the weather threads. The hooks
 * turn the refresh button's request into a real refreshJustWeather poll. A WindowSpy, placed in
 * front of the open window, records the refresh wheel and both buttons after the window has
 * handled each announcement.
 */
#include "busy_wheel.h"
#include "console_simulator.h"
#include "control_placer.h"
#include "get_weather_packet_thread.h"
#include "main_window.h"
#include "serial_port.h"
#include "test_support.h"
#include "thread.h"
#include "value_recipes.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace {

using namespace windowtest;

// The shell's refresh request starts the poll.
class PollHooks : public AppHooks
{
public:
    void updateOpenWindows() override { weatherMod::refreshJustWeather(); }
};

// The main monitor with the real poll thread and the console simulator on a pty.
class MainWindowPollTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetWindowState();
        // The hooks are set after resetWindowState, because the reset clears them.
        setTickScale(10);
        ASSERT_TRUE(m_sim.start()) << m_sim.errorString().toStdString();
        App &a = app();
        a.masterPort = std::make_unique<SerialPort>();
        a.masterPort->setPortName(m_sim.slavePath());
        a.masterPort->setBaudRate(19200);
        a.haveSerialPort = true;
        a.setHooks(&m_hooks);
        weatherMod::setupWeatherThreads();
    }

    void TearDown() override
    {
        // The refresh mark is cleared first, because a marked window refuses to close.
        if (mainWindow *w = mainWindow::existing()) {
            w->refreshing(false);
            w->close();
        }
        flushDeletes();
        resetWindowState();
        // The simulator stops last, after the window and the shared state are gone.
        m_sim.stop();
    }

    ConsoleSimulator m_sim;
    // The open monitor's state right after each piece of news it hears.
    void attachSpy() { m_spy.attach(WindowKind::mainMonitor); }
    QStringList calls;
    PollHooks m_hooks;
    // Runs after the window has handled each announcement, so it records the state the window has
    // just settled into. It does nothing if no window is open.
    WindowSpy m_spy{[this](const QString &event, bool) {
        mainWindow *w = mainWindow::existing();
        if (!w)
            return;
        const bool wheel = w->findChild<BusyWheel *>("arrows_Refresh")->isTurning();
        const bool refresh = w->findChild<QWidget *>("btn_forceRefresh")->isEnabled();
        const bool upload = w->findChild<QWidget *>("btn_export")->isEnabled();
        calls << QStringLiteral("%1: wheel %2 refresh %3 export %4")
                     .arg(event)
                     .arg(wheel)
                     .arg(refresh)
                     .arg(upload);
    }};
};

TEST_F(MainWindowPollTest, RefreshButtonRunsAPollThatMarksTheWindowAndShowsTheReading)
{
    mainWindow *w = mainWindow::instance();
    attachSpy();
    w->ButtonEnabler(true);
    w->findChild<QPushButton *>("btn_forceRefresh")->click();
    // Waits, with the longer limit, until the poll thread has stopped and a reading is stored.
    ASSERT_TRUE(testsupport::waitUntil(
        [] {
            return weatherMod::myGetWeatherThread->State() == Thread::NotRunning
                && weatherMod::newestReading();
        },
        20000));

    // There must be exactly two announcements. Poll busy turns the wheel and disables both
    // buttons, then the stored reading stops the wheel and enables both buttons again.
    EXPECT_EQ(calls,
              QStringList({"readingPollBusy: wheel 1 refresh 0 export 0",
                           "readingStored: wheel 0 refresh 1 export 1"}));
    const std::optional<WeatherItem> newest = weatherMod::copyNewestWeather();
    ASSERT_TRUE(newest);
    // The expected texts are built with the same recipes and the app's units, so simulator values
    // are not written into the test.
    const DisplayUnits units = DisplayUnits::fromApp();
    EXPECT_EQ(w->findChild<QLabel *>("lbl_tempOutside")->text(),
              recipes::temperature(newest->Temp_Outside, units));
    EXPECT_EQ(w->findChild<QLabel *>("lbl_updated")->text(), recipes::timeStamp(newest->TimeStamp));
    // The non-empty check stops two empty strings from passing the comparison above.
    EXPECT_FALSE(w->findChild<QLabel *>("lbl_updated")->text().isEmpty());
    EXPECT_TRUE(w->close());
}

TEST_F(MainWindowPollTest, CloseIsRefusedWhileThePollRunsAndAcceptedAfterIt)
{
    mainWindow *w = mainWindow::instance();
    attachSpy();
    weatherMod::refreshJustWeather();
    // The first announcement shows that the poll is running, so the close is tried during it. It
    // is refused even though the app is quitting.
    ASSERT_TRUE(testsupport::waitUntil([this] { return !calls.isEmpty(); }));
    app().quitting = true;
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(app().isOpen_mainMonitor());
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return weatherMod::myGetWeatherThread->State() == Thread::NotRunning; }, 20000));
    // Once the poll thread has stopped, the same close is accepted.
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(app().isOpen_mainMonitor());
    app().quitting = false;
}

} // namespace
