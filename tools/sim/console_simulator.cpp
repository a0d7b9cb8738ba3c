/*
 * Runs the console end of a pseudo-terminal. onReadable drains the master side and splits the
 * input into lines. handleLine counts wake-ups or passes commands to replyFor, and
 * applyCommandFault reshapes each reply for the current fault. queue collects outgoing bytes in
 * m_pending, and pump writes them at the line's pace from a single-shot timer that it re-arms
 * itself. LOOP runs continue through m_loopTimer and sendNextLoop, which share m_loopsLeft with
 * the input path. Nothing is sent unless start() has opened the master, because every sender
 * checks isRunning().
 */
#include "console_simulator.h"

#include "console_packets.h"
#include "pty_line_rate.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr int kDefaultRate = 19200;
// pump uses this to turn bits per second into bytes: 19200 bit/s gives 1920 bytes a second.
constexpr int kBitsPerByte = 10; // start bit, 8 data bits, stop bit

const QByteArray kWakeUpAnswer("\n\r");
const QByteArray kOkLine("\n\rOK\n\r");

struct FaultName
{
    ConsoleSimulator::Fault fault;
    const char *name;
};

// parseFault and faultName share this table, and each name appears once in it.
constexpr FaultName kFaultNames[] = {
    {ConsoleSimulator::Fault::None, "none"},
    {ConsoleSimulator::Fault::NoAnswer, "no-answer"},
    {ConsoleSimulator::Fault::AnswerOnTry, "answer-on-try"},
    {ConsoleSimulator::Fault::NoAck, "no-ack"},
    {ConsoleSimulator::Fault::Truncated, "truncated"},
    {ConsoleSimulator::Fault::BadCrc, "bad-crc"},
    {ConsoleSimulator::Fault::ExtraBytes, "extra-bytes"},
    {ConsoleSimulator::Fault::Garbage, "garbage"},
    {ConsoleSimulator::Fault::LeadLfCr, "lead-lf-cr"},
    {ConsoleSimulator::Fault::Nak, "nak"},
    {ConsoleSimulator::Fault::HangUp, "hang-up"},
};

// The whole text must be a decimal number. "", "3x" and " 3" fail, and so does a value out of int
// range. A leading minus still parses, so callers reject results below 1.
std::optional<int> parseCount(const QByteArray &text)
{
    int value = 0;
    const char *end = text.constData() + text.size();
    const auto [ptr, ec] = std::from_chars(text.constData(), end, value);
    if (text.isEmpty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// Strips only trailing spaces, so "TEST  " matches "TEST" while a trailing tab still makes the
// command unknown.
QByteArray trimTrailingBlanks(QByteArray line)
{
    while (!line.isEmpty() && line.back() == ' ')
        line.chop(1);
    return line;
}

} // namespace

// Both timers are single-shot. pump re-arms its timer with a freshly computed wait each time, and
// the loop timer is restarted for each further packet. PreciseTimer keeps the per-byte waits close
// to the requested milliseconds.
ConsoleSimulator::ConsoleSimulator(QObject *parent)
    : QObject(parent), m_pumpTimer(new QTimer(this)), m_loopTimer(new QTimer(this))
{
    m_pumpTimer->setSingleShot(true);
    m_pumpTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pumpTimer, &QTimer::timeout, this, &ConsoleSimulator::pump);
    m_loopTimer->setSingleShot(true);
    m_loopTimer->setInterval(kLoopIntervalMs);
    connect(m_loopTimer, &QTimer::timeout, this, &ConsoleSimulator::sendNextLoop);
}

ConsoleSimulator::~ConsoleSimulator()
{
    stop();
}

// Returns true at once when already running. The steps must go in this order, since the slave
// cannot be named or opened before grantpt and unlockpt. Any failure records the step and errno
// text, then calls stop() to close whatever was opened.
bool ConsoleSimulator::start()
{
    if (isRunning())
        return true;
    const auto fail = [this](const char *step) {
        m_error = QStringLiteral("%1 failed: %2")
                      .arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
        stop();
        return false;
    };
    m_masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_masterFd < 0)
        return fail("posix_openpt");
    if (grantpt(m_masterFd) != 0)
        return fail("grantpt");
    if (unlockpt(m_masterFd) != 0)
        return fail("unlockpt");
    char name[128] = {};
    if (ptsname_r(m_masterFd, name, sizeof name) != 0)
        return fail("ptsname_r");
    m_slavePath = QString::fromLocal8Bit(name);
    // Holding the slave side ourselves keeps the line up between clients.
    m_slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slaveFd < 0)
        return fail("opening the pty slave");
    termios settings{};
    if (tcgetattr(m_slaveFd, &settings) != 0)
        return fail("tcgetattr");
    // Raw, so nothing is echoed back or held for a line end before a client sets its own mode.
    cfmakeraw(&settings);
    // CLOCAL ignores modem-control lines and CREAD enables the receiver, so the pty accepts input
    // without a carrier.
    settings.c_cflag |= CLOCAL | CREAD;
    // This matches kDefaultRate, which lineRate falls back on.
    cfsetispeed(&settings, B19200);
    cfsetospeed(&settings, B19200);
    if (tcsetattr(m_slaveFd, TCSANOW, &settings) != 0)
        return fail("tcsetattr");

    m_readNotifier = new QSocketNotifier(m_masterFd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &ConsoleSimulator::onReadable);
    // Sample time starts from here. Invalidating m_sinceInput makes the first byte received start
    // a new conversation.
    m_clock.start();
    m_sinceInput.invalidate();
    m_wakeTry = 0;
    m_error.clear();
    return true;
}

// Each step tolerates a partly started or already stopped object, since the notifier pointer and
// descriptors are checked or reset. isRunning() turns false here. m_received and m_bytesSent are
// kept.
void ConsoleSimulator::stop()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    m_pumpTimer->stop();
    m_loopTimer->stop();
    m_pending.clear();
    m_loopsLeft = 0;
    m_line.clear();
    if (m_slaveFd >= 0)
        ::close(m_slaveFd);
    if (m_masterFd >= 0)
        ::close(m_masterFd);
    m_slaveFd = -1;
    m_masterFd = -1;
}

void ConsoleSimulator::setFault(Fault fault, int argument)
{
    // For example, AnswerOnTry with 0 becomes try 1, meaning the first wake-up is answered. Other
    // faults always store 0.
    m_fault = {fault, fault == Fault::AnswerOnTry ? std::max(1, argument) : 0};
}

// Trims the text and splits at the first colon, then compares names exactly and case-sensitively.
// "answer-on-try:3" gives {AnswerOnTry, 3}. "answer-on-try", "answer-on-try:0" and "nak:2" all
// give nothing.
std::optional<ConsoleSimulator::FaultSetting> ConsoleSimulator::parseFault(const QString &text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    const qsizetype colon = latin.indexOf(':');
    const QByteArray name = colon < 0 ? latin : latin.left(colon);
    for (const FaultName &entry : kFaultNames) {
        if (name != entry.name)
            continue;
        if (entry.fault != Fault::AnswerOnTry)
            return colon < 0 ? std::optional(FaultSetting{entry.fault, 0}) : std::nullopt;
        if (colon < 0)
            return std::nullopt;
        const std::optional<int> tryNumber = parseCount(latin.mid(colon + 1));
        if (!tryNumber || *tryNumber < 1)
            return std::nullopt;
        return FaultSetting{entry.fault, *tryNumber};
    }
    return std::nullopt;
}

QString ConsoleSimulator::faultName(Fault fault)
{
    for (const FaultName &entry : kFaultNames) {
        if (entry.fault == fault)
            return QLatin1String(entry.name);
    }
    // A value missing from kFaultNames yields an empty string.
    return {};
}

void ConsoleSimulator::setModelOptions(const WeatherModel::Options &options)
{
    m_model.setOptions(options);
    // Reseeding from options.seed makes the garbage byte sequence repeat for the same seed.
    m_garbageState = 0x9E3779B97F4A7C15ull ^ options.seed;
}

WeatherSample ConsoleSimulator::currentSample() const
{
    // Before start() the clock is invalid, so the model is sampled at time 0.
    const double seconds = m_clock.isValid() ? double(m_clock.elapsed()) / 1000.0 : 0.0;
    return m_model.sample(seconds);
}

int ConsoleSimulator::lineRate() const
{
    const int rate = m_slaveFd >= 0 ? ptyLineRate(m_slaveFd) : 0;
    // Used when the simulator is stopped, or whenever ptyLineRate returns a value that is not
    // positive.
    return rate > 0 ? rate : kDefaultRate;
}

// False when not running or when tcflow fails.
bool ConsoleSimulator::holdClientOutput(bool held)
{
    // The stop sits on the slave side, so the client's writes meet it and nothing is lost.
    return m_slaveFd >= 0 && ::tcflow(m_slaveFd, held ? TCOOFF : TCOON) == 0;
}

void ConsoleSimulator::onReadable()
{
    char buffer[512];
    QByteArray chunk;
    for (;;) {
        // The master is non-blocking, so the loop keeps reading until EAGAIN has collected
        // everything waiting.
        const ssize_t n = ::read(m_masterFd, buffer, sizeof buffer);
        if (n > 0) {
            chunk.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN: all read. Anything else cannot happen while we hold the slave open; stop
        // listening rather than spin on a descriptor that stays readable.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_readNotifier->setEnabled(false);
        break;
    }
    if (chunk.isEmpty())
        return;

    // More than m_conversationGapMs of silence, or no input since start(), resets the wake-up
    // count so the next try counts as 1.
    if (!m_sinceInput.isValid() || m_sinceInput.elapsed() > m_conversationGapMs)
        m_wakeTry = 0;
    m_sinceInput.start();
    m_received.append(chunk);
    emit bytesReceived(chunk);

    // Any byte at all triggers the hang-up, before any line parsing happens.
    if (m_fault.fault == Fault::HangUp) {
        hangUp();
        return;
    }
    // Returns before m_loopsLeft is cleared, so input at a mismatched rate does not stop a running
    // LOOP stream.
    if (m_consoleRate > 0 && lineRate() != m_consoleRate) {
        m_line.clear();
        return;
    }
    // Any input stops the LOOP packets still due, as the console does.
    m_loopsLeft = 0;
    m_loopTimer->stop();

    // A CR LF pair written at once is one line end; a LF that comes later is a wake-up of its own.
    m_lastWasCr = false;
    for (const char c : chunk) {
        const bool lineEnd = c == '\r' || c == '\n';
        if (!lineEnd) {
            m_line.append(c);
            m_lastWasCr = false;
            continue;
        }
        // After a CR, m_line has just been cleared, so an LF that directly follows it is skipped.
        // For "TEST\r\n", only the CR ends the line.
        const bool secondHalf = c == '\n' && m_lastWasCr && m_line.isEmpty();
        m_lastWasCr = c == '\r';
        if (secondHalf)
            continue;
        const QByteArray line = m_line;
        m_line.clear();
        handleLine(line);
        // A slot connected to requestHandled may have stopped the simulator. In that case the rest
        // of the chunk is dropped.
        if (!isRunning())
            return;
    }
}

// With NoAnswer every line, including wake-ups, is reported with an empty reply and nothing is
// queued.
void ConsoleSimulator::handleLine(const QByteArray &line)
{
    QByteArray reply;
    if (m_fault.fault == Fault::NoAnswer) {
        emit requestHandled(line, reply);
        return;
    }
    if (line.isEmpty()) {
        // With AnswerOnTry 3, tries 1 and 2 get nothing, and try 3 and every later try in the
        // conversation are answered because of the >= test.
        ++m_wakeTry;
        if (m_fault.fault != Fault::AnswerOnTry || m_wakeTry >= m_fault.argument)
            reply = kWakeUpAnswer;
    } else {
        m_wakeTry = 0;
        reply = replyFor(trimTrailingBlanks(line));
        // Only non-empty command replies are delayed, and wake-up answers go through the other
        // branch. The lambda holds its own copy of the reply. If the simulator has stopped by the
        // time it fires, queue drops it.
        if (m_replyDelayMs > 0 && !reply.isEmpty()) {
            QTimer::singleShot(m_replyDelayMs, this, [this, reply] { queue(reply); });
            emit requestHandled(line, reply);
            return;
        }
    }
    queue(reply);
    emit requestHandled(line, reply);
}

// Matching is exact and case-sensitive after trailing blanks are trimmed. Unknown commands, and
// LOOP with a count that is missing, invalid or below 1, return empty, so nothing is sent.
QByteArray ConsoleSimulator::replyFor(const QByteArray &command)
{
    if (command == "TEST")
        return applyCommandFault("\n\rTEST\n\r", false);
    if (command == "WRD\x12\x4D")
        return applyCommandFault(QByteArray("\x06\x10", 2), false);
    if (command == "VER")
        return applyCommandFault(kOkLine + "Apr 24 2002\n\r", false);
    if (command == "NVER")
        return applyCommandFault(kOkLine + "1.73\n\r", false);
    if (command == "RXCHECK")
        return applyCommandFault(kOkLine + " 21629 15 0 3204 128\n\r", false);
    if (command == "RECEIVERS")
        return applyCommandFault(kOkLine + '\x01', false);
    if (command == "LAMPS 0" || command == "LAMPS 1") {
        m_lamps = command.back() == '1' ? 1 : 0;
        return applyCommandFault(kOkLine, false);
    }
    if (command == "GETTIME")
        return applyCommandFault(kAck + consolepackets::getTime(QDateTime::currentDateTime()),
                                 true);
    if (command == "HILOWS")
        return applyCommandFault(kAck + consolepackets::hiLows(currentSample()), true);
    // LOOP 3 sends its first packet with the ACK here and leaves m_loopsLeft at 2. sendNextLoop
    // then sends packets 2 and 3, each 2 s after the previous one and without an ACK.
    if (command.startsWith("LOOP ")) {
        const std::optional<int> count = parseCount(command.mid(5));
        if (!count || *count < 1)
            return {};
        m_loopsLeft = *count - 1;
        if (m_loopsLeft > 0)
            m_loopTimer->start();
        return applyCommandFault(kAck + consolepackets::loop(currentSample()), true);
    }
    return {};
}

// carriesCrc marks packet replies, so that BadCrc leaves text replies alone. LOOP packets from
// sendNextLoop have no leading ACK, so NoAck and Nak do not change them, while the other faults
// still apply.
QByteArray ConsoleSimulator::applyCommandFault(const QByteArray &reply, bool carriesCrc)
{
    switch (m_fault.fault) {
    case Fault::NoAck:
        return reply.startsWith(kAck) ? reply.mid(1) : reply;
    case Fault::Truncated:
        // Removes max(1, size / 3) bytes. The 100-byte LOOP reply (ACK plus 99) loses 33 and keeps
        // 67, and the 2-byte WRD reply keeps 1.
        return reply.left(reply.size() - std::max<qsizetype>(1, reply.size() / 3));
    case Fault::BadCrc: {
        if (!carriesCrc)
            return reply;
        QByteArray damaged = reply;
        // XOR with 0x5A changes the low CRC byte, so the CRC over the packet is no longer 0.
        damaged[damaged.size() - 1] = static_cast<char>(damaged.back() ^ 0x5A);
        return damaged;
    }
    case Fault::ExtraBytes:
        return reply + QByteArray("\n\r\xFF", 3);
    case Fault::Garbage: {
        QByteArray noise(reply.size(), '\0');
        for (char &c : noise) {
            // Three shift-and-xor steps advance the state, and each byte takes bits 24 to 31. The
            // state carries over between replies, so repeated replies differ.
            m_garbageState ^= m_garbageState << 13;
            m_garbageState ^= m_garbageState >> 7;
            m_garbageState ^= m_garbageState << 17;
            c = static_cast<char>(m_garbageState >> 24);
        }
        // Never an acknowledgement: garbage must not pass for an accepted command.
        if (!noise.isEmpty() && noise.front() == kAck)
            noise[0] = static_cast<char>(0xA5);
        return noise;
    }
    case Fault::LeadLfCr:
        return kWakeUpAnswer + reply;
    case Fault::Nak:
        return reply.startsWith(kAck) ? kNak + reply.mid(1) : reply;
    case Fault::None:
    case Fault::NoAnswer:
    case Fault::AnswerOnTry:
    case Fault::HangUp:
        break;
    }
    return reply;
}

// Writes at once, bypassing m_pending and the pacing. A full pty buffer or a write error ends the
// loop, and the unwritten rest is dropped. Bytes actually written still count in m_bytesSent.
void ConsoleSimulator::putOnLine(const QByteArray &bytes)
{
    if (!isRunning())
        return;
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_masterFd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        at += written;
        left -= written;
        m_bytesSent += written;
    }
}

QByteArray ConsoleSimulator::strayBytes()
{
    // Six bytes repeated five times makes 30 bytes.
    return kOkLine.repeated(5);
}

void ConsoleSimulator::startLoopStream(int count)
{
    if (!isRunning() || count < 1)
        return;
    m_loopsLeft = count;
    // The first packet goes out immediately. sendNextLoop decrements the count, so `count` packets
    // are sent in all.
    sendNextLoop();
}

void ConsoleSimulator::sendNextLoop()
{
    if (m_loopsLeft <= 0 || !isRunning())
        return;
    --m_loopsLeft;
    // Sent without an ACK, as in a run that another program started.
    queue(applyCommandFault(consolepackets::loop(currentSample()), true));
    if (m_loopsLeft > 0)
        m_loopTimer->start();
}

void ConsoleSimulator::queue(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !isRunning())
        return;
    // A new burst starts only when nothing is pending. Bytes added mid-burst keep the running
    // clock, so they follow the earlier bytes at the same pace instead of going out as a jump.
    const bool idle = m_pending.isEmpty();
    m_pending.append(bytes);
    if (!idle)
        return;
    m_burstClock.start();
    m_burstBytes = 0;
    m_burstRate = lineRate();
    // A zero interval runs pump on the next event-loop pass rather than inside the caller.
    m_pumpTimer->start(0);
}

void ConsoleSimulator::pump()
{
    if (!isRunning() || m_pending.isEmpty())
        return;
    const int rate = lineRate();
    if (rate != m_burstRate) {
        // The client changed the line's rate: the rest goes at the new one.
        m_burstClock.start();
        m_burstBytes = 0;
        m_burstRate = rate;
    }
    // This is the number of whole bytes the line could have carried since the burst began. At
    // 19200 bit/s after 5 ms: 5,000,000 × 19200 / 10^10 = 9.6, so 9 bytes.
    const qint64 dueTotal
        = m_burstClock.nsecsElapsed() * rate / (qint64(kBitsPerByte) * 1000000000);
    const qint64 due = std::min<qint64>(dueTotal - m_burstBytes, m_pending.size());
    if (due > 0) {
        const ssize_t written = ::write(m_masterFd, m_pending.constData(), size_t(due));
        // A failed or short write leaves the remainder in m_pending, and the next wake retries it.
        if (written > 0) {
            m_pending.remove(0, written);
            m_burstBytes += written;
            m_bytesSent += written;
        }
    }
    if (m_pending.isEmpty()) {
        emit sendingFinished();
        return;
    }
    // Wake when the next byte has had its time on the line (a full pty buffer retries likewise).
    const qint64 nextDueNs = (m_burstBytes + 1) * kBitsPerByte * 1000000000 / rate;
    const qint64 waitNs = nextDueNs - m_burstClock.nsecsElapsed();
    m_pumpTimer->start(int(std::max<qint64>(1, (waitNs + 999999) / 1000000)));
}

void ConsoleSimulator::hangUp()
{
    // Closing both descriptors is what makes the client's open device report the hang-up.
    stop();
    emit hungUp();
}
