// Bytes nobody asked for on the simulator's pty: stray input waiting at open, a console still
// streaming LOOP packets, late replies led by the wrong bytes, and a minute of a failing console
// under the refresh timer. The line must stay open while the device is there, a bad reply must
// cost only its own poll, and no failure may make the program send more than one wake-up
// sequence and one command per poll. Tick waits run ten times faster; the line's pacing and the
// read-on allowance stay in real time.

#include "poll_harness.h"

#include "conversation.h"
#include "get_high_low_thread.h"
#include "lambda_thread.h"
#include "quick_port_test_thread.h"
#include "timer.h"

#include <QTimer>

#include <cstdio>

using namespace weatherMod;

namespace {

const QString Q = QStringLiteral("Quick Port test: ");
const QString P = QStringLiteral("weatherMod: refreshWeather");

class LineFaults : public ConsoleLinkTest
{
protected:
    void SetUp() override
    {
        ConsoleLinkTest::SetUp();
        QObject::connect(app().masterPort.get(), &SerialPort::closedOnError,
                         [this](const QString &reason) { m_closed << reason; });
    }

    void TearDown() override
    {
        ASSERT_TRUE(testsupport::waitUntil(threadsIdle, 30000));
        ConsoleLinkTest::TearDown();
    }

    static bool threadsIdle()
    {
        const auto idle
            = [](const Thread *thread) { return !thread || thread->State() == Thread::NotRunning; };
        return idle(myGetWeatherThread.get()) && idle(myGetHighLowThread.get());
    }

    // The line's rate for the next Open.
    void useRate(int rate)
    {
        app().masterPort->Close();
        app().masterPort->setBaudRate(rate);
    }

    bool runPortTest()
    {
        app().haveSerialPort = false;
        quickPortTestThread thread;
        thread.Run();
        return testsupport::waitUntil([&] { return thread.State() == Thread::NotRunning; }, 30000);
    }

    // Wake-up tries the start-up test made before the console answered; 0 when it never did.
    int acknowledgedPing() const
    {
        for (int i = 1; i <= kWakeUpTries; ++i) {
            if (m_trace.contains(Q + QStringLiteral("Ping %1 acknowledged").arg(i)))
                return i;
        }
        return 0;
    }

    // Each time the line closed itself, with the device there all the time.
    std::string closures() const { return m_closed.join(u'\n').toStdString(); }

    QStringList m_closed;
};

constexpr int kRates[] = {19200, 2400, 1200};

} // namespace

// The start-up test meets 30 stray bytes waiting on the line: they cost at most the first try,
// and the port stays open for the polls.
TEST_F(LineFaults, StartUpTestPassesWithStrayBytesWaiting)
{
    for (const int rate : kRates) {
        SCOPED_TRACE(rate);
        m_trace.clear();
        useRate(rate);
        m_sim.putOnLine(ConsoleSimulator::strayBytes());
        ASSERT_TRUE(runPortTest());
        const int ping = acknowledgedPing();
        std::printf("| stray bytes | %5d bit/s | acknowledged on ping %d |\n", rate, ping);
        EXPECT_TRUE(app().haveSerialPort) << m_trace.join(u'\n').toStdString();
        EXPECT_GE(ping, 1);
        EXPECT_LE(ping, 2);
        EXPECT_TRUE(app().masterPort->isOpen());
        EXPECT_TRUE(m_closed.isEmpty()) << closures();
    }
}

// A console left in a LOOP run by another program: the start-up test stops the stream with its
// first CR, and the poll gets its reading.
TEST_F(LineFaults, ConsoleStreamingAtStartGivesReadings)
{
    for (const int rate : kRates) {
        SCOPED_TRACE(rate);
        m_trace.clear();
        resetWeatherStores();
        useRate(rate);
        m_sim.startLoopStream();
        ASSERT_TRUE(testsupport::waitUntil([this] { return m_sim.bytesSent() > 0; }, 3000));
        ASSERT_TRUE(runPortTest());
        std::printf("| LOOP stream | %5d bit/s | acknowledged on ping %d |\n", rate,
                    acknowledgedPing());
        EXPECT_TRUE(app().haveSerialPort) << m_trace.join(u'\n').toStdString();
        ASSERT_TRUE(runPoll());
        EXPECT_TRUE(m_trace.contains(P + QStringLiteral(": ACK for LOOP")))
            << m_trace.join(u'\n').toStdString();
        EXPECT_EQ(weatherMod::unloggedCount(), 1u);
        EXPECT_TRUE(m_closed.isEmpty()) << closures();
        m_sim.stop();
        ASSERT_TRUE(m_sim.start());
        app().masterPort->setPortName(m_sim.slavePath());
    }
}

// A reply that starts a few byte times before the read, led by LF CR, by NAK or without its
// ACK: that poll misses, the line stays open, and the next poll reads a good reply.
TEST_F(LineFaults, ALateBadReplyCostsOnlyItsPoll)
{
    using F = ConsoleSimulator::Fault;
    const F faults[] = {F::LeadLfCr, F::Nak, F::NoAck};
    const int scaledWaitMs = int(kReplyWaitTicks * 1000 / 60 / kTickScale);
    for (const int rate : kRates) {
        for (const F fault : faults) {
            const std::string name = ConsoleSimulator::faultName(fault).toStdString();
            SCOPED_TRACE(name + " at " + std::to_string(rate));
            m_trace.clear();
            resetWeatherStores();
            useRate(rate);
            m_sim.setFault(fault);
            m_sim.setReplyDelayMs(std::max(0, scaledWaitMs - transferTimeMs(3, rate)));
            ASSERT_TRUE(runPoll());
            EXPECT_TRUE(m_trace.contains(P + QStringLiteral(": missed ACK for LOOP")))
                << m_trace.join(u'\n').toStdString();
            EXPECT_TRUE(weatherMod::unloggedCount() == 0);
            EXPECT_TRUE(app().masterPort->isOpen());

            m_sim.setFault(F::None);
            m_sim.setReplyDelayMs(0);
            // The next refresh comes a period later, when the bad reply's tail has long passed;
            // at 1200 bit/s it outlasts three tries at the tick speed-up.
            ASSERT_TRUE(testsupport::waitUntil([this] { return !m_sim.isSending(); }, 5000));
            m_trace.clear();
            ASSERT_TRUE(runPoll());
            std::printf("| late %-10s | %5d bit/s | next poll: %s |\n", name.c_str(), rate,
                        weatherMod::unloggedCount() == 1 ? "reading" : "NO READING");
            EXPECT_EQ(weatherMod::unloggedCount(), 1u) << m_trace.join(u'\n').toStdString();
            EXPECT_TRUE(m_closed.isEmpty()) << closures();
        }
    }
}

// A minute of a console that fails in one way or another, under the refresh timer as the
// application runs it: each period starts at most one poll of each kind, each poll at most three
// wake-up tries and one command, whatever comes back.
TEST_F(LineFaults, AFailingMinuteStaysWithinOnePollPerPeriod)
{
    using F = ConsoleSimulator::Fault;
    constexpr int kPeriodMs = 15000;
    constexpr int kMinuteMs = 60000;
    const struct
    {
        F fault;
        int delayMs;
    } cases[] = {
        {F::NoAnswer, 0}, {F::Garbage, 0},    {F::ExtraBytes, 0},
        {F::Nak, 150},    {F::LeadLfCr, 150}, {F::NoAck, 160},
    };
    for (const auto &c : cases) {
        const std::string name = ConsoleSimulator::faultName(c.fault).toStdString();
        SCOPED_TRACE(name);
        m_sim.setFault(c.fault);
        m_sim.setReplyDelayMs(c.delayMs);
        int wakeUps = 0;
        int commands = 0;
        QMetaObject::Connection counting
            = QObject::connect(&m_sim, &ConsoleSimulator::requestHandled,
                               [&](const QByteArray &request, const QByteArray &) {
                                   ++(request.isEmpty() ? wakeUps : commands);
                               });
        int periods = 0;
        Timer refresh;
        refresh.setPeriod(kPeriodMs);
        refresh.setMode(Timer::ModeMultiple);
        refresh.setAction([&] {
            ++periods;
            getWeather();
            GetHighLows();
        });
        refresh.setEnabled(true);
        testsupport::waitUntil([] { return false; }, int(kMinuteMs / kTickScale));
        refresh.setEnabled(false);
        ASSERT_TRUE(testsupport::waitUntil(threadsIdle, 30000));
        // The last poll's bytes reach the simulator through the event loop.
        testsupport::waitUntil([] { return false; }, 100);
        QObject::disconnect(counting);
        std::printf("| %-10s | %d periods | %d wake-up CRs | %d commands |\n", name.c_str(),
                    periods, wakeUps, commands);
        EXPECT_LE(periods, kMinuteMs / kPeriodMs + 1);
        EXPECT_GE(periods, 1);
        EXPECT_LE(commands, 2 * periods);
        EXPECT_LE(wakeUps, 2 * kWakeUpTries * periods);
        EXPECT_TRUE(app().masterPort->isOpen());
        EXPECT_TRUE(m_closed.isEmpty()) << closures();
    }
}

// The first read holds exactly the full length and the surplus follows a moment later: the
// reply is still over-long, as it is when the read-on brings its last byte.
TEST_F(LineFaults, ASurplusAfterAFirstReadOfExactlyTheFullLengthIsKept)
{
    for (const int rate : kRates) {
        SCOPED_TRACE(rate);
        useRate(rate);
        SerialPort &port = *app().masterPort;
        ASSERT_TRUE(port.Open());
        const QByteArray reply = '\x06' + QByteArray(99, 'L');
        QByteArray got;
        bool done = false;
        testsupport::LambdaThread reader([&] {
            m_sim.putOnLine(reply);
            // Comes only once the reader gives the event loop a turn after its first read.
            QTimer::singleShot(0, &m_sim, [this] { m_sim.putOnLine(QByteArray("\n\r", 2)); });
            got = readReply(port, 0, int(reply.size()), kACK);
            done = true;
        });
        reader.Run();
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        EXPECT_EQ(got, reply + "\n\r");
    }
}
