#include "conversation.h"

#include "debug_log.h"

#include "serial_port.h"
#include "thread.h"
#include "weather_mod.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace weatherMod {

namespace {

// One start bit, eight data bits, one stop bit.
constexpr int kBitsPerByte = 10;
constexpr int kDefaultRate = 19200;
// Byte times of silence after which the line counts as quiet.
constexpr int kQuietBytes = 3;
// Floor of that silence: a byte is not on time to the millisecond once the scheduler and a
// pseudo-terminal's writer stand between the line and the reader.
constexpr int kQuietFloorMs = 10;
// What a reply may lag behind its transfer time: the console's turnaround and the hand-over
// between the line and the reader (a pseudo-terminal's writer, the scheduler). A look that
// comes this much after a reply should have ended finds it whole, instead of one byte short
// and waking again for it.
constexpr int kLineLagMs = 4;
// Longest sleep before the first look at a reply: a reply that starts wrong is seen by then.
constexpr int kFirstLookBoundMs = 250;
// Bound of the stale-input discard, also on a line that never falls quiet.
constexpr int kDiscardBoundMs = 100;
// Bound of a text reply: the longest the console sends, at the line's rate.
constexpr int kLongestTextReply = 80;
// Most that one reply keeps: a device that talks on its own must not fill memory.
constexpr int kMostReplyBytes = 4096;

void trace(const QString &line)
{
    if (!line.isEmpty())
        qCDebug(lcConsole).noquote() << line;
}

// Real-time milliseconds of a tick wait at the current speed-up, rounded up.
int realMsOfTicks(int ticks)
{
    if (ticks <= 0)
        return 0;
    return static_cast<int>(std::ceil(ticks * 1000.0 / 60.0 / tickScale()));
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

} // namespace

WakeUpTraces WakeUpTraces::tryStyle(const QString &prefix)
{
    WakeUpTraces traces;
    traces.beforeTry[0] = prefix + QStringLiteral(": try 1");
    traces.beforeTry[1] = prefix + QStringLiteral(": try 2");
    traces.afterRead[1] = prefix + QStringLiteral(": try 3");
    for (int i = 0; i < kWakeUpTries; ++i)
        traces.success[i] = prefix + QStringLiteral(": success ") + QString::number(i + 1);
    traces.missed[kWakeUpTries - 1] = prefix + QStringLiteral(": portSuccess=False (1)");
    return traces;
}

bool isWakeUpAnswer(const QByteArray &reply)
{
    return reply.size() == kWakeUpAnswerLength && reply[0] == kLF && reply[1] == kCR;
}

bool isAcknowledged(const QByteArray &reply)
{
    return !reply.isEmpty() && reply[0] == kACK;
}

int transferTimeMs(int bytes, int baudRate)
{
    const long long rate = baudRate > 0 ? baudRate : kDefaultRate;
    const long long bits = static_cast<long long>(std::max(bytes, 0)) * kBitsPerByte * 1000;
    return static_cast<int>((bits + rate - 1) / rate);
}

int readOnAllowanceMs(int fullLength, int baudRate)
{
    const int transfer = transferTimeMs(fullLength, baudRate);
    return transfer + (transfer + 1) / 2;
}

int quietMs(int baudRate)
{
    return std::max(transferTimeMs(kQuietBytes, baudRate), kQuietFloorMs);
}

void discardStaleInput(SerialPort &port)
{
    // The tail of a late reply may still be on the line: drop input until the line has been quiet
    // for a few byte times, bounded so that a device that never stops cannot hold the line. The
    // silence counts from the port's last byte, so a line that has been quiet since the last
    // exchange is not waited on again.
    const int quiet = quietMs(port.baudRate());
    QElapsedTimer elapsed;
    elapsed.start();
    QDeadlineTimer quietAt(std::max<qint64>(quiet - port.msSinceInput(), 0), Qt::PreciseTimer);
    yieldNow();
    while (port.isOpen()) {
        port.Poll();
        if (!port.ReadAll().isEmpty())
            quietAt = QDeadlineTimer(quiet, Qt::PreciseTimer);
        if (quietAt.hasExpired() || elapsed.elapsed() >= kDiscardBoundMs)
            break;
        sleepRealMs(static_cast<int>(std::clamp<qint64>(
            std::min<qint64>(quietAt.remainingTime(), kDiscardBoundMs - elapsed.elapsed()), 1,
            kDiscardBoundMs)));
    }
}

QByteArray readTextReply(SerialPort &port, int ticks)
{
    // The reply wait in real time, so that the tick speed-up does not cut a slow line's text.
    const int realWaitMs = ticks * 1000 / 60;
    const QDeadlineTimer bound(realWaitMs + readOnAllowanceMs(kLongestTextReply, port.baudRate()),
                               Qt::PreciseTimer);
    const int quiet = quietMs(port.baudRate());
    // Until the reply begins the wait is the whole real-time reply wait; the line's first byte
    // ends it at once.
    if (!port.WaitReadable(realWaitMs))
        return port.ReadAll();
    QByteArray reply = port.ReadAll();
    // Once it has begun, silence ends it: the fiber sleeps a quiet spell and looks whether the
    // line brought more meanwhile.
    while (port.isOpen() && reply.size() < kMostReplyBytes && !bound.hasExpired()) {
        port.SleepWhileReceiving(std::min(quiet, remainingMs(bound)));
        port.Poll();
        const QByteArray more = port.ReadAll();
        if (more.isEmpty())
            break;
        reply += more;
    }
    return reply;
}

QByteArray readReply(SerialPort &port, int ticks, int fullLength, char leadingByte)
{
    // One deadline for the first byte: the reply wait, then the read-on allowance in real time,
    // so that a late console is still heard and the tick speed-up does not cut it short.
    const int rate = port.baudRate();
    const int waitMs = realMsOfTicks(ticks);
    const int allowance = readOnAllowanceMs(fullLength, rate);
    QElapsedTimer elapsed;
    elapsed.start();
    QDeadlineTimer deadline(waitMs + allowance, Qt::PreciseTimer);
    // The command has left the line: the whole reply cannot be there before it has had its
    // transfer time, so the fiber sleeps that long before the first look instead of waking at the
    // first byte and again for the rest. The first look comes no later than the reply wait, so
    // the rest's allowance is counted as before, and no later than a bound, so that a reply that
    // starts wrong still lets go of the line soon.
    const int firstLookMs
        = std::min({transferTimeMs(fullLength, rate) + kLineLagMs, kFirstLookBoundMs, waitMs});
    bool firstLookDone = firstLookMs <= 0;
    bool waitedOut = false;
    QByteArray reply;
    const auto wrongStart
        = [&] { return leadingByte != 0 && !reply.isEmpty() && reply[0] != leadingByte; };
    while (port.isOpen()) {
        const bool hadNone = reply.isEmpty();
        port.Poll();
        reply += port.ReadAll();
        if (hadNone && !reply.isEmpty()) {
            // The rest of the reply gets the allowance from the end of the reply wait or from
            // its first byte, whichever is later: a slow line must not lose the tail.
            const qint64 restMs = std::max<qint64>(waitMs, elapsed.elapsed()) + allowance;
            deadline
                = QDeadlineTimer(std::max<qint64>(restMs - elapsed.elapsed(), 0), Qt::PreciseTimer);
        }
        // A reply that starts wrong is rejected however it goes on: no need to hold the line
        // for it.
        if (wrongStart())
            return reply;
        if (reply.size() >= fullLength || deadline.hasExpired() || (reply.isEmpty() && waitedOut))
            break;
        if (reply.isEmpty() && firstLookDone) {
            // The console is late: the line's first byte ends the wait, or the deadline does.
            waitedOut = !port.WaitReadable(remainingMs(deadline));
            continue;
        }
        // The bytes still missing cannot all arrive sooner than the line carries them, so the
        // fiber sleeps that long at once, with a little over for the lag between the line and
        // the reader, instead of looking again and again at a growing reply.
        const int missing = reply.isEmpty()
            ? firstLookMs
            : transferTimeMs(fullLength - static_cast<int>(reply.size()), rate) + kLineLagMs;
        firstLookDone = true;
        port.SleepWhileReceiving(std::min(std::max(missing, 1), remainingMs(deadline)));
    }
    // Already too long: rejected as it stands.
    if (reply.size() > fullLength)
        return reply;
    if (reply.size() == fullLength && port.isOpen()) {
        // Stopping at exactly the expected length would hide a surplus still on the line: give
        // it a few byte times and look once more, so an over-long reply is still rejected.
        port.WaitReadable(quietMs(port.baudRate()));
        port.Poll();
        reply += port.ReadAll();
    }
    return reply;
}

bool wakeConsole(SerialPort &port, const WakeUpTraces &traces, const WakeUpWaits &waits)
{
    discardStaleInput(port);
    for (int i = 0; i < kWakeUpTries; ++i) {
        trace(traces.beforeTry[i]);
        const QDeadlineTimer tryEnd(realMsOfTicks(waits[i]), Qt::PreciseTimer);
        port.Write(QByteArray(1, kCR));
        port.XmitWait();
        port.Flush();
        const QByteArray reply = readReply(port, waits[i], kWakeUpAnswerLength, kLF);
        trace(traces.afterRead[i]);
        if (isWakeUpAnswer(reply)) {
            trace(traces.success[i]);
            return true;
        }
        // A wrong answer still takes its try's whole reply wait, so the tries keep their pace
        // however soon the console spoke, and what it sends meanwhile (the rest of a stream, a
        // late echo) goes with this try instead of spoiling the next one's answer.
        if (i + 1 < kWakeUpTries && port.isOpen() && !tryEnd.hasExpired()) {
            port.SleepWhileReceiving(remainingMs(tryEnd));
            port.ReadAll();
        }
        trace(traces.missed[i]);
    }
    return false;
}

QByteArray sendCommand(SerialPort &port, const QByteArray &command, int fullLength)
{
    port.Write(command + kCR);
    port.XmitWait();
    port.Flush();
    if (fullLength <= 0)
        return readTextReply(port, kReplyWaitTicks);
    return readReply(port, kReplyWaitTicks, fullLength, kACK);
}

void sendCommandNoReply(SerialPort &port, const QByteArray &command)
{
    port.Write(command + kCR);
    port.XmitWait();
    port.Flush();
}

} // namespace weatherMod
