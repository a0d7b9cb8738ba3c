#include "poll_harness.h"

#include "console_fixtures.h"
#include "conversation.h"
#include "lambda_thread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>

using namespace weatherMod;

namespace {

const QString P = QStringLiteral("weatherMod: refreshWeather");

QStringList prefixed(std::initializer_list<const char *> tails)
{
    QStringList lines;
    for (const char *tail : tails)
        lines << (*tail ? P + QStringLiteral(": ") + QLatin1String(tail) : P);
    return lines;
}

} // namespace

using CurrentConditionsPoll = ConsoleLinkTest;

// The console answers the wake-up on try 1, 2, 3 or never: the trace lines and the bytes on the
// wire.
TEST_F(CurrentConditionsPoll, WakeUpTries)
{
    const struct
    {
        const char *name;
        int answeredTry; // 0: never
        QStringList trace;
        QByteArray wire;
    } cases[] = {
        {"try 1", 1, prefixed({"", "try 1", "success 1", "ACK for LOOP"}), "\rLOOP 1\r"},
        {"try 2", 2, prefixed({"", "try 1", "try 2", "try 3", "success 2", "ACK for LOOP"}),
         "\r\rLOOP 1\r"},
        {"try 3", 3, prefixed({"", "try 1", "try 2", "try 3", "success 3", "ACK for LOOP"}),
         "\r\r\rLOOP 1\r"},
        {"none", 0, prefixed({"", "try 1", "try 2", "try 3", "portSuccess=False (1)"}), "\r\r\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh console each time, so the tries of one case are not counted into the next.
        m_sim.stop();
        ASSERT_TRUE(m_sim.start());
        m_sim.clearReceived();
        app().masterPort = std::make_unique<SerialPort>();
        app().masterPort->setPortName(m_sim.slavePath());
        app().masterPort->setBaudRate(19200);
        if (c.answeredTry == 0)
            m_sim.setFault(ConsoleSimulator::Fault::NoAnswer);
        else
            m_sim.setFault(ConsoleSimulator::Fault::AnswerOnTry, c.answeredTry);
        resetWeatherStores();
        m_trace.clear();
        m_windows.open(WindowKind::mainMonitor);
        m_hooks.calls.clear();

        ASSERT_TRUE(runPoll());
        EXPECT_EQ(traceOf(P), c.trace);
        EXPECT_TRUE(m_trace.contains(QStringLiteral("RefreshWeather: serial port opened")));
        EXPECT_EQ(m_sim.received(), c.wire);
        EXPECT_EQ(weatherMod::unloggedCount(), c.answeredTry ? 1u : 0u);
        EXPECT_EQ(weatherMod::historyCount(), c.answeredTry ? 1 : 0);
        // Whatever the wake-up gave, the windows show the store again and the busy mark goes off.
        EXPECT_EQ(m_hooks.calls,
                  QStringList({"mainWindow.refreshing True", "mainWindow.updateDisplay",
                               "mainWindow.refreshing False"}));
        EXPECT_EQ(app().portInUse.available(), 1);
    }
}

// Each fault of the console: nothing is stored, the locks are free, the windows are refreshed, and
// the next poll against a healthy console stores a reading.
TEST_F(CurrentConditionsPoll, FaultsAreDroppedAndTheNextPollWorks)
{
    using F = ConsoleSimulator::Fault;
    const struct
    {
        F fault;
        QString lastTrace; // the line that shows where the reply was refused
    } cases[] = {
        {F::NoAnswer, P + QStringLiteral(": portSuccess=False (1)")},
        {F::NoAck, P + QStringLiteral(": missed ACK for LOOP")},
        {F::Truncated, QStringLiteral("weatherMod: parseWeatherPacket: Failed packet size test")},
        {F::BadCrc, QStringLiteral("weatherMod: Failed CRC: ")},
        {F::ExtraBytes, QStringLiteral("weatherMod: parseWeatherPacket: Failed packet size test")},
        {F::Garbage, P + QStringLiteral(": missed ACK for LOOP")},
    };
    m_windows.open(WindowKind::historyWindow);
    for (const auto &c : cases) {
        SCOPED_TRACE(ConsoleSimulator::faultName(c.fault).toStdString());
        m_sim.setFault(c.fault);
        m_trace.clear();
        m_hooks.calls.clear();
        const std::size_t before = weatherMod::unloggedCount();

        ASSERT_TRUE(runPoll());
        EXPECT_EQ(weatherMod::unloggedCount(), before);
        bool refused = false;
        for (const QString &line : m_trace)
            refused = refused || line.startsWith(c.lastTrace);
        EXPECT_TRUE(refused) << m_trace.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(m_hooks.calls, QStringList({"historyWindow.refreshHistory"}));
        EXPECT_EQ(app().portInUse.available(), 1);
        EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
        EXPECT_EQ(weatherMod::historyArrayInUse().available(), 1);

        m_sim.setFault(F::None);
        // Let the tail of a faulty reply pass, as the next refresh would come later anyway.
        ASSERT_TRUE(testsupport::waitUntil([this] { return !m_sim.isSending(); }));
        ASSERT_TRUE(runPoll());
        EXPECT_EQ(weatherMod::unloggedCount(), before + 1);
    }
}

// The device vanishes between the wake-up and the command: the poll ends without a reading and
// without holding a lock, and a poll on a console at the new path works.
TEST_F(CurrentConditionsPoll, PortVanishingMidPoll)
{
    QObject::connect(&m_sim, &ConsoleSimulator::requestHandled, &m_sim,
                     [this](const QByteArray &request, const QByteArray &) {
                         if (request.isEmpty())
                             m_sim.setFault(ConsoleSimulator::Fault::HangUp);
                     });
    ASSERT_TRUE(runPoll());
    EXPECT_TRUE(weatherMod::unloggedCount() == 0);
    EXPECT_FALSE(m_sim.isRunning());

    m_sim.disconnect();
    ASSERT_TRUE(m_sim.start());
    m_sim.setFault(ConsoleSimulator::Fault::None);
    app().masterPort->setPortName(m_sim.slavePath());
    ASSERT_TRUE(runPoll());
    EXPECT_EQ(weatherMod::unloggedCount(), 1u);
}

TEST_F(CurrentConditionsPoll, TwoRequestsWhileAPollRunsStartOnePoll)
{
    getWeather();
    getWeather();
    // And once more while the poll is under way on the line.
    ASSERT_TRUE(testsupport::waitUntil([this] { return !m_sim.received().isEmpty(); }));
    refreshJustWeather();
    ASSERT_TRUE(waitForPollEnd());

    EXPECT_EQ(traceOf(P).count(P), 1);
    EXPECT_EQ(m_sim.received(), QByteArray("\rLOOP 1\r"));
    EXPECT_EQ(weatherMod::unloggedCount(), 1u);
}

TEST_F(CurrentConditionsPoll, NoConsoleTakesNoLockAndWritesNothing)
{
    app().haveSerialPort = false;
    m_windows.open(WindowKind::mainMonitor);
    // Were the poll to take the line, it would wait here for ever.
    ASSERT_TRUE(app().portInUse.TrySignal());
    const bool ended = runPoll();
    app().portInUse.Release();

    ASSERT_TRUE(ended);
    EXPECT_EQ(m_trace, QStringList({P}));
    EXPECT_TRUE(m_hooks.calls.isEmpty());
    EXPECT_TRUE(m_sim.received().isEmpty());
    EXPECT_FALSE(app().masterPort->isOpen());
}

TEST_F(CurrentConditionsPoll, NothingStartsWhileQuitting)
{
    app().quitting = true;
    getWeather();
    EXPECT_EQ(myGetWeatherThread->State(), Thread::NotRunning);
    refreshJustWeather();
    EXPECT_EQ(myGetWeatherThread->State(), Thread::NotRunning);
    EXPECT_TRUE(m_trace.isEmpty());

    // A poll asked for just before the quit began starts no conversation.
    app().quitting = false;
    getWeather();
    app().quitting = true;
    const bool ended = waitForPollEnd();
    app().quitting = false;
    ASSERT_TRUE(ended);
    EXPECT_EQ(m_trace, QStringList({P}));
    EXPECT_TRUE(m_sim.received().isEmpty());
}

TEST_F(CurrentConditionsPoll, OpenWindowsAreRefreshedInOrder)
{
    m_windows.open(WindowKind::mainMonitor);
    m_windows.open(WindowKind::floatInside);
    m_windows.open(WindowKind::floatOutside);
    m_windows.open(WindowKind::extendedMonitor);
    m_windows.open(WindowKind::CompactDisplay);
    m_windows.open(WindowKind::historyWindow);
    ASSERT_TRUE(runPoll());
    EXPECT_EQ(m_hooks.calls,
              QStringList({"mainWindow.refreshing True", "mainWindow.updateDisplay",
                           "mainWindow.refreshing False", "float_inside.refreshTemp",
                           "float_outside.refreshTemp", "extendedWindow.updateDisplay",
                           "compactWindow.updateDisplay", "historyWindow.refreshHistory"}));

    // A closed window is neither created nor refreshed.
    m_windows.close(WindowKind::mainMonitor);
    m_windows.close(WindowKind::floatOutside);
    m_windows.close(WindowKind::CompactDisplay);
    m_hooks.calls.clear();
    ASSERT_TRUE(runPoll());
    EXPECT_EQ(m_hooks.calls,
              QStringList({"float_inside.refreshTemp", "extendedWindow.updateDisplay",
                           "historyWindow.refreshHistory"}));
}

// A listener that is no window (the log export) hears of the stored reading before the windows.
TEST_F(CurrentConditionsPoll, ListenersHearTheStoredReadingBeforeTheWindows)
{
    struct : WindowObserver
    {
        QStringList *calls = nullptr;
        void readingStored() override { *calls << QStringLiteral("listener.readingStored"); }
    } listener;
    listener.calls = &m_hooks.calls;
    app().windows().addListener(&listener);
    m_windows.open(WindowKind::mainMonitor);
    m_hooks.calls.clear();
    ASSERT_TRUE(runPoll());
    EXPECT_EQ(m_hooks.calls,
              QStringList({"mainWindow.refreshing True", "listener.readingStored",
                           "mainWindow.updateDisplay", "mainWindow.refreshing False"}));
    app().windows().removeListener(&listener);
}

// A slow line: at 2400 bit/s the packet needs about 420 ms, longer than the sped-up reply wait.
// The read goes on in real time until the whole packet is in.
TEST_F(CurrentConditionsPoll, ShortReadIsCompletedWithinTheRealTimeAllowance)
{
    app().masterPort->setBaudRate(2400);
    ASSERT_LT(100 * 1000 / 60 / kTickScale, transferTimeMs(100, 2400));
    ASSERT_TRUE(runPoll());
    EXPECT_EQ(weatherMod::unloggedCount(), 1u);
    EXPECT_EQ(m_sim.lineRate(), 2400);
}

// The reply waits are ended by the line: with a reply wait of minutes, a console that answers at
// once still gives its reading at once, through the wake-up and the command alike.
TEST_F(CurrentConditionsPoll, AnAnswerThatHasArrivedIsReadAtOnce)
{
    // 100 ticks become about three minutes; the poll must be over long before one has passed.
    setTickScale(0.01);
    weatherMod::getWeather();
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return weatherMod::myGetWeatherThread->State() == Thread::NotRunning; }, 20000));
    EXPECT_EQ(traceOf(P).mid(1), prefixed({"try 1", "success 1", "ACK for LOOP"}));
    EXPECT_EQ(weatherMod::unloggedCount(), 1u);
    EXPECT_EQ(m_sim.received(), "\rLOOP 1\r");
}

// The unread answer of a lamp command waits on the line; the next conversation drops it before
// its first wake-up, so try 1 succeeds.
TEST_F(CurrentConditionsPoll, StaleInputIsDiscardedBeforeTheWakeUp)
{
    SerialPort &port = *app().masterPort;
    ASSERT_TRUE(port.Open());
    port.Write("\rLAMPS 1\r");
    ASSERT_TRUE(
        testsupport::waitUntil([this] { return m_sim.lampState() == 1 && !m_sim.isSending(); }));
    m_trace.clear();
    ASSERT_TRUE(runPoll());
    EXPECT_EQ(traceOf(P).mid(1, 2), QStringList({P + ": try 1", P + ": success 1"}));
    EXPECT_EQ(weatherMod::unloggedCount(), 1u);
}

// The discard before a conversation waits until the line has been quiet a few byte times, counted
// from the port's last byte: a line silent since the last exchange costs no wait, a byte that has
// just come costs the whole quiet spell, and it is dropped. At 300 bit/s that spell is 100 ms.
TEST_F(CurrentConditionsPoll, TheDiscardCountsTheQuietFromThePortsLastByte)
{
    constexpr int kQuietMs = 100;
    const struct
    {
        const char *name;
        QByteArray onLine;
        bool waits;
    } cases[] = {
        {"silent since the last exchange", {}, false},
        {"a byte has just come", "x", true},
    };
    SerialPort &port = *app().masterPort;
    port.setBaudRate(300);
    ASSERT_TRUE(port.Open());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        port.ReadAll();
        // Longer than the quiet spell, so only what comes after counts.
        QEventLoop settle;
        QTimer::singleShot(3 * kQuietMs, &settle, &QEventLoop::quit);
        settle.exec();
        if (!c.onLine.isEmpty()) {
            m_sim.putOnLine(c.onLine);
            ASSERT_TRUE(testsupport::waitUntil([&] {
                port.Poll();
                return port.msSinceInput() < kQuietMs / 4;
            }));
        }
        std::optional<qint64> tookMs;
        testsupport::LambdaThread discard([&] {
            QElapsedTimer took;
            took.start();
            discardStaleInput(port);
            tookMs = took.elapsed();
        });
        discard.Run();
        ASSERT_TRUE(testsupport::waitUntil([&] { return tookMs.has_value(); }));
        if (c.waits)
            EXPECT_GE(*tookMs, kQuietMs * 3 / 4);
        else
            EXPECT_LT(*tookMs, kQuietMs);
        EXPECT_TRUE(port.ReadAll().isEmpty());
    }
}

// A line whose output never moves (flow control held off) through three polls: the wake-ups that
// could not leave are dropped, stderr hears of it once, and once the line moves again nothing
// stale goes out: the next poll's wire is one wake-up and its command.
TEST_F(CurrentConditionsPoll, OutputThatNeverDrainsIsDroppedAndToldOnce)
{
    testsupport::WarningLines warnings;
    ASSERT_TRUE(m_sim.holdClientOutput(true));
    for (int poll = 0; poll < 3; ++poll)
        ASSERT_TRUE(runPoll());
    EXPECT_EQ(weatherMod::historyCount(), 0);
    const QStringList drains = warnings.lines.filter(QStringLiteral("did not drain"));
    EXPECT_EQ(drains.size(), 1) << warnings.lines.join(u'\n').toStdString();
    EXPECT_EQ(warnings.lines.size(), drains.size()) << warnings.lines.join(u'\n').toStdString();

    // Anything still queued would go the moment the line moves, ahead of the next poll's bytes.
    ASSERT_TRUE(m_sim.holdClientOutput(false));
    ASSERT_TRUE(runPoll());
    EXPECT_EQ(m_sim.received(), QByteArray("\rLOOP 1\r")) << m_sim.received().toHex().toStdString();
    EXPECT_EQ(weatherMod::historyCount(), 1);

    // A second outage is news again.
    ASSERT_TRUE(m_sim.holdClientOutput(true));
    ASSERT_TRUE(runPoll());
    ASSERT_TRUE(m_sim.holdClientOutput(false));
    EXPECT_EQ(warnings.lines.filter(QStringLiteral("did not drain")).size(), 2);
}
