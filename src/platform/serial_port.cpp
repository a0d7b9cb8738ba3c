#include "serial_port.h"

#include "debug_log.h"
#include "thread.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// Index = baud code.
constexpr int kRates[] = {300,  600,   1200,  1800,  2400,  3600,  4800,   7200,
                          9600, 14400, 19200, 28800, 38400, 57600, 115200, 230400};
constexpr int kDefaultRate = 19200;
constexpr int kBitsPerByte = 10;
// Slack on top of a transfer's own time before XmitWait gives up on a stuck line.
constexpr int kDrainSlackMs = 500;
// Yields before a waiting fiber starts to sleep between looks at the output queue.
constexpr int kEagerYields = 8;

enum class ErrorHandling {
    Ignore, // no error
    Warn, // the line works on: a pseudo-terminal refuses modem lines and parity settings
    Fail, // the operation failed; the port stays as it is
    CloseDevice, // the device is gone or broken: close once, the next Open reopens it
};

// The one place that decides what a QSerialPort error means for us.
ErrorHandling handlingFor(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        return ErrorHandling::Ignore;
    case QSerialPort::UnsupportedOperationError:
        return ErrorHandling::Warn;
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
        return ErrorHandling::CloseDevice;
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
    case QSerialPort::WriteError:
    case QSerialPort::NotOpenError:
    case QSerialPort::TimeoutError:
    case QSerialPort::UnknownError:
        return ErrorHandling::Fail;
    }
    return ErrorHandling::Fail;
}

// Whether the descriptor shows the device gone (hung up or failed), looked at without waiting.
bool deviceGone(int fd)
{
    if (fd < 0)
        return true;
    pollfd look{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&look, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return true;
    return (look.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// Looks at the device path without opening it (opening a serial device can raise its modem
// lines), so the cause comes from the system and not from the wording of an error text.
int systemErrorOfPath(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::faccessat(AT_FDCWD, native.constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return 0;
    return errno;
}

int transferMs(qint64 bytes, int rate)
{
    return int(bytes * kBitsPerByte * 1000 / std::max(rate, 1));
}

} // namespace

PortFailure portFailureFor(int systemError, QSerialPort::SerialPortError portError)
{
    switch (systemError) {
    case 0:
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return PortFailure::NoSuchDevice;
    case EACCES:
    case EPERM:
    case EROFS:
        return PortFailure::PermissionDenied;
    case EBUSY:
        return PortFailure::Busy;
    default:
        return PortFailure::Other;
    }
    // The path is there and may be used: what QSerialPort still refused is another program's
    // hold on the device (its lock file, exclusive use) or a device that went away meanwhile.
    switch (portError) {
    case QSerialPort::NoError:
        return PortFailure::None;
    case QSerialPort::PermissionError:
        return PortFailure::Busy;
    case QSerialPort::DeviceNotFoundError:
        return PortFailure::NoSuchDevice;
    default:
        return PortFailure::Other;
    }
}

QString portFailureText(PortFailure failure)
{
    switch (failure) {
    case PortFailure::None:
        return {};
    case PortFailure::NoSuchDevice:
        return QStringLiteral("no such device");
    case PortFailure::PermissionDenied:
        return QStringLiteral("permission denied (add the user to the dialout group)");
    case PortFailure::Busy:
        return QStringLiteral("busy (another program is using it)");
    case PortFailure::Other:
        return QStringLiteral("the port could not be opened");
    }
    return {};
}

SerialPort::SerialPort(QObject *parent) : QObject(parent), m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialPort::onError);
}

SerialPort::~SerialPort()
{
    Close();
}

void SerialPort::setPortName(const QString &devicePath)
{
    if (devicePath == m_portName)
        return;
    // An open port must not keep talking to the previous device once another is chosen.
    Close();
    m_portName = devicePath;
}

void SerialPort::setBaudRate(int bitsPerSecond)
{
    if (bitsPerSecond <= 0) {
        qCWarning(lcSerial) << "ignoring the line rate" << bitsPerSecond;
        return;
    }
    m_baudRate = bitsPerSecond;
    if (m_port->isOpen() && !m_port->setBaudRate(bitsPerSecond))
        qCWarning(lcSerial) << "could not set" << bitsPerSecond << "bit/s on" << m_portName;
}

int SerialPort::baudCode() const
{
    return codeForRate(m_baudRate);
}

void SerialPort::setBaudCode(int code)
{
    const int rate = rateForCode(code);
    if (rate == 0) {
        qCWarning(lcSerial) << "unknown baud code" << code << "- keeping" << m_baudRate;
        return;
    }
    setBaudRate(rate);
}

int SerialPort::rateForCode(int code)
{
    if (code < 0 || code >= int(std::size(kRates)))
        return 0;
    return kRates[code];
}

int SerialPort::codeForRate(int bitsPerSecond)
{
    const auto *found = std::find(std::begin(kRates), std::end(kRates), bitsPerSecond);
    return found == std::end(kRates) ? -1 : int(found - std::begin(kRates));
}

bool SerialPort::Open()
{
    if (m_port->isOpen())
        return true;
    if (m_portName.isEmpty()) {
        m_lastError = QStringLiteral("No serial port chosen");
        m_failure = PortFailure::NoSuchDevice;
        return false;
    }
    m_closingOnError = false;
    m_port->setPortName(m_portName);
    m_port->setBaudRate(m_baudRate > 0 ? m_baudRate : kDefaultRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->setReadBufferSize(kNotifiedBytes);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_failure = portFailureFor(systemErrorOfPath(m_portName), m_openError);
        m_openError = QSerialPort::NoError;
        // onError has recorded QSerialPort's own words; the cause is what the user can act on.
        m_lastError = QStringLiteral("Could not open %1: %2 (%3)")
                          .arg(m_portName, portFailureText(m_failure), m_lastError);
        // Polls retry a missing port every time: say it once, and again only when it changes.
        if (m_failure != m_reportedFailure) {
            m_reportedFailure = m_failure;
            qCWarning(lcSerial).noquote() << m_lastError;
        } else {
            qCDebug(lcSerial).noquote() << m_lastError;
        }
        m_port->clearError();
        return false;
    }
    m_failure = PortFailure::None;
    m_reportedFailure = PortFailure::None;
    // A console does not need DTR; a pseudo-terminal has no modem lines and refuses, which
    // onError takes as a warning.
    m_port->setDataTerminalReady(false);
    m_lastError.clear();
    qCDebug(lcSerial) << "opened" << m_portName << "at" << m_baudRate << "bit/s";
    return true;
}

void SerialPort::Close()
{
    if (m_port->isOpen())
        m_port->close();
}

bool SerialPort::isOpen() const
{
    return m_port->isOpen();
}

void SerialPort::Write(const QByteArray &bytes)
{
    if (!m_port->isOpen()) {
        m_lastError = QStringLiteral("Write on %1, which is not open").arg(m_portName);
        qCDebug(lcSerial) << m_lastError;
        return;
    }
    if (m_port->write(bytes) != bytes.size())
        qCWarning(lcSerial) << "could not queue" << bytes.size() << "bytes for" << m_portName;
}

void SerialPort::XmitWait()
{
    if (!m_port->isOpen())
        return;
    const qint64 pending = m_port->bytesToWrite();
    QDeadlineTimer deadline(transferMs(pending + 64, m_baudRate) * 3 / 2 + kDrainSlackMs);
    const auto stillSending = [this] {
        if (!m_port->isOpen())
            return false;
        if (m_port->bytesToWrite() > 0)
            return true;
        int queued = 0;
        return ::ioctl(int(m_port->handle()), TIOCOUTQ, &queued) == 0 && queued > 0;
    };
    if (inFiber()) {
        // The event loop moves Qt's buffer into the device; the kernel then sends its queue.
        for (int turn = 0; stillSending() && !deadline.hasExpired(); ++turn) {
            if (turn < kEagerYields)
                yieldNow();
            else
                sleepRealMs(2);
        }
    } else {
        // The blocking wait takes in what arrives meanwhile and gives up once its buffer is
        // full: let it hold as much as the reader would.
        m_port->setReadBufferSize(kReadBufferBytes);
        while (m_port->isOpen() && m_port->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!m_port->waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
                break;
        }
    }
    if (!m_port->isOpen())
        return;
    if (stillSending()) {
        qCWarning(lcSerial) << "output to" << m_portName << "did not drain in time";
        return;
    }
    // The kernel queue is empty: what is left is the byte in the transmitter itself.
    ::tcdrain(int(m_port->handle()));
}

void SerialPort::Flush()
{
    if (m_port->isOpen())
        m_port->flush();
}

void SerialPort::Poll()
{
    if (!m_port->isOpen())
        return;
    // What is not taken stays in the kernel, which holds back the rest of the line.
    const qint64 room = kReadBufferBytes - m_received.size();
    if (room <= 0)
        return;
    const int failure = takeInput(room);
    if (failure != 0)
        closeOnError(QString::fromLocal8Bit(std::strerror(failure)));
}

QByteArray SerialPort::ReadAll()
{
    Poll();
    return std::exchange(m_received, QByteArray());
}

void SerialPort::Reset()
{
    // The port test resets right after opening and then talks on the port, so the device stays
    // open here: only what is buffered in either direction goes.
    m_received.clear();
    if (!m_port->isOpen())
        return;
    m_port->readAll();
    m_port->setReadBufferSize(kNotifiedBytes);
    m_port->clear(QSerialPort::AllDirections);
}

void SerialPort::onError(QSerialPort::SerialPortError error)
{
    switch (handlingFor(error)) {
    case ErrorHandling::Ignore:
        return;
    case ErrorHandling::Warn:
        // Pseudo-terminals refuse modem lines on every open: worth a trace, not a warning.
        qCInfo(lcSerial) << m_portName << "(not fatal):" << m_port->errorString();
        m_port->clearError();
        return;
    case ErrorHandling::Fail:
        if (!m_port->isOpen())
            m_openError = error;
        m_lastError = m_port->errorString();
        qCDebug(lcSerial) << m_portName << m_lastError;
        m_port->clearError();
        return;
    case ErrorHandling::CloseDevice:
        break;
    }
    if (error == QSerialPort::ResourceError && !deviceGone(int(m_port->handle()))) {
        // The conversation reads the device directly, so Qt's read notification can come after
        // the bytes it announced were taken; its empty read is then reported as a lost device.
        // The line is still there: take in what it holds, which also turns the notification back
        // on, instead of closing a working port in the middle of a conversation.
        qCDebug(lcSerial) << m_portName << "read notification found its bytes already taken";
        m_port->clearError();
        Poll();
        return;
    }
    closeOnError(m_port->errorString());
}

void SerialPort::closeOnError(const QString &reason)
{
    if (m_closingOnError || !m_port->isOpen())
        return;
    // Left open, a vanished device reports this error again on every turn of the event loop.
    m_closingOnError = true;
    m_lastError = QStringLiteral("%1 failed and was closed: %2").arg(m_portName, reason);
    qCWarning(lcSerial) << m_lastError;
    // Bytes that arrived before the failure still belong to the reader.
    takeInput(std::max<qint64>(0, kReadBufferBytes - m_received.size()));
    m_port->close();
    m_port->clearError();
    emit closedOnError(m_lastError);
}

int SerialPort::takeInput(qint64 room)
{
    if (room <= 0)
        return 0;
    const int fd = int(m_port->handle());
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &queued) != 0)
        queued = 0;
    const qint64 held = m_port->bytesAvailable();
    // One byte more than is known to be there: asking QSerialPort for more than it holds also
    // re-arms its notifier, which stays armed for a hang-up until the next byte comes.
    const qint64 wanted = std::min<qint64>(room, held + queued + 1);
    const qsizetype before = m_received.size();
    m_received.resize(before + wanted);
    char *at = m_received.data() + before;
    qint64 taken = std::max<qint64>(0, m_port->read(at, wanted));
    int failure = 0;
    while (taken < wanted && fd >= 0 && m_port->isOpen()) {
        const ssize_t n = ::read(fd, at + taken, size_t(wanted - taken));
        if (n > 0) {
            taken += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            failure = errno;
        break;
    }
    m_received.resize(before + taken);
    // Raised for a blocking wait outside a fiber; from here on the kernel holds the line again.
    if (m_port->bytesAvailable() == 0)
        m_port->setReadBufferSize(kNotifiedBytes);
    return m_closingOnError ? 0 : failure;
}

QStringList systemSerialPorts()
{
    QStringList ports;
    const QString fromEnvironment = qEnvironmentVariable("CIRRULON_SERIAL_PORTS");
    for (const QString &path : fromEnvironment.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!ports.contains(path))
            ports.append(path);
    }
    QStringList system;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        system.append(info.systemLocation());
    system.sort();
    for (const QString &path : std::as_const(system)) {
        if (!ports.contains(path))
            ports.append(path);
    }
    return ports;
}
