/*
 * Runs the port test started from the settings dialog. It clears the dialog's result fields and
 * opens a fresh port at the chosen row and rate while holding the shared port lock. It then wakes
 * the console and, if the console answers, fills the fields from a series of diagnostic commands.
 * The weatherMod functions turn raw console replies into the texts the fields show. Event_Run sets
 * the order: wakeUp must succeed before runDiagnostics runs, and on every way out the test port is
 * closed and the controls are enabled again.
 */
#include "settings_test_thread.h"

#include "debug_log.h"

#include "app.h"
#include "conversation.h"
#include "fiber_semaphore.h"
#include "serial_port.h"

#include <array>

namespace weatherMod {

namespace {

bool isLineEnd(char c)
{
    return c == kCR || c == kLF;
}

} // namespace

// Example with removeOK and trimEnd: "\n\rOK\n12\r\n" loses its leading "\n\r", then the trailing
// "\n" and "\r", then "OK", then the "\n" that follows it, leaving "12"; an input made only of
// line ends gives an empty array.
QByteArray cleanString(const QByteArray &s, bool removeOK, bool trimEnd)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Each removal cleans the remainder again with the same rules, first rule first.
    for (;;) {
        if (begin < end && isLineEnd(s[begin])) {
            ++begin;
        } else if (trimEnd && begin < end && isLineEnd(s[end - 1])) {
            --end;
        } else if (removeOK && end - begin >= 2 && s[begin] == 'O' && s[begin + 1] == 'K') {
            begin += 2;
        } else {
            break;
        }
    }
    return s.mid(begin, end - begin);
}

// Rows 0 to 5 give 1200 up to 19200 in order; any other row, such as -1 or 6, falls back to 19200.
int baudCodeForRow(int row)
{
    static constexpr std::array<int, 6> codes{SerialPort::Baud1200,  SerialPort::Baud2400,
                                              SerialPort::Baud4800,  SerialPort::Baud9600,
                                              SerialPort::Baud14400, SerialPort::Baud19200};
    if (row < 0 || row >= static_cast<int>(codes.size()))
        return SerialPort::Baud19200;
    return codes[static_cast<std::size_t>(row)];
}

// Value -1, which runDiagnostics passes when the type byte is missing, gives "Unknown" like any
// other unlisted code.
QString stationTypeText(int value)
{
    switch (value) {
    case 0:
        return QStringLiteral("Wizard 3");
    case 1:
        return QStringLiteral("Wizard 2");
    case 2:
        return QStringLiteral("Monitor");
    case 3:
        return QStringLiteral("Perception");
    case 4:
        return QStringLiteral("GroWeather");
    case 5:
        return QStringLiteral("Energy Enviromonitor");
    case 6:
        return QStringLiteral("Health Enviromonitor");
    case 16:
        return QStringLiteral("Vantage Pro");
    default:
        return QStringLiteral("Unknown");
    }
}

// Bit n set shows the digit n+1, clear shows '_': for example, 0x05 gives "1_3_____".
QString transmitterMap(unsigned char receivers)
{
    QString map;
    for (int bit = 0; bit < 8; ++bit)
        map += (receivers & (1u << bit)) ? QChar(u'1' + bit) : QChar(u'_');
    return map;
}

// Example: bytes 5, 7, 14, 3, 2, 124 at positions 2 to 7 read as 14:07:05 on day 3 of month 2 in
// year 1900+124, and give "14:07:05  February 3, 2024"; the hour is not padded.
QString consoleTimeText(const QByteArray &reply)
{
    static const std::array<const char *, 12> months{
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    // Positions count from 1, so the reply's first byte (position 1) is skipped, and positions 8
    // and 9 are never read.
    auto byteAt
        = [&reply](int position) { return static_cast<unsigned char>(reply[position - 1]); };
    const int seconds = byteAt(2);
    const int minutes = byteAt(3);
    const int hour = byteAt(4);
    const int day = byteAt(5);
    const int month = byteAt(6);
    const int year = byteAt(7) + 1900;
    QString text = QString::number(hour) + u':' + QString::number(minutes).rightJustified(2, u'0')
        + u':' + QString::number(seconds).rightJustified(2, u'0') + QStringLiteral("  ");
    // A month outside 1..12 drops the month name but keeps the day and the year.
    if (month >= 1 && month <= 12)
        text += QLatin1String(months[static_cast<std::size_t>(month - 1)]) + u' ';
    return text + QString::number(day) + QStringLiteral(", ") + QString::number(year);
}

} // namespace weatherMod

namespace {

constexpr int kWrdReplyLength = 2;
constexpr int kGetTimeReplyLength = 9;

// Closes the test's port when the conversation ends, also when the thread is killed.
class PortCloser
{
public:
    explicit PortCloser(SerialPort &port) : m_port(port) { }
    ~PortCloser() { m_port.Close(); }
    PortCloser(const PortCloser &) = delete;
    PortCloser &operator=(const PortCloser &) = delete;

private:
    SerialPort &m_port;
};

} // namespace

SettingsTestThread::SettingsTestThread(QObject *parent) : Thread(parent) { }

SettingsTestThread::~SettingsTestThread()
{
    stopFiber();
}

void SettingsTestThread::setField(Fields::Field field, const QString &text)
{
    if (m_fields)
        m_fields->setFieldText(field, text);
}

QString SettingsTestThread::fieldText(Fields::Field field) const
{
    return m_fields ? m_fields->fieldText(field) : QString();
}

void SettingsTestThread::Event_Run()
{
    if (!m_fields)
        return;
    App &a = app();
    m_fields->setTesting(true);
    // Results of an earlier test are cleared first, so a field that a later step leaves alone,
    // like Receivers after an empty reply, stays blank.
    for (Fields::Field field : {Fields::Test, Fields::Diag, Fields::DevType, Fields::Ver,
                                Fields::Receivers, Fields::ConsoleTime})
        m_fields->setFieldText(field, QString());

    // The controls come back on every way out, a kill included.
    struct ControlsRestorer
    {
        SettingsTestThread *thread;
        ~ControlsRestorer()
        {
            if (thread->m_fields)
                thread->m_fields->setTesting(false);
        }
    } restorer{this};

    // The user is looking for the console now: the start-up test's retries go brisk again.
    a.portRetest.restart(Ticks());
    auto port = std::make_shared<SerialPort>();
    temptestport = port;
    port->Reset();
    // A row that names no port (the "No available ports..." row) leaves the path empty, and the
    // port then does not open.
    port->setPortName(systemSerialPorts().value(m_fields->portRow()));
    port->setBaudCode(weatherMod::baudCodeForRow(m_fields->baudRow()));

    // The lock is held for the whole test, and the master port is closed before the test port
    // opens.
    SemaphoreLock line(a.portInUse);
    if (a.masterPort)
        a.masterPort->Close();
    // Declared after the lock, so it is destroyed first: the test port closes while the lock is
    // still held, and the restorer runs last.
    PortCloser closer(*port);
    const bool opened = port->Open();
    qCDebug(lcConsole).noquote() << (opened ? QStringLiteral("Port test: serial port opened")
                                            : QStringLiteral(
                                                "Port test: serial port could not be opened"));
    // Said where the user looks: a wrong device, a missing group membership or a busy port is
    // something the user can mend, unlike a console that does not answer.
    const QString cause = opened ? QString() : portFailureText(port->lastFailure());
    port->Reset();

    // A port that failed to open is still pinged; its tries fail, and the Test field then shows
    // the failure, with the cause when one was found.
    const bool awake = wakeUp(*port);
    if (awake)
        runDiagnostics(*port);
    else if (cause.isEmpty())
        setField(Fields::Test, QStringLiteral("Connection Failure"));
    else
        setField(Fields::Test, QStringLiteral("Connection Failure: ") + cause);

    // The port is handed on only when the console answered; it is still open here, and PortCloser
    // closes it when the method returns.
    if (m_fields)
        m_fields->setTestOutcome(awake, awake ? port : nullptr);
}

bool SettingsTestThread::wakeUp(SerialPort &port)
{
    weatherMod::discardStaleInput(port);
    // Each try sends a CR, waits for it to go out, then reads up to the wake-up answer's length or
    // a LF. A miss writes "Attempt i failed", which the final result overwrites.
    for (int i = 1; i <= weatherMod::kWakeUpTries; ++i) {
        port.Write(QByteArray(1, weatherMod::kCR));
        port.XmitWait();
        port.Flush();
        const QByteArray reply = weatherMod::readReply(
            port, weatherMod::kReplyWaitTicks, weatherMod::kWakeUpAnswerLength, weatherMod::kLF);
        const QString ping = QStringLiteral("Port test: Ping ") + QString::number(i);
        if (weatherMod::isWakeUpAnswer(reply)) {
            qCDebug(lcConsole).noquote() << ping + QStringLiteral(" acknowledged");
            return true;
        }
        setField(Fields::Test, QStringLiteral("Attempt %1 failed").arg(i));
        qCDebug(lcConsole).noquote() << ping
                + (i < weatherMod::kWakeUpTries ? QStringLiteral(" missed, retrying")
                                                : QStringLiteral(" missed, aborting"));
    }
    return false;
}

void SettingsTestThread::runDiagnostics(SerialPort &port)
{
    using weatherMod::cleanString;
    // Text replies are read once after the reply wait: their length is not known beforehand.
    auto ask = [&port](const QByteArray &command, int fullLength = 0) {
        return weatherMod::sendCommand(port, command, fullLength);
    };
    auto text = [](const QByteArray &bytes) { return QString::fromLatin1(bytes); };

    // A good reply, once its leading line ends are stripped, begins with the word TEST itself.
    const QByteArray test = cleanString(ask("TEST"), false, true);
    setField(Fields::Test,
             test.startsWith("TEST") ? QStringLiteral("Passed") : QStringLiteral("Failed"));

    // Expects two bytes, the acknowledgement and the station type code; with only one byte the
    // value is -1.
    const QByteArray wrd = ask(QByteArray("WRD\x12\x4D", 5), kWrdReplyLength);
    if (weatherMod::isAcknowledged(wrd)) {
        const int value = wrd.size() > 1 ? static_cast<unsigned char>(wrd[1]) : -1;
        const QString type = weatherMod::stationTypeText(value);
        if (type == QStringLiteral("Unknown"))
            qCDebug(lcConsole).noquote()
                << QStringLiteral("Port test: Device type request acknowledged, device unknown");
        setField(Fields::DevType, type);
    } else {
        setField(Fields::DevType, QStringLiteral("Unknown"));
        qCDebug(lcConsole).noquote() << QStringLiteral("Port test: Device type request failed");
    }

    const QByteArray ver = cleanString(ask("VER"), false, true);
    setField(Fields::Ver,
             ver.startsWith("OK") ? text(cleanString(ver.mid(2), false, true))
                                  : QStringLiteral("Failed"));

    // NVER is appended to whatever Ver already holds, so a failed VER followed by a good NVER
    // reads "Failed - " plus the NVER text.
    const QByteArray nver = cleanString(ask("NVER"), false, true);
    if (nver.startsWith("OK"))
        setField(Fields::Ver,
                 fieldText(Fields::Ver) + QStringLiteral(" - ")
                     + text(cleanString(nver.mid(2), false, true)));

    const QByteArray rx = cleanString(ask("RXCHECK"), false, true);
    setField(Fields::Diag,
             rx.startsWith("OK") ? text(cleanString(rx.mid(2), false, true))
                                 : QStringLiteral("Failed"));

    // Here "OK" is stripped as well, and the first remaining byte is the receiver bitmask.
    const QByteArray receivers = cleanString(ask("RECEIVERS"), true, true);
    if (!receivers.isEmpty())
        setField(Fields::Receivers,
                 weatherMod::transmitterMap(static_cast<unsigned char>(receivers[0])));

    // Only a reply of exactly 9 bytes is formatted; any other length shows "Failed".
    const QByteArray time = ask("GETTIME", kGetTimeReplyLength);
    setField(Fields::ConsoleTime,
             time.size() == kGetTimeReplyLength ? weatherMod::consoleTimeText(time)
                                                : QStringLiteral("Failed"));
}
