#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include "serial_line_rate.h"

class QSocketNotifier;
class Thread;

// The framework's serial port in the shape the console conversation uses, over a descriptor that
// this object alone reads and writes: a second reader of the same device (a framework's notifier
// beside our own reads) finds the bytes gone and takes that for a failure.
// Input stays in the kernel until Poll takes it: a console paces its reply at the line's rate,
// and an event loop that took in every byte as it came would wake a few hundred times for one
// reply. Between Polls a notifier watches the line for its next byte and for a hang-up; the first
// byte switches it off until a Poll has emptied the kernel's queue again. ReadAll hands over what
// has been taken in. The device is closed only when the system says it is gone (a hang-up or
// error flag from poll(), or EIO, ENXIO, ENODEV, EBADF from a read or write), once, so the next
// poll reopens it; an empty read or a busy descriptor is no failure.
// Why a port could not be opened, as the user is told it.
enum class PortFailure {
    None,
    NoSuchDevice,
    PermissionDenied,
    Busy,
    Other,
};

// The one place that turns the system's refusal of a serial device into a cause: `systemError`
// is the errno of looking at the device path (0 when the path is there and readable and
// writable), `openError` the errno of the step of opening it that failed (0 when none did).
PortFailure portFailureFor(int systemError, int openError);
// The cause as a short text for the port test and stderr; empty for None.
QString portFailureText(PortFailure failure);

class SerialPort : public QObject
{
    Q_OBJECT
public:
    // The framework's baud codes, in the order the settings table lists them.
    enum BaudCode {
        Baud300 = 0,
        Baud600 = 1,
        Baud1200 = 2,
        Baud1800 = 3,
        Baud2400 = 4,
        Baud3600 = 5,
        Baud4800 = 6,
        Baud7200 = 7,
        Baud9600 = 8,
        Baud14400 = 9,
        Baud19200 = 10,
        Baud28800 = 11,
        Baud38400 = 12,
        Baud57600 = 13,
        Baud115200 = 14,
        Baud230400 = 15,
    };

    explicit SerialPort(QObject *parent = nullptr);
    ~SerialPort() override;

    // The device path (from the system's list, or any path).
    QString portName() const { return m_portName; }
    void setPortName(const QString &devicePath);
    // Rate in bits per second; also settable through a baud code.
    int baudRate() const { return m_baudRate; }
    void setBaudRate(int bitsPerSecond);
    int baudCode() const;
    void setBaudCode(int code);

    // Opens with 8 data bits, no parity, 1 stop bit, no flow control, DTR off. Opening an open
    // port is a success. A device that another program holds (has open, locks, or keeps for its
    // exclusive use) is not opened at all, so neither its settings nor its modem lines change;
    // the failure (Busy) names the holder where the system shows it. A failure is written to
    // stderr once for each new cause or holder, unless the caller tells it in its own words
    // (`OpenReport::ByCaller`); either way the port counts it as told.
    enum class OpenReport { ByPort, ByCaller };
    bool Open(OpenReport report = OpenReport::ByPort);
    // Puts the line's settings (and DTR) back as the open found them, then closes.
    void Close();
    bool isOpen() const;
    void Write(const QByteArray &bytes);
    // Returns once every written byte has left the port; parks the calling fiber meanwhile. Output
    // that has not left by the bound is dropped, from our queue and the kernel's, so nothing stale
    // goes out once the line moves again; stderr hears of it once until the line drains again.
    void XmitWait();
    // Sends pending output; never drops received bytes.
    void Flush();
    // Takes in what the line has delivered.
    void Poll();
    // Waits until input is waiting (taken in already, or in the kernel), the port closes, or `ms`
    // real milliseconds have passed; true when input is waiting. A fiber parks meanwhile and is
    // woken by the line itself, so a reply is seen as soon as its first byte is there; elsewhere
    // the call blocks on the descriptor.
    bool WaitReadable(int ms);
    // Parks the calling fiber for `ms` real milliseconds while a reply is known to be coming in:
    // the line's notifier stays off meanwhile, so its bytes do not wake the event loop; the next
    // Poll takes them and watches the line again.
    void SleepWhileReceiving(int ms);
    QByteArray ReadAll();
    // Real milliseconds since the port last took a byte from the line, or since it opened or was
    // reset, whichever is later: the line has been silent at least that long up to the last look.
    qint64 msSinceInput() const { return m_lastInput.elapsed(); }
    // Drops every buffered byte in both directions; the port stays open or closed as it was, and
    // keeps its device path and rate.
    void Reset();

    QString lastError() const { return m_lastError; }
    // Why the last Open failed; None after a successful one.
    PortFailure lastFailure() const { return m_failure; }
    // What held the device when the last Open found it busy ("gpsd (pid 812) has it open");
    // empty when the system did not show it.
    QString holder() const { return m_holder; }

    // Most the port keeps of unread input: a device that talks on its own then fills the buffer
    // and the kernel holds the rest back, instead of memory growing without end.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

    // Baud code <-> bits per second; -1 / 0 for an unknown value.
    static int rateForCode(int code);
    static int codeForRate(int bitsPerSecond);

signals:
    void closedOnError(const QString &reason);

private:
    // Opens and sets up the device; returns 0 or the errno of the step that failed.
    int openDevice();
    // Puts the line's settings and DTR back as openDevice found them, once.
    void putBack(int fd);
    // Applies m_baudRate to the open device; returns 0 or an errno.
    int applyRate();
    void onReadable();
    void onWritable();
    // Hands as much queued output to the kernel as it takes now.
    void sendQueued();
    // Forgets the output not yet sent, ours and the kernel's.
    void dropOutput();
    void closeOnError(const QString &reason);
    // Appends up to `room` bytes from the device; returns the errno of a read that shows the
    // device gone, else 0. `sawEnd` tells whether the kernel's queue was emptied.
    int takeInput(qint64 room, bool *sawEnd = nullptr);
    // Watches the line for its next byte or a hang-up while there is room for input.
    void armReadWatch();
    // Input in the kernel's queue now, looked at without waiting.
    bool kernelHasInput() const;
    void wakeReader();

    int m_fd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    // The fiber parked in WaitReadable, woken by the read notifier, a close or a hang-up.
    Thread *m_reader = nullptr;
    // Output the kernel has not taken yet.
    QByteArray m_toSend;
    QString m_portName;
    int m_baudRate = 19200;
    QByteArray m_received;
    QElapsedTimer m_lastInput;
    QString m_lastError;
    bool m_closingOnError = false;
    // Set while the output stays stuck: the warning was given for this outage.
    bool m_drainReported = false;
    PortFailure m_failure = PortFailure::None;
    // The cause last written to stderr, so a port that stays unplugged is reported once.
    PortFailure m_reportedFailure = PortFailure::None;
    QString m_holder;
    QString m_reportedHolder;
    // The line as the open found it.
    struct Found
    {
        bool has = false;
        LineSettings settings{};
        bool hangUpOnClose = false;
        bool dtr = false;
    } m_found;
};

// The system's serial ports: the device paths of CIRRULON_SERIAL_PORTS (colon-separated) first,
// then QSerialPortInfo::availablePorts() sorted by system location, without repeats.
QStringList systemSerialPorts();
