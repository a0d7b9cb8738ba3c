#include "conversation.h"

#include "app.h"
#include "serial_port.h"
#include "thread.h"
#include "weather_mod.h"

#include <QElapsedTimer>

#include <algorithm>

namespace weatherMod {

namespace {

// One start bit, eight data bits, one stop bit.
constexpr int kBitsPerByte = 10;
constexpr int kDefaultRate = 19200;
// How often a short reply is looked at again while the rest may still be on the line.
constexpr int kReadOnStepMs = 5;

void trace(const QString &line)
{
    if (!line.isEmpty())
        app().dbgOut(line);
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

void discardStaleInput(SerialPort &port)
{
    // One turn of the event loop lets the port take in what the line has already delivered.
    yieldNow();
    port.Poll();
    port.ReadAll();
}

QByteArray readReply(SerialPort &port, int ticks, int fullLength)
{
    wait(ticks);
    port.Poll();
    QByteArray reply = port.ReadAll();
    if (reply.size() >= fullLength)
        return reply;

    // The rest of a reply that was still on the line gets a bounded real-time allowance: a slow
    // line or a late console must not lose the tail, and the tick speed-up must not cut it short.
    const int allowance = readOnAllowanceMs(fullLength, port.baudRate());
    QElapsedTimer elapsed;
    elapsed.start();
    while (reply.size() < fullLength && port.isOpen()) {
        const qint64 left = allowance - elapsed.elapsed();
        if (left <= 0)
            break;
        sleepRealMs(static_cast<int>(std::min<qint64>(left, kReadOnStepMs)));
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
        port.Write(QByteArray(1, kCR));
        port.XmitWait();
        port.Flush();
        const QByteArray reply = readReply(port, waits[i], kWakeUpAnswerLength);
        trace(traces.afterRead[i]);
        if (isWakeUpAnswer(reply)) {
            trace(traces.success[i]);
            return true;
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
    return readReply(port, kReplyWaitTicks, fullLength);
}

void sendCommandNoReply(SerialPort &port, const QByteArray &command)
{
    port.Write(command + kCR);
    port.XmitWait();
    port.Flush();
}

} // namespace weatherMod
