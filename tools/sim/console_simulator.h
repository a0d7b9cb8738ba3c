#pragma once

#include "weather_model.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <algorithm>
#include <optional>

class QSocketNotifier;
class QTimer;

// A weather-station console on a pseudo-terminal, for tests and demos. Clients open slavePath()
// like a serial device. The simulator keeps its own slave descriptor open, so a client closing
// the device never hangs the line up; only stop() (or the hang-up fault) does.
//
// Requests are lines ended by CR or LF (a CR LF pair that arrives at once ends one line). An
// empty line is a wake-up (answered LF CR); the commands LOOP n, HILOWS, LAMPS 0/1, TEST, WRD
// (followed by the bytes 0x12 0x4D), VER, NVER, RXCHECK, RECEIVERS and GETTIME are answered as
// the console answers them. Unknown lines get no answer. A byte arriving while LOOP packets are
// still due stops them, as on the console.
//
// Output is paced at the line's rate, read from the pty settings (which the client sets when it
// opens the device) each time bytes are sent, at 10 bits per byte, so a short wait on the client
// side misses a long reply just as it would on a real line.
//
// Conversation (for the answer-on-try fault): a conversation begins with the first wake-up after
// the simulator started, after any command line, or after more than conversationGapMs() of
// silence on the line (nothing received; kConversationGapMs unless set). Wake-up tries of one
// conversation, 100 ticks apart on the client side, count 1, 2, 3, ... within it. A client that
// gives up after three unanswered tries and starts its next conversation at once is still in the
// same conversation here: its next try counts 4.
//
// Faults: NoAck, Truncated, BadCrc, ExtraBytes, Garbage, LeadLfCr and Nak change only command
// replies (each LOOP
// packet too); the wake-up stays answered so that a client gets as far as its command. A reply
// delay, independent of the fault, holds every command reply back before its first byte (a
// console busy with its own work answers late); wake-up answers are never delayed.
//
// Start-up conditions, independent of the fault: bytes already waiting on the line when a client
// opens it (putOnLine before the client opens), and a console still sending LOOP packets that
// another program asked for (startLoopStream), until a byte arrives.
class ConsoleSimulator : public QObject
{
    Q_OBJECT
public:
    enum class Fault {
        None,
        NoAnswer, // ignores everything
        AnswerOnTry, // ignores the first N-1 wake-ups of each conversation
        NoAck, // command replies lack their leading 0x06
        Truncated, // command replies lose their last third
        BadCrc, // packets (LOOP, HILOWS, GETTIME) carry a wrong CRC
        ExtraBytes, // command replies are followed by LF CR 0xFF
        Garbage, // command replies become random bytes of the same length, never led by 0x06
        LeadLfCr, // command replies are led by LF CR before their 0x06
        Nak, // command replies are led by 0x15 in place of their 0x06
        HangUp, // the next byte received closes the pty (the program then exits)
    };

    struct FaultSetting
    {
        Fault fault = Fault::None;
        int argument = 0; // the try that is answered, for AnswerOnTry
    };

    static constexpr int kConversationGapMs = 3000;
    // The console's spacing of consecutive LOOP packets.
    static constexpr int kLoopIntervalMs = 2000;

    explicit ConsoleSimulator(QObject *parent = nullptr);
    ~ConsoleSimulator() override;

    // Opens the pty (raw, 19200 bit/s until a client sets another rate). False with
    // errorString() when the system refuses.
    bool start();
    // Closes the pty; a client's open device then reports a hang-up.
    void stop();
    bool isRunning() const { return m_masterFd >= 0; }
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

    void setFault(Fault fault, int argument = 0);
    int conversationGapMs() const { return m_conversationGapMs; }
    void setConversationGapMs(int ms) { m_conversationGapMs = ms; }
    FaultSetting fault() const { return m_fault; }
    // Milliseconds between a command line and the first byte of its reply; 0 (the default) sends
    // at once.
    void setReplyDelayMs(int ms) { m_replyDelayMs = std::max(ms, 0); }
    int replyDelayMs() const { return m_replyDelayMs; }
    // The console's own rate; 0 (the default) follows whatever rate the client sets. While the
    // line runs at another rate, what the client sends reaches the console as framing noise and
    // gets no answer.
    void setConsoleRate(int bitsPerSecond) { m_consoleRate = std::max(bitsPerSecond, 0); }
    // Holds the client's output back (a line whose flow control stays off): its writes find the
    // line full until released. False when the pty refuses.
    bool holdClientOutput(bool held);
    // "none", "no-answer", "answer-on-try:N", "no-ack", "truncated", "bad-crc", "extra-bytes",
    // "garbage", "lead-lf-cr", "nak", "hang-up"; nothing for an unknown name or a missing or bad
    // N.
    static std::optional<FaultSetting> parseFault(const QString &text);
    static QString faultName(Fault fault);

    // Puts `bytes` into the client's input at once, unpaced, as if they had arrived before it
    // looked: left-overs of an earlier exchange, noise of a line being plugged in.
    void putOnLine(const QByteArray &bytes);
    // The bytes that putOnLine gets for stray input at start: LF CR "OK" LF CR, five times.
    static QByteArray strayBytes();
    // Sends LOOP packets (without their acknowledgement) every kLoopIntervalMs, the first at
    // once, until `count` have gone or a byte arrives: a console left in a LOOP run.
    void startLoopStream(int count = 10000);

    // The weather: a deterministic function of the options and the time since start().
    void setModelOptions(const WeatherModel::Options &options);
    WeatherModel::Options modelOptions() const { return m_model.options(); }
    WeatherSample currentSample() const;

    // Every byte received since start (or the last clearReceived), in order: the bytes on the
    // wire from the client.
    QByteArray received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    // Bytes the simulator has put on the line so far.
    qint64 bytesSent() const { return m_bytesSent; }
    // True while reply bytes still wait for their turn on the line.
    bool isSending() const { return !m_pending.isEmpty() || m_loopsLeft > 0; }
    // The lamp state last commanded: -1 before any LAMPS command.
    int lampState() const { return m_lamps; }
    // The line rate that pacing uses now, in bits per second.
    int lineRate() const;

signals:
    void bytesReceived(const QByteArray &bytes);
    // One request line was handled; reply holds what was queued for it (empty when ignored).
    // LOOP n with n > 1 reports only its first packet here.
    void requestHandled(const QByteArray &request, const QByteArray &reply);
    // Every queued byte has left.
    void sendingFinished();
    // The pty was closed by the hang-up fault.
    void hungUp();

private:
    void onReadable();
    void handleLine(const QByteArray &line);
    QByteArray replyFor(const QByteArray &line);
    QByteArray applyCommandFault(const QByteArray &reply, bool carriesCrc);
    void queue(const QByteArray &bytes);
    void pump();
    void sendNextLoop();
    void hangUp();

    int m_masterFd = -1;
    int m_slaveFd = -1;
    QString m_slavePath;
    QString m_error;
    QSocketNotifier *m_readNotifier = nullptr;
    QTimer *m_pumpTimer = nullptr;
    QTimer *m_loopTimer = nullptr;

    WeatherModel m_model;
    QElapsedTimer m_clock;
    FaultSetting m_fault;
    quint64 m_garbageState = 0x9E3779B97F4A7C15ull;

    QByteArray m_received;
    QByteArray m_line;
    bool m_lastWasCr = false;
    QByteArray m_pending;
    qint64 m_bytesSent = 0;
    // Pacing: bytes sent since the current burst began, and when it began.
    QElapsedTimer m_burstClock;
    qint64 m_burstBytes = 0;
    int m_burstRate = 0;

    int m_loopsLeft = 0;
    int m_lamps = -1;
    int m_wakeTry = 0;
    int m_conversationGapMs = kConversationGapMs;
    int m_replyDelayMs = 0;
    int m_consoleRate = 0;
    QElapsedTimer m_sinceInput;
};
