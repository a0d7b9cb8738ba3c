/*
 * Exercises the highs-and-lows poll against a console simulator on a pty. GetHighLows returns at
 * once and a thread talks on the line, decodes the reply into WeatherHighLows and refreshes
 * whichever windows are flagged open. The fixture keeps the simulator's reply to HILOWS, so the
 * stored record can be checked against a fresh decode of the same bytes. Each test first waits for
 * all weather threads to go idle, then checks the wire bytes, traces, window calls and the port
 * semaphore.
 */
#include "test_high_low_line.h"

#include "conversation.h"
#include "high_low_decoder.h"

#include <QFile>

using namespace weatherMod;
using highlowtest::ConsoleLine;

namespace {

// Bytes the console sees for a poll answered on the first wake-up try; each unanswered try adds
// one leading CR, so an answer on try 2 puts "\r\rHILOWS\r" on the wire.
const QByteArray kPollOnWire("\rHILOWS\r");

// Decodes a stored good reply with a default Date; it returns null if the file cannot be opened or
// decoded. Callers seed WeatherHighLows with it, so a failed poll shows up as the same pointer
// remaining.
std::shared_ptr<const HighLowItem> previousRecord()
{
    QFile file(testsupport::dataPath(QStringLiteral("highlows/hilows_typical_ack.bin")));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return decodeHiLows(file.readAll(), Date()).item;
}

class HighLowPoll : public ConsoleLine
{
protected:
    void SetUp() override
    {
        ConsoleLine::SetUp();
        // Only the reply to HILOWS is kept, so the value left after a poll is what the console
        // sent for the command itself.
        QObject::connect(&sim, &ConsoleSimulator::requestHandled,
                         [this](const QByteArray &request, const QByteArray &reply) {
                             if (request == "HILOWS")
                                 sentReply = reply;
                         });
    }

    bool pollOnce()
    {
        // The poll runs on its own thread; waitIdle gives it up to 30 s to end.
        GetHighLows();
        return waitIdle();
    }

    // The record now current equals what the simulator put on the line.
    void expectRecordOf(const QByteArray &reply)
    {
        ASSERT_TRUE(WeatherHighLows);
        // Decoding with the stored record's own TimeStamp gives both records the same reference
        // date, so their time fields can be compared.
        const HiLowsDecodeResult sent = decodeHiLows(reply, WeatherHighLows->TimeStamp);
        // A failed decode is expected to carry a rejection, whose trace becomes the failure
        // message.
        ASSERT_TRUE(sent.item) << sent.rejection->trace.toStdString();
        const HighLowItem &got = *WeatherHighLows;
        const HighLowItem &want = *sent.item;
        // Compares a sample of fields that covers the day and year, high and low, and time-of-day
        // values.
        EXPECT_EQ(got.Baro_Day_Low, want.Baro_Day_Low);
        EXPECT_EQ(got.Baro_Year_High, want.Baro_Year_High);
        EXPECT_EQ(got.Wind_Speed_Year_High, want.Wind_Speed_Year_High);
        EXPECT_EQ(got.Temp_Inside_Day_High, want.Temp_Inside_Day_High);
        EXPECT_EQ(got.Temp_Outside_Day_Low, want.Temp_Outside_Day_Low);
        EXPECT_EQ(got.Temp_Outside_Year_Low, want.Temp_Outside_Year_Low);
        EXPECT_EQ(got.Rain_Rate_Year_High, want.Rain_Rate_Year_High);
        EXPECT_EQ(got.Humidity_Outside_Day_Low, want.Humidity_Outside_Day_Low);
        EXPECT_EQ(got.Humidity_Outside_Year_Low, want.Humidity_Outside_Year_Low);
        EXPECT_EQ(got.Temp_Outside_Day_High_Time, want.Temp_Outside_Day_High_Time);
        EXPECT_EQ(got.Humidity_Outside_Day_High_Time, want.Humidity_Outside_Day_High_Time);
    }

    QByteArray sentReply;
};

} // namespace

// The reply is 439 bytes: at 2400 and 1200 bit/s it takes longer than the 100-tick wait, so the
// first read holds only part of it and the rest is read on. Tick waits run at their real length.
TEST_F(HighLowPoll, RecordDecodedAtEveryLineRate)
{
    for (int rate : {19200, 2400, 1200}) {
        SCOPED_TRACE(rate);
        // Clearing the record makes each pass check a record stored by its own poll.
        WeatherHighLows.reset();
        sim.clearReceived();
        sentReply.clear();
        // Closing the port makes the next Open bring the line up at the new rate.
        app().masterPort->Close();
        setRate(rate);

        ASSERT_TRUE(pollOnce());
        EXPECT_EQ(sim.lineRate(), rate);
        EXPECT_TRUE(wireIs(kPollOnWire)) << sim.received().toHex().toStdString();
        ASSERT_EQ(sentReply.size(), 1 + kHiLowsPacketLength);
        if (rate < 19200) {
            // Ticks are sixtieths of a second, so 100 ticks is 1666 ms. A reply that takes longer
            // at this rate must be finished by the read-on.
            EXPECT_GT(transferTimeMs(sentReply.size(), rate), kReplyWaitTicks * 1000 / 60);
        }
        expectRecordOf(sentReply);
    }
}

TEST_F(HighLowPoll, TracesAndWindowsOfAGoodPoll)
{
    // With both flags set, the poll refreshes the window and the drawer.
    app().isOpen_HighLows = true;
    app().isOpen_highLowDrawer = true;
    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(traces,
              QStringList({"weatherMod: getHiLows", "weatherMod: serial port opened",
                           "weatherMod: getHiLows: try 1", "weatherMod: getHiLows: success 1",
                           "weatherMod: getHiLows: ACK for HILOWS", "weatherMod: parseHiLows"}));
    // The window's own updateDisplay refreshes the drawer too; the poll refreshes it again.
    EXPECT_EQ(hooks.calls,
              QStringList({"highlowWindow.refreshing true", "highlowWindow.refreshing false",
                           "highlowWindow.updateDisplay", "highlowDrawer.refreshHighLowDrawer"}));
    // One free permit means the poll released the line when it finished.
    EXPECT_EQ(app().portInUse.available(), 1);
    expectRecordOf(sentReply);
}

TEST_F(HighLowPoll, FaultsOfTheConsole)
{
    // Tick waits run ten times faster, so three failing tries end quickly.
    setTickScale(10);
    // Each case gives the fault, the exact bytes expected on the wire, whether the poll replaces
    // the stored record, and a trace prefix that must appear exactly once.
    const struct
    {
        const char *fault;
        QByteArray wire;
        bool newRecord;
        const char *trace;
    } cases[] = {
        {"none", kPollOnWire, true, "weatherMod: getHiLows: success 1"},
        {"answer-on-try:2", "\r" + kPollOnWire, true, "weatherMod: getHiLows: success 2"},
        {"answer-on-try:3", "\r\r" + kPollOnWire, true, "weatherMod: getHiLows: success 3"},
        {"no-answer", "\r\r\r", false, "weatherMod: getHiLows: portSuccess=False (1)"},
        {"no-ack", kPollOnWire, false, "weatherMod: getHiLows: missed ACK for HILOWS"},
        {"garbage", kPollOnWire, false, "weatherMod: getHiLows: missed ACK for HILOWS"},
        {"truncated", kPollOnWire, false, "weatherMod: parseHiLows: Failed packet size test"},
        {"bad-crc", kPollOnWire, false, "weatherMod: Failed CRC: "},
    };
    app().isOpen_HighLows = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // A fresh conversation for the simulator's try count.
        sim.stop();
        ASSERT_TRUE(sim.start());
        sim.clearReceived();
        // The restarted simulator may expose a different pty, so the closed port is pointed at it
        // again.
        app().masterPort->Close();
        app().masterPort->setPortName(sim.slavePath());
        const auto fault = ConsoleSimulator::parseFault(QString::fromLatin1(c.fault));
        ASSERT_TRUE(fault);
        sim.setFault(fault->fault, fault->argument);

        const std::shared_ptr<const HighLowItem> previous = previousRecord();
        ASSERT_TRUE(previous);
        WeatherHighLows = previous;
        traces.clear();
        hooks.calls.clear();

        ASSERT_TRUE(pollOnce());
        EXPECT_TRUE(wireIs(c.wire)) << sim.received().toHex().toStdString();
        // Comparing pointers shows whether a new record was published, because a failed poll
        // leaves the seeded one in place.
        EXPECT_EQ(WeatherHighLows != previous, c.newRecord);
        // A prefix is used because the CRC trace ends with values that vary.
        EXPECT_EQ(tracesStartingWith(QString::fromLatin1(c.trace)).size(), 1)
            << traces.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(app().portInUse.available(), 1);
        // Whatever came, the window loses its busy mark and shows the current record again.
        EXPECT_EQ(hooks.calls,
                  QStringList({"highlowWindow.refreshing true", "highlowWindow.refreshing false",
                               "highlowWindow.updateDisplay"}));
    }
}

// Read with the real 100-tick wait, the whole over-long reply is in by the time it is read.
TEST_F(HighLowPoll, OverLongReplyIsRejected)
{
    // Without a tick speed-up, the full 100-tick wait lets the whole over-long reply arrive before
    // the read.
    sim.setFault(ConsoleSimulator::Fault::ExtraBytes);
    const std::shared_ptr<const HighLowItem> previous = previousRecord();
    WeatherHighLows = previous;
    ASSERT_TRUE(pollOnce());
    // The over-long reply is refused, so the seeded record stays current.
    EXPECT_EQ(WeatherHighLows, previous);
    EXPECT_TRUE(
        traces.contains(QStringLiteral("weatherMod: parseHiLows: Failed packet size test")));
}

TEST_F(HighLowPoll, SecondTryTracesInTheirOrder)
{
    setTickScale(10);
    // The console ignores the first wake-up and answers the second; the expected list pins every
    // try and success trace in the order they are written.
    sim.setFault(ConsoleSimulator::Fault::AnswerOnTry, 2);
    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(tracesStartingWith(QStringLiteral("weatherMod: getHiLows: ")),
              QStringList({"weatherMod: getHiLows: try 1", "weatherMod: getHiLows: try 2",
                           "weatherMod: getHiLows: try 3", "weatherMod: getHiLows: success 2",
                           "weatherMod: getHiLows: ACK for HILOWS"}));
}

TEST_F(HighLowPoll, DrawerRefreshedWhileItsWindowIsClosed)
{
    setTickScale(10);
    sim.setFault(ConsoleSimulator::Fault::NoAnswer);
    app().isOpen_highLowDrawer = true;
    ASSERT_TRUE(pollOnce());
    // No reply comes, and the highs-and-lows window is closed, so only the open drawer is
    // refreshed.
    EXPECT_EQ(hooks.calls, QStringList({"highlowDrawer.refreshHighLowDrawer"}));
}

TEST_F(HighLowPoll, NoConsoleNoLineNoWindow)
{
    // Without a serial port, the poll traces only its entry and neither touches the line nor calls
    // any window.
    app().haveSerialPort = false;
    app().isOpen_HighLows = true;
    app().isOpen_highLowDrawer = true;
    ASSERT_TRUE(pollOnce());
    // Gives late bytes time to reach the simulator before checking that nothing arrived.
    settle();
    EXPECT_TRUE(sim.received().isEmpty());
    EXPECT_EQ(traces, QStringList({"weatherMod: getHiLows"}));
    EXPECT_TRUE(hooks.calls.isEmpty());
    EXPECT_EQ(app().portInUse.available(), 1);
}

TEST_F(HighLowPoll, NothingStartsWhileQuitting)
{
    app().quitting = true;
    refreshHighLows();
    refreshAllWeather();
    // The state is checked at once: neither refresh request started its thread.
    EXPECT_EQ(myGetHighLowThread->State(), Thread::NotRunning);
    EXPECT_EQ(myGetWeatherThread->State(), Thread::NotRunning);
    settle();
    EXPECT_TRUE(sim.received().isEmpty());
    EXPECT_TRUE(traces.isEmpty());
}

TEST_F(HighLowPoll, RequestsWhileRunningAreDropped)
{
    setTickScale(10);
    GetHighLows();
    refreshHighLows();
    // The second and third requests come while the first poll runs; one command on the wire and
    // one entry trace show they were dropped.
    GetHighLows();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(wireIs(kPollOnWire)) << sim.received().toHex().toStdString();
    EXPECT_EQ(traces.count(QStringLiteral("weatherMod: getHiLows")), 1);
}

TEST_F(HighLowPoll, RefreshAllStartsBothPollsInTurn)
{
    setTickScale(10);
    refreshAllWeather();
    // Started while the current-conditions poll runs: only the highs-and-lows poll is new.
    refreshAllWeather();
    ASSERT_TRUE(waitIdle());
    // The current-conditions poll goes first, and the highs-and-lows poll follows it on the same
    // line.
    EXPECT_TRUE(wireIs(QByteArray("\rLOOP 1\r") + kPollOnWire))
        << sim.received().toHex().toStdString();
    EXPECT_TRUE(WeatherHighLows);
}
