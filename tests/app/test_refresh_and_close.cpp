// The refresh orchestration, the button enabler and the close steps, with recording stand-in
// windows, a log file in a scratch folder and no console attached.

#include "app.h"
#include "application.h"
#include "button_enabler_timer.h"
#include "export_weather.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "process_state.h"
#include "shell_hooks.h"
#include "test_support.h"
#include "thread.h"
#include "timer.h"
#include "trace_capture.h"
#include "upload_services.h"
#include "weather_mod.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class RecordingHooks : public ShellHooks
{
public:
    QStringList calls;
};

// A stand-in for the open main monitor, highs-and-lows or light window, writing down what its
// buttons are told.
class ButtonWindow : public WindowObserver
{
public:
    ButtonWindow(WindowKind kind, const char *name, QStringList &calls)
        : m_kind(kind), m_name(name), m_calls(calls)
    { }
    ~ButtonWindow() override { app().windows().markClosed(m_kind, this); }
    void open() { app().windows().markOpen(m_kind, this); }

    void consoleFound(bool found) override { record(found); }
    // Only the light window reacts to polls starting, and inversely: its buttons go off while the
    // polls start and on afterwards.
    void pollsStarting(bool starting) override
    {
        if (m_kind == WindowKind::LightControl)
            record(!starting);
    }

private:
    void record(bool on)
    {
        m_calls << QString::fromLatin1(m_name) + QStringLiteral(".ButtonEnabler")
                + (on ? QStringLiteral(" true") : QStringLiteral(" false"));
        // What the refresh has done to the enabler by the time it reaches the lamp buttons.
        if (m_kind == WindowKind::LightControl) {
            // Records the enabler's state at the moment the lamp buttons are switched, showing
            // what the refresh has done to it mid-sequence.
            const Timer *enabler = app().timer_ButtonEnabler;
            m_calls << (enabler->Enabled() ? QStringLiteral("enabler on")
                                           : QStringLiteral("enabler off"));
        }
    }

    WindowKind m_kind;
    const char *m_name;
    QStringList &m_calls;
};

// Exposes the protected tick handler so a test can fire one tick directly.
class EnablerTick : public ButtonEnablerTimer
{
public:
    using ButtonEnablerTimer::Event_Action;
};

class ShellTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        // A port that cannot exist, so no console is ever found and haveSerialPort stays false.
        qputenv("CIRRULON_SERIAL_PORTS", "/nonexistent/ttyNONE");
        testsupport::resetProcessState();
        testsupport::captureTrace([this](const QString &line) { traces << line; });
        setTickScale(50);
        shell = std::make_unique<Application>();
        QObject::connect(shell.get(), &Application::quitFinished, [this] { ++quitsFinished; });
        shell->Event_Open();
        // Waiting for the start-up port test to end keeps its work from mixing into what the tests
        // record.
        ASSERT_TRUE(testsupport::waitUntil(
            [this] { return traces.contains(QStringLiteral("Quick Port test: Thread Ending")); }));
        // Hooks are attached only after start-up, so hooks.calls starts empty.
        app().setHooks(&hooks);
    }

    void TearDown() override
    {
        shell.reset();
        testsupport::resetProcessState();
        qunsetenv("CIRRULON_SERIAL_PORTS");
    }

    static bool pollsIdle()
    {
        return weatherMod::myGetWeatherThread->State() == Thread::NotRunning
            && weatherMod::myGetHighLowThread->State() == Thread::NotRunning;
    }

    QTemporaryDir m_config;
    QStringList traces;
    RecordingHooks hooks;
    ButtonWindow mainMonitor{WindowKind::mainMonitor, "mainWindow", hooks.calls};
    ButtonWindow highLows{WindowKind::HighLows, "highlowWindow", hooks.calls};
    ButtonWindow light{WindowKind::LightControl, "lightWindow", hooks.calls};
    std::unique_ptr<Application> shell;
    int quitsFinished = 0;
};

TEST_F(ShellTest, RefreshHoldsOffTheEnablerAndLampButtonsWhileItStartsThePolls)
{
    light.open();
    app().updateOpenWindows();
    // Both lamp switches happen while the enabler is off; it is only switched back on after the
    // buttons are re-enabled, as the next check shows.
    EXPECT_EQ(hooks.calls,
              QStringList({"lightWindow.ButtonEnabler false", "enabler off",
                           "lightWindow.ButtonEnabler true", "enabler off"}));
    EXPECT_TRUE(app().timer_ButtonEnabler->Enabled());
    // Without a console the polls still start, and leave the line alone.
    EXPECT_NE(weatherMod::myGetWeatherThread->State(), Thread::NotRunning);
    EXPECT_NE(weatherMod::myGetHighLowThread->State(), Thread::NotRunning);

    // A request while both polls run starts nothing new but still switches the buttons.
    hooks.calls.clear();
    app().updateOpenWindows();
    // Off then on again for the light window, each followed by the enabler state, makes 4 entries.
    EXPECT_EQ(hooks.calls.size(), 4);
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    // One refresh trace over two requests shows the second started no new poll.
    EXPECT_EQ(traces.count(QStringLiteral("weatherMod: refreshWeather")), 1);
}

TEST_F(ShellTest, RefreshWithTheLightWindowClosedTouchesNoWindow)
{
    app().updateOpenWindows();
    // With no window open nothing is switched, yet the enabler still ends enabled.
    EXPECT_TRUE(hooks.calls.isEmpty());
    EXPECT_TRUE(app().timer_ButtonEnabler->Enabled());
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
}

TEST_F(ShellTest, ButtonEnablerFollowsTheConsoleOnTheOpenWindows)
{
    EnablerTick tick;
    tick.Event_Action();
    EXPECT_TRUE(hooks.calls.isEmpty());

    mainMonitor.open();
    light.open();
    app().haveSerialPort = false;
    tick.Event_Action();
    // Only the leading entries are checked; the order is main monitor, highs and lows, then light,
    // and closed windows are skipped.
    EXPECT_EQ(hooks.calls.mid(0, 2),
              QStringList({"mainWindow.ButtonEnabler false", "lightWindow.ButtonEnabler false"}));

    hooks.calls.clear();
    highLows.open();
    app().haveSerialPort = true;
    tick.Event_Action();
    EXPECT_EQ(hooks.calls.mid(0, 3),
              QStringList({"mainWindow.ButtonEnabler true", "highlowWindow.ButtonEnabler true",
                           "lightWindow.ButtonEnabler true"}));
    // Put back so later code sees no console, as SetUp left it.
    app().haveSerialPort = false;
}

// The close steps: the preferences are saved at every quit, and the pending readings go to the log
// only when the log counts readings and one is waiting.
TEST_F(ShellTest, CloseStepsSaveThenWriteThePendingLog)
{
    const struct
    {
        int count;
        bool reading;
        bool exported;
    } cases[] = {{0, true, false}, {50, false, false}, {50, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " reading " << c.reading);
        // Each case ends by resetting the shell, so later cases build and open a fresh one; the
        // first uses the one from SetUp.
        if (!shell) {
            shell = std::make_unique<Application>();
            QObject::connect(shell.get(), &Application::quitFinished, [this] { ++quitsFinished; });
            shell->Event_Open();
            app().setHooks(&hooks);
        }
        // Removing the preferences file first means its existence afterwards proves this quit
        // saved it.
        QFile::remove(Application::preferencesFilePath());
        QTemporaryDir logDir;
        ASSERT_TRUE(logDir.isValid());
        app().settings.logfileEnabled = true;
        app().settings.logfileFormat = QStringLiteral("CSV");
        app().settings.logfileName = logDir.filePath(QStringLiteral("weather.csv"));
        app().settings.logfileCount = c.count;
        weatherMod::resetWeatherStores();
        if (c.reading)
            weatherMod::storeReading(WeatherItem());
        quitsFinished = 0;
        shell->quit();
        // quitFinished is counted from zero, so exactly one finish is awaited per quit.
        ASSERT_TRUE(testsupport::waitUntil([this] { return quitsFinished == 1; }));
        EXPECT_TRUE(QFile::exists(Application::preferencesFilePath()));
        EXPECT_EQ(QFile::exists(app().settings.logfileName), c.exported);
        shell.reset();
    }
}

} // namespace
