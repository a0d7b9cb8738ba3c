// Over-long and early-ending replies at slow line rates, on the simulator's pty. A poll's reply
// followed by stray bytes must be rejected however it arrived (in the first read or through the
// read-on), and the stray bytes must not cost the conversation waiting behind the poll its first
// wake-up try. Tick waits run ten times faster; the line's pacing stays in real time.

#include "test_high_low_line.h"

#include "conversation.h"
#include "high_low_decoder.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace weatherMod;
using highlowtest::ConsoleLine;

namespace {

constexpr double kTickScale = 10;
constexpr int kLoopReplyLength = 100;
constexpr int kStrayBytes = 3; // the simulator's extra-bytes fault: LF CR 0xFF

enum class Poll { Loop, HiLows };

struct LineCase
{
    Poll poll;
    int rate;
    bool late;
};

std::string caseName(const ::testing::TestParamInfo<LineCase> &info)
{
    return std::string(info.param.poll == Poll::Loop ? "Loop" : "HiLows") + "_"
        + std::to_string(info.param.rate) + (info.param.late ? "_Late" : "_AtOnce");
}

class OverLongReply : public ConsoleLine, public ::testing::WithParamInterface<LineCase>
{
protected:
    void SetUp() override
    {
        ConsoleLine::SetUp();
        setTickScale(kTickScale);
    }

    static int replyLength(Poll poll)
    {
        return poll == Poll::Loop ? kLoopReplyLength : 1 + kHiLowsPacketLength;
    }
    static QByteArray command(Poll poll) { return poll == Poll::Loop ? "LOOP 1" : "HILOWS"; }
    static QString prefix(Poll poll)
    {
        return poll == Poll::Loop ? QStringLiteral("weatherMod: refreshWeather")
                                  : QStringLiteral("weatherMod: getHiLows");
    }
    static QString failurePrefix(Poll poll)
    {
        return poll == Poll::Loop ? QStringLiteral("weatherMod: parseWeatherPacket: Failed ")
                                  : QStringLiteral("weatherMod: parseHiLows: Failed ");
    }
    static void startPoll(Poll poll)
    {
        if (poll == Poll::Loop)
            getWeather();
        else
            GetHighLows();
    }
    // The reply wait as the tick speed-up makes it.
    static int scaledWaitMs() { return int(kReplyWaitTicks * 1000 / 60 / kTickScale); }
};

} // namespace

// A late reply starts after the first read, a little past the reply wait, so that all of it comes
// through the read-on. A reply at once is caught whole by the first read at 19200 bit/s, and only
// in part at the slower rates.
TEST_P(OverLongReply, RejectedAndTheNextConversationWakesOnItsFirstTry)
{
    const LineCase c = GetParam();
    const int fullLength = replyLength(c.poll) + kStrayBytes;
    const int lateMs = scaledWaitMs() + transferTimeMs(fullLength, c.rate) / 4;
    app().masterPort->Close();
    setRate(c.rate);
    sim.setFault(ConsoleSimulator::Fault::ExtraBytes);
    sim.setReplyDelayMs(c.late ? lateMs : 0);
    // Only the poll's reply is faulty: the lamp command behind it meets a sound console.
    QObject::connect(&sim, &ConsoleSimulator::requestHandled, &sim,
                     [this, c](const QByteArray &request, const QByteArray &) {
                         if (request == command(c.poll)) {
                             sim.setFault(ConsoleSimulator::Fault::None);
                             sim.setReplyDelayMs(0);
                         }
                     });

    QElapsedTimer elapsed;
    elapsed.start();
    startPoll(c.poll);
    ASSERT_TRUE(testsupport::waitUntil([] { return app().portInUse.available() == 0; }));
    // The next conversation waits on the line and takes it the moment the poll lets go, while
    // the stray bytes may still be on their way.
    controlLight(1);
    ASSERT_TRUE(waitIdle());

    // Usually the size test refuses it; under load the read-on's real-time allowance can run out
    // one byte short, and a reply cut there fails the start test instead. Either way nothing is
    // stored.
    const bool rejected = std::any_of(traces.cbegin(), traces.cend(), [c](const QString &line) {
        return line.startsWith(failurePrefix(c.poll));
    });
    const QStringList lamp = tracesStartingWith(QStringLiteral("weatherMod: controlLight: "));
    const int wakeTry = lamp.contains(QStringLiteral("weatherMod: controlLight: success 1")) ? 1
        : lamp.contains(QStringLiteral("weatherMod: controlLight: success 2"))               ? 2
        : lamp.contains(QStringLiteral("weatherMod: controlLight: success 3"))               ? 3
                                                                                             : 0;
    std::printf("| %-6s | %5d | %-7s | %s | next wake-up try %d | %lld ms |\n",
                c.poll == Poll::Loop ? "LOOP" : "HILOWS", c.rate, c.late ? "late" : "at once",
                rejected ? "rejected" : "ACCEPTED", wakeTry, elapsed.elapsed());

    EXPECT_TRUE(traces.contains(prefix(c.poll) + QStringLiteral(": ACK for ")
                                + QString::fromLatin1(command(c.poll).split(' ').front())))
        << traces.join(u'\n').toStdString();
    EXPECT_TRUE(rejected) << traces.join(u'\n').toStdString();
    EXPECT_EQ(wakeTry, 1) << lamp.join(u'\n').toStdString();
    EXPECT_EQ(sim.lampState(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    LineRates, OverLongReply,
    ::testing::Values(LineCase{Poll::HiLows, 19200, false}, LineCase{Poll::HiLows, 19200, true},
                      LineCase{Poll::HiLows, 2400, false}, LineCase{Poll::HiLows, 2400, true},
                      LineCase{Poll::HiLows, 1200, false}, LineCase{Poll::HiLows, 1200, true},
                      LineCase{Poll::Loop, 19200, false}, LineCase{Poll::Loop, 19200, true},
                      LineCase{Poll::Loop, 2400, false}, LineCase{Poll::Loop, 2400, true},
                      LineCase{Poll::Loop, 1200, false}, LineCase{Poll::Loop, 1200, true}),
    caseName);

// A reply whose first byte is not the acknowledgement is rejected whatever follows, so the read-on
// does not wait for the rest: at 1200 bit/s the poll is over while most of the 439 bytes are still
// on their way, instead of holding the line for the whole reply.
TEST_F(ConsoleLine, AReplyNotLedByTheAcknowledgementEndsTheReadOnAtOnce)
{
    setTickScale(1);
    app().masterPort->Close();
    setRate(1200);
    sim.setFault(ConsoleSimulator::Fault::Garbage);
    QElapsedTimer conversation;
    QObject::connect(&sim, &ConsoleSimulator::requestHandled, &sim,
                     [&](const QByteArray &request, const QByteArray &) {
                         if (request == "HILOWS")
                             conversation.start();
                     });
    GetHighLows();
    ASSERT_TRUE(waitIdle());
    const bool stillSending = sim.isSending();
    ASSERT_TRUE(conversation.isValid());
    std::printf("HILOWS not led by ACK at 1200 bit/s: line held %lld ms after the command\n",
                conversation.elapsed());
    EXPECT_TRUE(traces.contains(QStringLiteral("weatherMod: getHiLows: missed ACK for HILOWS")));
    EXPECT_TRUE(stillSending);
}

// The same reply starting only after the first read: the read-on sees its first byte and ends,
// instead of sleeping through the time the whole reply would take.
TEST_F(ConsoleLine, ALateReplyNotLedByTheAcknowledgementEndsTheReadOnAtItsFirstByte)
{
    setTickScale(1);
    app().masterPort->Close();
    setRate(1200);
    sim.setFault(ConsoleSimulator::Fault::Garbage);
    sim.setReplyDelayMs(kReplyWaitTicks * 1000 / 60 + 300);
    qint64 sentBeforeReply = -1;
    QObject::connect(&sim, &ConsoleSimulator::requestHandled, &sim,
                     [&](const QByteArray &request, const QByteArray &) {
                         if (request == "HILOWS")
                             sentBeforeReply = sim.bytesSent();
                     });
    GetHighLows();
    ASSERT_TRUE(waitIdle());
    ASSERT_GE(sentBeforeReply, 0);
    const qint64 sentOfReply = sim.bytesSent() - sentBeforeReply;
    std::printf("late HILOWS not led by ACK at 1200 bit/s: %lld of %d bytes sent when the poll "
                "ended\n",
                sentOfReply, 1 + kHiLowsPacketLength);
    EXPECT_TRUE(traces.contains(QStringLiteral("weatherMod: getHiLows: missed ACK for HILOWS")));
    EXPECT_LT(sentOfReply, (1 + kHiLowsPacketLength) / 4);
}
