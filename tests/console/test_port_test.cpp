#include "poll_harness.h"

#include "quick_port_test_thread.h"
#include "settings_test_thread.h"
#include "timer.h"

#include <QFile>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const QString Q = QStringLiteral("Quick Port test: ");

class StartUpPortTest : public ConsoleLinkTest
{
protected:
    void SetUp() override
    {
        ConsoleLinkTest::SetUp();
        app().haveSerialPort = false;
    }

    bool runPortTest()
    {
        quickPortTestThread thread;
        thread.Run();
        return testsupport::waitUntil([&] { return thread.State() == Thread::NotRunning; }, 30000);
    }

    // The settings of the line's slave side, as one comparable text.
    std::string lineSettings() const
    {
        const int fd = ::open(QFile::encodeName(m_sim.slavePath()).constData(), O_RDWR | O_NOCTTY);
        termios t{};
        const bool read = fd >= 0 && ::tcgetattr(fd, &t) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!read)
            return "<no settings>";
        std::string text = std::to_string(t.c_iflag) + ' ' + std::to_string(t.c_oflag) + ' '
            + std::to_string(t.c_cflag) + ' ' + std::to_string(t.c_lflag) + ' '
            + std::to_string(::cfgetospeed(&t));
        for (const cc_t c : t.c_cc)
            text += ' ' + std::to_string(c);
        return text;
    }

    // Sets the line as a GPS reader leaves it: 4800 bit/s, canonical input with echo.
    void setLineAsFound() const
    {
        const int fd = ::open(QFile::encodeName(m_sim.slavePath()).constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        t.c_lflag |= ICANON | ECHO;
        t.c_iflag |= ICRNL;
        ::cfsetispeed(&t, B4800);
        ::cfsetospeed(&t, B4800);
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
        ::close(fd);
    }

    QStringList quickTrace() const
    {
        QStringList lines = traceOf(Q);
        for (QString &line : lines)
            line.remove(0, Q.size());
        return lines;
    }
};

} // namespace

TEST_F(StartUpPortTest, ConsoleFoundGetsExactlyOneRefresh)
{
    ASSERT_TRUE(runPortTest());
    EXPECT_TRUE(app().haveSerialPort);
    EXPECT_EQ(quickTrace(),
              QStringList({"Thread Starting", "serial port opened", "Ping 1 acknowledged",
                           "Initial Refresh All Windows", "Thread Ending"}));
    EXPECT_EQ(m_hooks.calls, QStringList({"updateOpenWindows"}));
    EXPECT_EQ(m_sim.received(), QByteArray("\r"));
    EXPECT_TRUE(app().masterPort->isOpen());
}

TEST_F(StartUpPortTest, ConsoleAnsweringTheThirdTry)
{
    m_sim.setFault(ConsoleSimulator::Fault::AnswerOnTry, 3);
    ASSERT_TRUE(runPortTest());
    EXPECT_TRUE(app().haveSerialPort);
    EXPECT_EQ(quickTrace(),
              QStringList({"Thread Starting", "serial port opened", "Ping 1 missed, retrying",
                           "Ping 2 missed, retrying", "Ping 3 acknowledged",
                           "Initial Refresh All Windows", "Thread Ending"}));
    EXPECT_EQ(m_hooks.calls.count(QStringLiteral("updateOpenWindows")), 1);
}

TEST_F(StartUpPortTest, NoConsoleThreeTriesAndNoRefresh)
{
    m_sim.setFault(ConsoleSimulator::Fault::NoAnswer);
    app().haveSerialPort = true; // a False outcome also clears the flag
    ASSERT_TRUE(runPortTest());
    EXPECT_FALSE(app().haveSerialPort);
    EXPECT_EQ(quickTrace(),
              QStringList({"Thread Starting", "serial port opened", "Ping 1 missed, retrying",
                           "Ping 2 missed, retrying", "Ping 3 missed, aborting", "Thread Ending"}));
    EXPECT_EQ(m_sim.received(), QByteArray("\r\r\r"));
    EXPECT_TRUE(m_hooks.calls.isEmpty());
    // Closed: a device that is not a console must not keep talking into the program.
    EXPECT_FALSE(app().masterPort->isOpen());
}

// No tries on a port that did not open: the test ends at once and says why.
TEST_F(StartUpPortTest, PortThatDoesNotOpen)
{
    app().haveSerialPort = true;
    app().masterPort->setPortName(QStringLiteral("/nonexistent/cirrulon-tty"));
    ASSERT_TRUE(runPortTest());
    EXPECT_FALSE(app().haveSerialPort);
    const QStringList trace = quickTrace();
    ASSERT_EQ(trace.size(), 4) << trace.join(u'|').toStdString();
    EXPECT_EQ(trace[0], QStringLiteral("Thread Starting"));
    EXPECT_EQ(trace[1], QStringLiteral("serial port could not be opened"));
    EXPECT_TRUE(trace[2].startsWith(
        QStringLiteral("Could not open /nonexistent/cirrulon-tty: no such device")))
        << trace[2].toStdString();
    EXPECT_EQ(trace[3], QStringLiteral("Thread Ending"));
    EXPECT_TRUE(m_hooks.calls.isEmpty());
}

// No console: the port the test opened and set to the console's 19200 raw goes back to what the
// line was set to before, for the program that uses it.
TEST_F(StartUpPortTest, NoConsoleLeavesTheLineAsFound)
{
    m_sim.setFault(ConsoleSimulator::Fault::NoAnswer);
    setLineAsFound();
    const std::string found = lineSettings();
    ASSERT_TRUE(runPortTest());
    EXPECT_FALSE(app().haveSerialPort);
    EXPECT_EQ(m_sim.received(), QByteArray("\r\r\r"));
    EXPECT_EQ(lineSettings(), found);
}

namespace {

// The settings sheet as far as its Test button goes.
class SheetWithoutFields : public SettingsTestThread::Fields
{
public:
    int portRow() const override { return 0; }
    int baudRow() const override { return 5; }
    void setTesting(bool) override { }
    QString fieldText(Field) const override { return {}; }
    void setFieldText(Field, const QString &) override { }
    void setTestOutcome(bool, const std::shared_ptr<SerialPort> &) override { }
};

} // namespace

// The retests at the refresh timer's pace with no console: every refresh (15 s) for the first five
// minutes after start, then every five minutes; the settings sheet's Test makes them brisk again.
// Ticks run fifty times faster: the test covers 16 minutes of the program's time in about 20 s.
// A try itself waits for the console in real time, which at this speed-up (and slower still under
// the sanitizers) may outlast a refresh or two; while a try runs no other starts, so the brisk pace
// is the first refresh after a try has ended, and how many tries fit depends on the machine.
TEST_F(StartUpPortTest, RetestsAtEveryRefreshForFiveMinutesThenEveryFiveMinutes)
{
    setTickScale(50);
    m_sim.setFault(ConsoleSimulator::Fault::NoAnswer);
    app().haveSerialPort = false;
    std::vector<std::int32_t> starts;
    std::vector<std::int32_t> ends;
    testsupport::captureTrace([&](const QString &line) {
        if (line == Q + QStringLiteral("Thread Starting"))
            starts.push_back(Ticks());
        else if (line == Q + QStringLiteral("Thread Ending"))
            ends.push_back(Ticks());
    });
    quickPortTestThread thread;
    thread.Run();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !starts.empty(); }));
    const std::int32_t startUp = starts.front();
    Timer refresh;
    refresh.setMode(Timer::ModeMultiple);
    refresh.setPeriod(15000);
    refresh.setAction([&thread] { thread.runAgain(); });
    constexpr std::int32_t kSecond = 60;
    constexpr std::int32_t kMinute = 60 * kSecond;
    ASSERT_TRUE(testsupport::waitUntil([&] { return Ticks() - startUp >= 16 * kMinute; }, 120000));

    // Gaps may run late by the event loop's delays, ten seconds of ticks at this speed-up.
    constexpr std::int32_t kLate = 10 * kSecond;
    // Each try from the one before it: from its end (or idleFrom, if later) while brisk, the
    // refresh after it; from its start while slow, five minutes (less a refresh that fires a
    // little early), at most a refresh more.
    struct Paces
    {
        std::size_t brisk = 0;
        std::size_t slow = 0;
    };
    const auto paces = [&](std::size_t first, std::int32_t idleFrom, std::int32_t briskUntil) {
        Paces counted;
        for (std::size_t i = first; i < starts.size(); ++i) {
            SCOPED_TRACE(testing::Message()
                         << "try " << i << " at " << (starts[i] - startUp) / kSecond << " s");
            EXPECT_LT(i - 1, ends.size());
            if (i - 1 >= ends.size())
                break;
            EXPECT_GE(starts[i], ends[i - 1]) << "one try at a time";
            if (starts[i] - briskUntil < kLate) {
                ++counted.brisk;
                EXPECT_LE(starts[i] - std::max(ends[i - 1], idleFrom), 15 * kSecond + kLate);
            } else {
                ++counted.slow;
                const std::int32_t gap = starts[i] - starts[i - 1];
                EXPECT_GE(gap, 5 * kMinute - PortRetestPace::kEarlyTicks);
                EXPECT_LE(gap, 5 * kMinute + 15 * kSecond + kLate);
            }
        }
        return counted;
    };
    const Paces first = paces(1, startUp, startUp + 5 * kMinute);
    EXPECT_GE(first.brisk, 2u);
    EXPECT_LE(first.brisk, 20u);
    EXPECT_GE(first.slow, 2u);
    EXPECT_LE(first.slow, 3u);

    // Test pressed in the settings sheet: the console is looked for at every refresh again.
    SheetWithoutFields sheet;
    SettingsTestThread test;
    test.setFields(&sheet);
    qputenv("CIRRULON_SERIAL_PORTS", m_sim.slavePath().toUtf8());
    const std::int32_t pressed = Ticks();
    test.Run();
    ASSERT_TRUE(testsupport::waitUntil([&] { return test.State() == Thread::NotRunning; }, 30000));
    qunsetenv("CIRRULON_SERIAL_PORTS");
    const std::int32_t tested = Ticks();
    const std::size_t before = starts.size();
    ASSERT_TRUE(testsupport::waitUntil([&] { return starts.size() >= before + 3; }, 60000));
    refresh.setEnabled(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return thread.State() == Thread::NotRunning; }));
    EXPECT_EQ(paces(before, tested, pressed + 5 * kMinute).slow, 0u);
}

// OK in the settings sheet hands a tested port over: the retests, should that port fall silent,
// start brisk again from there.
TEST_F(StartUpPortTest, APortSwitchMakesTheRetestsBriskAgain)
{
    constexpr std::int32_t kMinute = 60 * 60;
    PortRetestPace &pace = app().portRetest;
    pace.restart(Ticks() - 10 * kMinute);
    ASSERT_TRUE(pace.takeTurn(Ticks()));
    ASSERT_FALSE(pace.takeTurn(Ticks())) << "slow: the next try is five minutes away";
    app().receiveNewPort(m_sim.slavePath(), SerialPort::Baud19200);
    ASSERT_TRUE(testsupport::waitUntil([] { return !app().isSwitchingPort(); }));
    EXPECT_TRUE(pace.takeTurn(Ticks()));
    EXPECT_TRUE(pace.takeTurn(Ticks()));
}
