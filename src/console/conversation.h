#pragma once

#include <QByteArray>
#include <QString>

#include <array>

class SerialPort;

// The rules every exchange with the console follows: the caller holds app().portInUse for the
// whole exchange (SemaphoreLock, in a fiber), wakes the console with up to three tries, sends one
// command once and reads its reply as soon as it can be whole, within the reply wait. All functions
// that touch the port park the calling fiber and must run in one.
namespace weatherMod {

// Byte values of the conversation.
constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kACK = 0x06;

constexpr int kWakeUpTries = 3;
// Ticks between sending and reading, in each wake-up try and for a command.
constexpr int kReplyWaitTicks = 100;
// Length of the wake-up answer LF CR.
constexpr int kWakeUpAnswerLength = 2;

// The trace lines of one caller's wake-up. An empty text writes no line. Index k is try k + 1.
struct WakeUpTraces
{
    // Before the try's CR is written.
    std::array<QString, kWakeUpTries> beforeTry;
    // After the try's read, before its reply is tested.
    std::array<QString, kWakeUpTries> afterRead;
    // The try found the console awake.
    std::array<QString, kWakeUpTries> success;
    // The try went unanswered (after its test, before the next try).
    std::array<QString, kWakeUpTries> missed;

    // The lines of the polls and the lamp command for a routine prefix such as
    // "weatherMod: refreshWeather": "<prefix>: try 1" before the first CR, "<prefix>: try 2" before
    // the second, "<prefix>: try 3" after the second read, "<prefix>: success N" and
    // "<prefix>: portSuccess=False (1)" after the third miss.
    static WakeUpTraces tryStyle(const QString &prefix);
};

// Ticks each try waits before it reads; the start-up port test gives its first try longer.
using WakeUpWaits = std::array<int, kWakeUpTries>;
constexpr WakeUpWaits kDefaultWakeUpWaits{kReplyWaitTicks, kReplyWaitTicks, kReplyWaitTicks};

// True only for exactly LF CR: an echo, a lone LF, two answers in one read or left-over bytes
// around the answer are no answer.
bool isWakeUpAnswer(const QByteArray &reply);
// True when the reply's first byte is the acknowledgement; an empty reply is not accepted.
bool isAcknowledged(const QByteArray &reply);

// Real-time milliseconds that `bytes` take on a line of `baudRate` bits per second with one start
// and one stop bit, rounded up. A rate of 0 or less counts as 19200.
int transferTimeMs(int bytes, int baudRate);
// How long a short read may keep waiting for the rest of a reply: one and a half times the whole
// reply's transfer time, never shortened by the tick speed-up.
int readOnAllowanceMs(int fullLength, int baudRate);

// Drops input that is already waiting (the unread answer of a lamp command, the tail of a late
// reply) so that it cannot spoil the next wake-up. wakeConsole does this itself.
void discardStaleInput(SerialPort &port);

// After a send: first looks when the whole reply could have crossed the line (its transfer time
// and a little over for the line's lag, but no later than the reply wait or a quarter second);
// when nothing has come by then, waits on the line for the reply's first byte, up to `ticks` and
// the read-on allowance at the port's rate, and reads as soon as it is there. When fewer than
// `fullLength` bytes have come, keeps reading, sleeping for the bytes still missing each time,
// until the full length has arrived or the allowance, counted from the end of the reply wait or
// from the first byte seen, whichever is later, has passed; a reply whose first byte is not
// `leadingByte` (0: any) ends the read at the look that sees it. When exactly the full length has
// arrived, looks once more within a few byte times. Bytes beyond the full length are kept, so an
// over-long reply can still be rejected.
QByteArray readReply(SerialPort &port, int ticks, int fullLength, char leadingByte = 0);

// A text reply, whose length is not known beforehand: waits on the line for its first byte up to
// the length of `ticks` in real time, then reads until the line has been quiet for a few byte
// times, within that wait plus the read-on allowance of the longest text, whatever the tick
// speed-up.
QByteArray readTextReply(SerialPort &port, int ticks);

// The wake-up: discards stale input, then up to three tries of CR, XmitWait, Flush and readReply
// with the try's wait. True on the first try answered with exactly LF CR. A try answered wrongly
// still takes its whole wait before the next CR. Writes the caller's trace lines.
bool wakeConsole(SerialPort &port, const WakeUpTraces &traces,
                 const WakeUpWaits &waits = kDefaultWakeUpWaits);

// One command: writes `command` and a CR once, XmitWait, Flush, then readReply with the reply
// wait and `fullLength` (the ACK included, which must lead), or readTextReply when `fullLength`
// is 0. No retry. The caller tests isAcknowledged.
QByteArray sendCommand(SerialPort &port, const QByteArray &command, int fullLength);

// A command whose answer is not read (the lamps): writes `command` and a CR, XmitWait, Flush.
void sendCommandNoReply(SerialPort &port, const QByteArray &command);

} // namespace weatherMod
