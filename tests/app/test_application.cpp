// The application shell against the console simulator on a pty: start-up from a preferences file,
// the first poll after the port test, the refresh timer, the lamp entry, the port switch and quit.

#include "app.h"
#include "application.h"
#include "console_simulator.h"
#include "export_weather.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "light_control_thread.h"
#include "log_fields.h"
#include "log_writer.h"
#include "main_window.h"
#include "menu_bar.h"
#include "plist.h"
#include "process_state.h"
#include "serial_port.h"
#include "shell_hooks.h"
#include "test_support.h"
#include "thread.h"
#include "timer.h"
#include "trace_capture.h"
#include "upload_services.h"
#include "weather_mod.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QByteArray preferences(const QString &entries)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                             "<dict>\n")
        + entries.toUtf8() + QByteArrayLiteral("\n</dict>\n</plist>\n");
}

class ApplicationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        qputenv("CIRRULON_SERIAL_PORTS", sim.slavePath().toUtf8());
        testsupport::resetProcessState();
        testsupport::captureTrace([this](const QString &line) { traces << line; });
        setTickScale(20);
    }

    void TearDown() override
    {
        shell.reset();
        EXPECT_EQ(app().portInUse.available(), 1);
        EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
        EXPECT_EQ(weatherMod::historyArrayInUse().available(), 1);
        testsupport::resetProcessState();
        qunsetenv("CIRRULON_SERIAL_PORTS");
    }

    void writePreferences(const QString &entries)
    {
        QFile file(Application::preferencesFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(preferences(entries));
    }

    void start()
    {
        shell = std::make_unique<Application>();
        QObject::connect(shell.get(), &Application::quitFinished, [this] { ++quitsFinished; });
        shell->Event_Open();
    }

    bool waitForConsole(int timeoutMs = 20000)
    {
        return testsupport::waitUntil([] { return app().haveSerialPort; }, timeoutMs);
    }

    bool portTestEnded(int timeoutMs = 20000)
    {
        return testsupport::waitUntil(
            [this] { return traces.contains(QStringLiteral("Quick Port test: Thread Ending")); },
            timeoutMs);
    }

    static bool pollsIdle()
    {
        return weatherMod::myGetWeatherThread->State() == Thread::NotRunning
            && weatherMod::myGetHighLowThread->State() == Thread::NotRunning
            && weatherMod::myLightControl->State() == Thread::NotRunning;
    }

    QTemporaryDir m_config;
    ConsoleSimulator sim;
    QStringList traces;
    std::unique_ptr<Application> shell;
    int quitsFinished = 0;
};

TEST_F(ApplicationTest, FreshStartSetsUpTheRunTimeObjects)
{
    start();
    App &a = app();
    ASSERT_NE(a.myPrefs, nullptr);
    ASSERT_NE(a.timer_Refresh, nullptr);
    EXPECT_EQ(a.timer_ButtonEnabler->Period(), 60000);
    EXPECT_EQ(a.timer_ButtonEnabler->Mode(), Timer::ModeMultiple);
    EXPECT_TRUE(a.timer_ButtonEnabler->Enabled());
    EXPECT_EQ(a.timer_Refresh->Period(), 60000);
    EXPECT_TRUE(a.timer_Refresh->Enabled());
    EXPECT_EQ(a.timer_SettingsChangedRefresh->Period(), 1000);
    EXPECT_EQ(a.timer_SettingsChangedRefresh->Mode(), Timer::ModeSingle);
    EXPECT_FALSE(a.timer_SettingsChangedRefresh->Enabled());
    EXPECT_EQ(a.timer_WebServicesRefresh->Period(), 300000);
    EXPECT_TRUE(a.timer_WebServicesRefresh->Enabled());
    EXPECT_EQ(a.masterPort->portName(), sim.slavePath());
    EXPECT_EQ(a.masterPort->baudRate(), 19200);
    EXPECT_EQ(a.location.latitude, QStringLiteral("0000.00N"));
    EXPECT_EQ(a.location.longitude, QStringLiteral("00000.00W"));
    EXPECT_EQ(a.units.pressure, QStringLiteral("in Hg"));
    EXPECT_FALSE(a.isOpen_mainMonitor() || a.isOpen_Splash() || a.isOpen_HighLows());
    EXPECT_FALSE(a.haveSerialPort);
    ASSERT_TRUE(waitForConsole());
}

TEST_F(ApplicationTest, NoAutomaticUpdatesKeepsThePeriodWithTheTimerOff)
{
    writePreferences(QStringLiteral("<key>RefreshRate</key><integer>900000</integer>"
                                    "<key>AutomaticUpdates</key><false/>"
                                    "<key>Units</key><dict><key>Celsius</key><true/></dict>"));
    start();
    EXPECT_EQ(app().timer_Refresh->Period(), 900000);
    EXPECT_FALSE(app().timer_Refresh->Enabled());
    EXPECT_EQ(app().units.temp,
              QString::fromUtf8("\xC2\xBA"
                                "C"));
    ASSERT_TRUE(portTestEnded());
}

TEST_F(ApplicationTest, PortTestFindsTheConsoleAndTheFirstRefreshStoresAReading)
{
    start();
    ASSERT_TRUE(waitForConsole());
    ASSERT_TRUE(testsupport::waitUntil([] { return weatherMod::historyCount() >= 1; }));
    ASSERT_TRUE(testsupport::waitUntil([] { return weatherMod::WeatherHighLows != nullptr; }));
    EXPECT_TRUE(sim.received().contains("LOOP 1\r"));
    EXPECT_TRUE(sim.received().contains("HILOWS\r"));
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
}

// A stored code of the port's table that the settings list does not offer is still its rate: the
// line runs at 28800 and the console at that rate answers.
TEST_F(ApplicationTest, AStoredCodeFor28800Sets28800)
{
    writePreferences(
        QStringLiteral("<key>Connection</key><dict><key>Baud</key><integer>11</integer></dict>"));
    sim.setConsoleRate(28800);
    testsupport::WarningLines warnings({"cirrulon.serial", "cirrulon.console"});
    start();
    EXPECT_EQ(app().masterPort->baudRate(), 28800);
    ASSERT_TRUE(waitForConsole());
    EXPECT_EQ(sim.lineRate(), 28800);
    ASSERT_TRUE(testsupport::waitUntil([] { return weatherMod::historyCount() >= 1; }));
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    EXPECT_TRUE(warnings.lines.isEmpty()) << warnings.lines.join(u'\n').toStdString();
}

// Polls back to back on a short period with a fast tick clock: every poll that ran stored its
// reading, and the locks end free with nobody left waiting for the line. The long run that also
// watches the log and the memory is the program's own soak, many_polls.py.
TEST_F(ApplicationTest, BackToBackPollsStoreEachReadingAndFreeTheLocks)
{
    setTickScale(100);
    writePreferences(QStringLiteral(
        "<key>RefreshRate</key><integer>15000</integer>"
        "<key>Connection</key><dict><key>Baud</key><integer>115200</integer></dict>"));
    start();
    ASSERT_TRUE(waitForConsole());
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    const std::int64_t base = weatherMod::historyCount();
    int polls = 0;
    QObject::connect(weatherMod::myGetWeatherThread.get(), &Thread::finished, [&] { ++polls; });

    ASSERT_TRUE(testsupport::waitUntil([&] { return polls >= 5; }, 60000));
    app().timer_Refresh->setEnabled(false);
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    EXPECT_EQ(weatherMod::historyCount() - base, polls);
    EXPECT_EQ(static_cast<int>(weatherMod::unloggedCount()), weatherMod::historyCount());
    EXPECT_EQ(app().portInUse.available(), 1);
    EXPECT_EQ(app().portInUse.waiting(), 0);
    EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
    EXPECT_EQ(weatherMod::historyArrayInUse().available(), 1);
}

// The lamp commands of the menu return at once and wait for the line in their own fiber: two in a
// row wait behind the poll that holds the line, the one made last reaches the wire, and the event
// loop runs on.
TEST_F(ApplicationTest, LampMenuCommandsQueueBehindAPoll)
{
    writePreferences(QStringLiteral("<key>AutomaticUpdates</key><false/>"));
    start();
    ASSERT_TRUE(waitForConsole());
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    sim.clearReceived();

    int turns = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++turns; });
    heartbeat.start();

    weatherMod::GetHighLows();
    ASSERT_TRUE(testsupport::waitUntil([] { return app().portInUse.available() == 0; }));
    EXPECT_FALSE(MenuBar1::instance()._menu_control_light_on_Action());
    EXPECT_FALSE(MenuBar1::instance()._menu_control_light_off_Action());
    EXPECT_FALSE(sim.received().contains("LAMPS"));
    const int turnsBefore = turns;
    ASSERT_TRUE(testsupport::waitUntil([this] { return sim.received().contains("LAMPS 0\r"); }));
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    EXPECT_GT(turns, turnsBefore);

    // Both requests waited behind the poll and collapsed into the one made last.
    const QByteArray wire = sim.received();
    const qsizetype hilows = wire.indexOf("HILOWS\r");
    const qsizetype off = wire.indexOf("LAMPS 0\r");
    ASSERT_GE(hilows, 0);
    EXPECT_LT(hilows, off);
    EXPECT_FALSE(wire.contains("LAMPS 1"));
    EXPECT_EQ(wire.mid(off - 1, 9), QByteArray("\rLAMPS 0\r"));
    EXPECT_EQ(sim.lampState(), 0);
}

TEST_F(ApplicationTest, LampMenuCommandWithoutAConsoleWritesNothing)
{
    sim.setFault(ConsoleSimulator::Fault::NoAnswer);
    start();
    ASSERT_TRUE(portTestEnded());
    ASSERT_FALSE(app().haveSerialPort);
    sim.clearReceived();
    MenuBar1::instance()._menu_control_light_on_Action();
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    EXPECT_TRUE(sim.received().isEmpty()) << sim.received().toHex().toStdString();
}

TEST_F(ApplicationTest, ReceiveNewPortSwitchesThenOpens)
{
    // The first listed port does not exist, so the port test finds nothing.
    qputenv("CIRRULON_SERIAL_PORTS", "/nonexistent/ttyNONE:" + sim.slavePath().toUtf8());
    start();
    ASSERT_TRUE(portTestEnded());
    EXPECT_FALSE(app().haveSerialPort);

    app().receiveNewPort(sim.slavePath(), 10);
    ASSERT_TRUE(testsupport::waitUntil([] { return !app().isSwitchingPort(); }));
    EXPECT_TRUE(app().haveSerialPort);
    EXPECT_EQ(app().masterPort->portName(), sim.slavePath());
    EXPECT_EQ(app().masterPort->baudRate(), 19200);
    EXPECT_TRUE(app().masterPort->isOpen());
    EXPECT_TRUE(traces.contains(QStringLiteral("receiveNewPort: serial port opened")));

    // A port whose open fails is still taken, as the settings test has just proved it.
    traces.clear();
    app().receiveNewPort(QStringLiteral("/nonexistent/ttyGONE"), 8);
    ASSERT_TRUE(testsupport::waitUntil([] { return !app().isSwitchingPort(); }));
    EXPECT_TRUE(app().haveSerialPort);
    EXPECT_EQ(app().masterPort->portName(), QStringLiteral("/nonexistent/ttyGONE"));
    EXPECT_EQ(app().masterPort->baudRate(), 9600);
    EXPECT_FALSE(
        traces.filter(QStringLiteral("receiveNewPort: serial port could not be opened")).isEmpty());
    EXPECT_EQ(app().portInUse.available(), 1);
}

TEST_F(ApplicationTest, QuitWhileAPollRunsEndsInTimeAndSaves)
{
    start();
    ASSERT_TRUE(waitForConsole());
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    weatherMod::getWeather();
    ASSERT_TRUE(testsupport::waitUntil([] { return app().portInUse.available() == 0; }));

    shell->quit();
    EXPECT_TRUE(app().quitting);
    ASSERT_TRUE(testsupport::waitUntil([this] { return quitsFinished == 1; },
                                       Application::kQuitBoundMs + 1000));
    // Nothing starts a poll any more.
    app().updateOpenWindows();
    weatherMod::getWeather();
    EXPECT_FALSE(app().timer_Refresh->Enabled());

    plist saved(Application::preferencesFilePath());
    EXPECT_FALSE(saved.error);
    EXPECT_TRUE(saved.root->Exists(QStringLiteral("RefreshRate")));
    shell->quit();
    EXPECT_EQ(quitsFinished, 1);
}

// The polls reach the open main monitor through the shell's hooks; a closed one is not recreated.
TEST_F(ApplicationTest, PollsRefreshTheOpenMainMonitor)
{
    writePreferences(QStringLiteral("<key>AutomaticUpdates</key><false/>"));
    start();
    ASSERT_TRUE(waitForConsole());
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    QPointer<mainWindow> window = mainWindow::instance();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app().isOpen_mainMonitor());
    auto *temperature = window->findChild<QLabel *>(QStringLiteral("lbl_tempOutside"));
    ASSERT_NE(temperature, nullptr);
    temperature->clear();

    app().updateOpenWindows();
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    EXPECT_TRUE(temperature->text().endsWith(app().units.temp))
        << temperature->text().toStdString();

    EXPECT_TRUE(window->close());
    EXPECT_FALSE(app().isOpen_mainMonitor());
    app().updateOpenWindows();
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    EXPECT_EQ(mainWindow::existing(), nullptr);
}

// The last log write at quit comes after the poll that was under way has stored its reading.
TEST_F(ApplicationTest, QuitWritesTheLogAfterThePollUnderWay)
{
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    start();
    ASSERT_TRUE(waitForConsole());
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    // A count the polls do not reach: only the quit writes the log.
    app().settings.logfileEnabled = true;
    app().settings.logfileFormat = QStringLiteral("CSV");
    app().settings.csvHeader = false;
    app().settings.logfileName = logDir.filePath(QStringLiteral("weather.csv"));
    app().settings.logfileCount = 1000;
    const std::int64_t before = weatherMod::historyCount();
    weatherMod::getWeather();
    ASSERT_TRUE(testsupport::waitUntil([] { return app().portInUse.available() == 0; }));

    shell->quit();
    ASSERT_TRUE(testsupport::waitUntil([this] { return quitsFinished == 1; },
                                       Application::kQuitBoundMs + 1000));
    ASSERT_EQ(weatherMod::historyCount(), before + 1);
    // The log ends with the reading that the poll under way stored.
    const std::optional<WeatherItem> newest = weatherMod::copyNewestWeather();
    ASSERT_TRUE(newest.has_value());
    QFile log(app().settings.logfileName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.endsWith(exportWeather::logLine(
        testsupport::logFields(*newest, FittedSensors::fromApp()), QLatin1Char(','))))
        << text.right(300).toStdString();
    shell.reset();
}

// A window that refuses to close holds the quit; the quit is carried out once it lets go.
TEST_F(ApplicationTest, AWindowThatRefusesHoldsTheQuitUntilItsPollEnds)
{
    struct BusyWindow : QWidget
    {
        bool busy = true;
        void closeEvent(QCloseEvent *event) override
        {
            if (busy)
                event->ignore();
            else
                event->accept();
        }
    };
    start();
    ASSERT_TRUE(waitForConsole());
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    auto window = std::make_unique<BusyWindow>();
    window->show();

    weatherMod::getWeather();
    shell->quit();
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    EXPECT_EQ(quitsFinished, 0);
    EXPECT_TRUE(window->isVisible());

    window->busy = false;
    ASSERT_TRUE(testsupport::waitUntil([this] { return quitsFinished == 1; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFile::exists(Application::preferencesFilePath()));
}

// Causes that make the start-up test miss a console that is there, each set before start and
// cleared later.
struct MissedConsole
{
    const char *name;
    // What the one line on stderr names as the cause.
    const char *told;
};

void PrintTo(const MissedConsole &cause, std::ostream *os)
{
    *os << cause.name;
}

class MissedAtStart : public ApplicationTest, public testing::WithParamInterface<MissedConsole>
{
protected:
    void setCause()
    {
        const std::string name = GetParam().name;
        if (name == "noise") {
            // Denser than any reply wait, so no try can pass while it lasts.
            noise.setInterval(10);
            QObject::connect(&noise, &QTimer::timeout, [this] {
                static const char bytes[] = "\x13\xa7~\x00\x5c\xe1\x0d\x0a";
                sim.putOnLine(QByteArray(1, bytes[noiseCount++ % (sizeof bytes - 1)]));
            });
            noise.start();
        } else if (name == "held lock") {
            heldFd = ::open(sim.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
            ASSERT_GE(heldFd, 0);
            ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
        } else {
            sim.setConsoleRate(9600);
        }
    }

    void clearCause()
    {
        noise.stop();
        if (heldFd >= 0)
            ::close(heldFd);
        heldFd = -1;
        sim.setConsoleRate(0);
    }

    int portTestsEnded() const
    {
        return int(traces.count(QStringLiteral("Quick Port test: Thread Ending")));
    }

    void TearDown() override
    {
        clearCause();
        ApplicationTest::TearDown();
    }

    QTimer noise;
    int noiseCount = 0;
    int heldFd = -1;
};

// A console missed at start is looked for at every refresh, quietly: the start-up says why once on
// stderr, the tests while the cause lasts send no command, and once it is gone readings come
// within two refresh periods.
TEST_P(MissedAtStart, ReadingsWithinTwoRefreshPeriodsOnceTheCauseGoes)
{
    constexpr int kRefreshMs = 30000;
    const int periodMs = int(kRefreshMs / tickScale());
    writePreferences(QStringLiteral("<key>RefreshRate</key><integer>%1</integer>").arg(kRefreshMs));
    testsupport::WarningLines warnings({"cirrulon.serial", "cirrulon.console"});
    setCause();
    start();
    ASSERT_TRUE(portTestEnded());
    EXPECT_FALSE(app().haveSerialPort);
    // Two more tests at the refreshes, quiet and just as unanswered.
    ASSERT_TRUE(testsupport::waitUntil([this] { return portTestsEnded() >= 3; }, 4 * periodMs));
    EXPECT_FALSE(app().haveSerialPort);
    ASSERT_EQ(warnings.lines.size(), 1) << warnings.lines.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.lines[0].startsWith(QStringLiteral("No console found at start-up")));
    EXPECT_TRUE(warnings.lines[0].contains(QLatin1String(GetParam().told)))
        << warnings.lines[0].toStdString();
    EXPECT_TRUE(warnings.lines[0].contains(QStringLiteral("Edit > Preferences")));
    EXPECT_FALSE(sim.received().contains("LOOP")) << sim.received().toStdString();

    clearCause();
    ASSERT_TRUE(
        testsupport::waitUntil([] { return weatherMod::historyCount() >= 1; }, 2 * periodMs));
    EXPECT_TRUE(app().haveSerialPort);
    EXPECT_TRUE(sim.received().contains("LOOP 1\r"));
    ASSERT_TRUE(testsupport::waitUntil(pollsIdle));
    // The console found, the refreshes poll it and test the port no more.
    const int tests = portTestsEnded();
    const std::int64_t readings = weatherMod::historyCount();
    ASSERT_TRUE(testsupport::waitUntil([readings] { return weatherMod::historyCount() > readings; },
                                       2 * periodMs));
    EXPECT_EQ(portTestsEnded(), tests);
    EXPECT_EQ(warnings.lines.size(), 1) << warnings.lines.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Causes, MissedAtStart,
                         testing::Values(MissedConsole{"noise", "no answer"},
                                         MissedConsole{"held lock", "busy"},
                                         MissedConsole{"wrong rate", "no answer"}),
                         [](const testing::TestParamInfo<MissedConsole> &info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
