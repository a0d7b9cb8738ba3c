#include "serial_port.h"

#include "debug_log.h"
#include "serial_line_rate.h"
#include "thread.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
// Shortest wait between looks at an output queue that has not drained yet.
constexpr int kLeastDrainStepMs = 2;
// Bytes one read asks the kernel for.
constexpr qint64 kReadChunk = 4096;

// The B-constant of a standard rate, or 0 for a rate that only termios2 can set.
speed_t standardSpeed(int rate)
{
    switch (rate) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return 0;
    }
}

// The read and write errors that mean the device is no longer there (an unplugged adapter, a
// pseudo-terminal whose other side closed). Anything else leaves the line open.
bool meansDeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

// What poll() reports for the descriptor's input side, looked at without waiting: its revents,
// 0 when nothing, -1 when poll() failed (errno tells why).
int inputFlags(int fd)
{
    pollfd look{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&look, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return -1;
    return ready == 0 ? 0 : look.revents;
}

// Whether the descriptor shows the device gone (hung up or failed), looked at without waiting.
bool deviceGone(int fd)
{
    if (fd < 0)
        return true;
    const int flags = inputFlags(fd);
    if (flags < 0)
        return errno == EBADF;
    return (flags & (POLLERR | POLLHUP | POLLNVAL)) != 0;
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

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Another program's hold on a device is found before opening it: opening a terminal raises its
// modem lines, which resets many boards on the other end, so a device in use is recognised from
// what the system shows about it, and left unopened.

// The name a process goes by, as the system shows it. Any program may name itself, so only
// printable characters of it reach the user's terminal.
QString processName(pid_t pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    QString name = QString::fromLocal8Bit(comm.read(64)).trimmed();
    for (QChar &c : name) {
        if (!c.isPrint())
            c = u'?';
    }
    return name;
}

QString processText(pid_t pid)
{
    const QString name = processName(pid);
    return name.isEmpty() ? QStringLiteral("pid %1").arg(pid)
                          : QStringLiteral("%1 (pid %2)").arg(name).arg(pid);
}

bool processAlive(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The owner of a UUCP-style lock file: its pid in ASCII (the HDB layout) or as a binary int
// (the old one); 0 when the file says nothing usable.
pid_t lockFileOwner(const QString &path)
{
    QFile lock(path);
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = lock.read(64);
    bool ok = false;
    const qlonglong ascii = bytes.trimmed().toLongLong(&ok);
    if (ok)
        return ascii > 0 && ascii < std::numeric_limits<pid_t>::max() ? pid_t(ascii) : 0;
    if (bytes.size() == int(sizeof(int))) {
        int binary = 0;
        std::memcpy(&binary, bytes.constData(), sizeof binary);
        return binary > 0 ? pid_t(binary) : 0;
    }
    return 0;
}

// A live lock file of another process for the device: "LCK.." and the device's name, as
// programs that lock that way spell it for the path given and for the device it leads to.
QString lockFileHolder(const QString &path)
{
    QStringList names{QFileInfo(path).fileName()};
    const QString device = QFileInfo(path).canonicalFilePath();
    if (!device.isEmpty()) {
        names << QFileInfo(device).fileName();
        if (device.startsWith(QLatin1String("/dev/")))
            names << device.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    }
    names.removeDuplicates();
    QStringList folders;
    for (const char *folder : {"/run/lock", "/var/lock"}) {
        const QString real = QFileInfo(QString::fromLatin1(folder)).canonicalFilePath();
        if (!real.isEmpty() && !folders.contains(real))
            folders << real;
    }
    for (const QString &folder : std::as_const(folders)) {
        for (const QString &name : std::as_const(names)) {
            const QString lockPath = folder + QStringLiteral("/LCK..") + name;
            const pid_t owner = lockFileOwner(lockPath);
            // A lock whose owner has died is stale: the device is free.
            if (owner != ::getpid() && processAlive(owner))
                return QStringLiteral("%1 holds its lock file %2")
                    .arg(processText(owner), lockPath);
        }
    }
    return {};
}

// A lock (flock or a record lock) that another live process holds on the device node, as
// /proc/locks lists it: also seen where that process's descriptors are not.
QString kernelLockHolder(const struct stat &node)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 4242 00:05:3 0 EOF"; a waiter's line has "->" after the id.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.contains("->"))
            continue;
        const QList<QByteArray> where = fields[5].split(':');
        if (where.size() != 3)
            continue;
        bool ok[4] = {};
        const pid_t owner = pid_t(fields[4].toLong(&ok[0]));
        const unsigned major = where[0].toUInt(&ok[1], 16);
        const unsigned minor = where[1].toUInt(&ok[2], 16);
        const qulonglong inode = where[2].toULongLong(&ok[3]);
        if (!(ok[0] && ok[1] && ok[2] && ok[3]))
            continue;
        if (major == ::major(node.st_dev) && minor == ::minor(node.st_dev) && inode == node.st_ino
            && owner != ::getpid() && processAlive(owner))
            return QStringLiteral("%1 holds a lock on it").arg(processText(owner));
    }
    return {};
}

// The number of a pseudo-terminal's slave side (its N in /dev/pts/N), or -1 for any other device.
int ptySlaveIndex(dev_t device)
{
    // The kernel numbers pty slaves from major 136 on, 256 to a major.
    constexpr unsigned kFirstSlaveMajor = 136;
    constexpr unsigned kSlaveMajors = 8;
    const unsigned major = ::major(device);
    if (major < kFirstSlaveMajor || major >= kFirstSlaveMajor + kSlaveMajors)
        return -1;
    return int((major - kFirstSlaveMajor) * 256 + ::minor(device));
}

// The slave number of the pty master behind one descriptor of a process, from its fdinfo.
int ptyMasterIndex(const QString &procFolder, const QString &fd)
{
    QFile info(procFolder + QStringLiteral("/fdinfo/") + fd);
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (line.startsWith("tty-index:")) {
            bool ok = false;
            const int index = line.mid(10).trimmed().toInt(&ok);
            return ok ? index : -1;
        }
    }
    return -1;
}

// Another process that has the device open. The far end of a pseudo-terminal (a simulator, socat)
// holds its slave side open too, to keep the line up between clients; that process also holds the
// matching master and is the line itself, not a user of it. Our own descriptors never count.
QString openingProcess(const struct stat &node)
{
    const int slaveIndex = ptySlaveIndex(node.st_rdev);
    const pid_t self = ::getpid();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return {};
    QString holder;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        const QString folder = QStringLiteral("/proc/%1").arg(pid);
        // Another user's process keeps its descriptors to itself; its lock still shows.
        DIR *fds = ::opendir(QFile::encodeName(folder + QStringLiteral("/fd")).constData());
        if (!fds)
            continue;
        bool holdsDevice = false;
        bool holdsFarEnd = false;
        while (const dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            char target[256];
            const ssize_t length
                = ::readlinkat(::dirfd(fds), fd->d_name, target, sizeof target - 1);
            if (length <= 0)
                continue;
            target[length] = '\0';
            // Only device nodes are looked at: following a link into a network or user file
            // system could hang.
            if (std::strncmp(target, "/dev/", 5) != 0)
                continue;
            const QString name = QString::fromLatin1(fd->d_name);
            const QByteArray targetName(target);
            if (targetName == "/dev/ptmx" || targetName == "/dev/pts/ptmx") {
                if (slaveIndex >= 0 && ptyMasterIndex(folder, name) == slaveIndex)
                    holdsFarEnd = true;
                continue;
            }
            struct stat opened
            {
            };
            if (::fstatat(::dirfd(fds), fd->d_name, &opened, 0) == 0 && S_ISCHR(opened.st_mode)
                && opened.st_rdev == node.st_rdev)
                holdsDevice = true;
        }
        ::closedir(fds);
        if (holdsDevice && !holdsFarEnd) {
            holder = QStringLiteral("%1 has it open").arg(processText(pid_t(pid)));
            break;
        }
    }
    ::closedir(proc);
    return holder;
}

// What another program's hold on the terminal device at `path` is, as the user is told it;
// empty when nothing shows one (or the path is no terminal device, which the open then tells).
QString otherHolder(const QString &path)
{
    struct stat node
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &node) != 0 || !S_ISCHR(node.st_mode))
        return {};
    QString holder = openingProcess(node);
    if (holder.isEmpty())
        holder = kernelLockHolder(node);
    if (holder.isEmpty())
        holder = lockFileHolder(path);
    return holder;
}

} // namespace

PortFailure portFailureFor(int systemError, int openError)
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
    // The path is there and may be used: what the open still refused is another program's hold
    // on the device (its lock, exclusive use) or a device that went away meanwhile.
    switch (openError) {
    case 0:
        return PortFailure::None;
    case EBUSY:
    case EWOULDBLOCK:
    case EACCES:
    case EPERM:
        return PortFailure::Busy;
    case ENOENT:
    case ENODEV:
    case ENXIO:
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

SerialPort::SerialPort(QObject *parent) : QObject(parent)
{
    m_lastInput.start();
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
    if (m_fd >= 0) {
        if (const int error = applyRate())
            qCWarning(lcSerial) << "could not set" << bitsPerSecond << "bit/s on" << m_portName
                                << errnoText(error);
    }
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

bool SerialPort::Open(OpenReport report)
{
    if (m_fd >= 0) {
        // A device unplugged while nobody read it still holds its descriptor: let the poll that
        // finds it so reopen the device at once instead of failing on the dead one.
        if (!deviceGone(m_fd))
            return true;
        qCDebug(lcSerial) << m_portName << "hung up while idle; reopening";
        Close();
    }
    if (m_portName.isEmpty()) {
        m_lastError = QStringLiteral("No serial port chosen");
        m_failure = PortFailure::NoSuchDevice;
        m_holder.clear();
        return false;
    }
    m_closingOnError = false;
    const int openError = openDevice();
    if (openError != 0) {
        m_failure = portFailureFor(systemErrorOfPath(m_portName), openError);
        QString cause = portFailureText(m_failure);
        if (m_failure == PortFailure::Busy && !m_holder.isEmpty())
            cause = QStringLiteral("busy (another program is using it: %1; it is left untouched "
                                   "until it is free)")
                        .arg(m_holder);
        // The system's own words for the record; the cause is what the user can act on.
        m_lastError = QStringLiteral("Could not open %1: %2 (%3)")
                          .arg(m_portName, cause, errnoText(openError));
        // Polls retry a missing port every time: say it once, and again only when the cause or
        // the program holding the port changes.
        const bool news = m_failure != m_reportedFailure || m_holder != m_reportedHolder;
        if (news && report == OpenReport::ByPort)
            qCWarning(lcSerial).noquote() << m_lastError;
        else
            qCDebug(lcSerial).noquote() << m_lastError;
        m_reportedFailure = m_failure;
        m_reportedHolder = m_holder;
        return false;
    }
    m_failure = PortFailure::None;
    m_reportedFailure = PortFailure::None;
    m_reportedHolder.clear();
    m_lastError.clear();
    // What the line did before the port opened is unknown: counted as input just now.
    m_lastInput.start();
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SerialPort::onReadable);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SerialPort::onWritable);
    qCDebug(lcSerial) << "opened" << m_portName << "at" << m_baudRate << "bit/s";
    return true;
}

int SerialPort::openDevice()
{
    // Looked at before opening: the open alone raises the modem lines of a device in use, which
    // resets many boards, and its settings would be ours to change.
    m_holder = otherHolder(m_portName);
    if (!m_holder.isEmpty())
        return EBUSY;
    const QByteArray native = QFile::encodeName(m_portName);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    const auto fail = [this, fd](int error) {
        putBack(fd);
        ::close(fd);
        return error;
    };
    // Another program of ours (or any that locks the same way) holding the device: busy. The
    // lock goes with the descriptor, also when the process dies. Looked at first, as another port
    // of this very program holds it so too, and also keeps it for its exclusive use.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    // Root opens a device in exclusive use all the same; its holder is one we cannot see.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        m_holder = QStringLiteral("a program has set it for its exclusive use");
        return fail(EBUSY);
    }
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return fail(errno);
    // The line as found, put back when the port closes.
    m_found.has = readLineSettings(fd, m_found.settings);
    m_found.hangUpOnClose = (settings.c_cflag & HUPCL) != 0;
    int lines = 0;
    m_found.dtr = ::ioctl(fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_DTR) != 0;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // Reads never wait: the conversation decides how long to wait for a reply.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        return fail(errno);
    m_fd = fd;
    if (const int error = applyRate()) {
        m_fd = -1;
        return fail(error);
    }
    // Other programs that respect it keep off the device while it is ours.
    ::ioctl(fd, TIOCEXCL);
    // A console does not need DTR; a pseudo-terminal has no modem lines and refuses.
    int dtr = TIOCM_DTR;
    if (::ioctl(fd, TIOCMBIC, &dtr) != 0)
        qCInfo(lcSerial) << m_portName << "(not fatal): no modem lines:" << errnoText(errno);
    return 0;
}

void SerialPort::putBack(int fd)
{
    if (!m_found.has)
        return;
    m_found.has = false;
    // A device that has gone refuses; there is nothing left to put back then.
    writeLineSettings(fd, m_found.settings);
    // DTR went off at open. Closing drops it anyway on a line set to hang up on close; on any
    // other it goes back on as it was found.
    if (m_found.dtr && !m_found.hangUpOnClose) {
        int dtr = TIOCM_DTR;
        ::ioctl(fd, TIOCMBIS, &dtr);
    }
}

int SerialPort::applyRate()
{
    const int rate = m_baudRate > 0 ? m_baudRate : kDefaultRate;
    if (const speed_t speed = standardSpeed(rate)) {
        termios settings{};
        if (::tcgetattr(m_fd, &settings) != 0)
            return errno;
        ::cfsetispeed(&settings, speed);
        ::cfsetospeed(&settings, speed);
        return ::tcsetattr(m_fd, TCSANOW, &settings) == 0 ? 0 : errno;
    }
    return setCustomLineRate(m_fd, rate) ? 0 : errno;
}

void SerialPort::Close()
{
    // A notifier may be closing the port from its own signal: it goes once that has returned.
    for (QSocketNotifier *notifier : {m_readNotifier, m_writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    m_toSend.clear();
    // A reader waiting for this line has nothing more to wait for.
    wakeReader();
    if (m_fd < 0)
        return;
    // A port that found no console, or is switched elsewhere, leaves the line as it found it.
    putBack(m_fd);
    // Exclusive use stays on the terminal while anyone (a simulator) holds it open.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

bool SerialPort::isOpen() const
{
    return m_fd >= 0;
}

void SerialPort::Write(const QByteArray &bytes)
{
    if (m_fd < 0) {
        m_lastError = QStringLiteral("Write on %1, which is not open").arg(m_portName);
        qCDebug(lcSerial) << m_lastError;
        return;
    }
    m_toSend += bytes;
    sendQueued();
}

void SerialPort::sendQueued()
{
    while (m_fd >= 0 && !m_toSend.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_toSend.constData(), size_t(m_toSend.size()));
        if (n > 0) {
            m_toSend.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        const int error = n < 0 ? errno : EIO;
        if (meansDeviceGone(error)) {
            closeOnError(errnoText(error));
            return;
        }
        // The line is there but refused these bytes: they are lost, the line is not.
        qCWarning(lcSerial) << "could not write" << m_toSend.size() << "bytes to" << m_portName
                            << errnoText(error);
        m_toSend.clear();
    }
    // The kernel's queue was full: the rest goes when it has room again.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_toSend.isEmpty());
}

void SerialPort::onWritable()
{
    sendQueued();
}

void SerialPort::XmitWait()
{
    if (m_fd < 0)
        return;
    QDeadlineTimer deadline(transferMs(m_toSend.size() + 64, m_baudRate) * 3 / 2 + kDrainSlackMs);
    // Bytes still to leave, ours and the kernel's; 0 once all have gone.
    const auto stillSending = [this]() -> qint64 {
        if (m_fd < 0)
            return 0;
        sendQueued();
        int queued = 0;
        if (m_fd < 0 || ::ioctl(m_fd, TIOCOUTQ, &queued) != 0)
            queued = 0;
        return m_toSend.size() + std::max(queued, 0);
    };
    if (inFiber()) {
        // The line takes the bytes at its rate: look again when what is queued now should have
        // left, and twice as late each time the line did not move, so a stuck line costs a few
        // wake-ups rather than one every few milliseconds.
        int stepMs = 0;
        qint64 before = -1;
        for (qint64 left = stillSending(); left > 0 && !deadline.hasExpired();
             left = stillSending()) {
            const int due = std::max(transferMs(left, m_baudRate) + 1, kLeastDrainStepMs);
            stepMs = left == before ? std::max(due, stepMs * 2) : due;
            before = left;
            sleepRealMs(int(std::clamp<qint64>(stepMs, 1, deadline.remainingTime())));
        }
    } else {
        while (stillSending() && !deadline.hasExpired()) {
            pollfd room{m_fd, POLLOUT, 0};
            ::poll(&room, 1, int(std::clamp<qint64>(deadline.remainingTime(), 1, 10)));
        }
    }
    if (m_fd < 0)
        return;
    if (stillSending()) {
        // Bytes that missed their turn would reach the console later as a burst of stale
        // commands: the next exchange starts on an empty line instead. A line that stays stuck
        // is one outage, told once.
        dropOutput();
        if (!m_drainReported)
            qCWarning(lcSerial) << "output to" << m_portName
                                << "did not drain in time; the unsent bytes are dropped";
        else
            qCDebug(lcSerial) << "output to" << m_portName << "still does not drain";
        m_drainReported = true;
        return;
    }
    m_drainReported = false;
    // The kernel queue is empty: what is left is the byte in the transmitter itself.
    ::tcdrain(m_fd);
}

void SerialPort::dropOutput()
{
    m_toSend.clear();
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_fd >= 0)
        ::tcflush(m_fd, TCOFLUSH);
}

void SerialPort::Flush()
{
    sendQueued();
}

void SerialPort::Poll()
{
    if (m_fd < 0)
        return;
    // What is not taken stays in the kernel, which holds back the rest of the line.
    const qint64 room = kReadBufferBytes - m_received.size();
    if (room <= 0)
        return;
    bool sawEnd = false;
    const int failure = takeInput(room, &sawEnd);
    if (failure != 0) {
        closeOnError(errnoText(failure));
        return;
    }
    // An empty read is no failure: the device is gone only when the system says so.
    if (sawEnd && deviceGone(m_fd)) {
        closeOnError(QStringLiteral("the device hung up"));
        return;
    }
    if (sawEnd)
        armReadWatch();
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
    m_toSend.clear();
    m_lastInput.start();
    if (m_fd < 0)
        return;
    ::tcflush(m_fd, TCIOFLUSH);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    armReadWatch();
}

bool SerialPort::kernelHasInput() const
{
    if (m_fd < 0)
        return false;
    const int flags = inputFlags(m_fd);
    return flags > 0 && (flags & POLLIN) != 0;
}

bool SerialPort::WaitReadable(int ms)
{
    if (!m_received.isEmpty())
        return true;
    if (m_fd < 0)
        return false;
    if (kernelHasInput())
        return true;
    Thread *thread = Thread::current();
    if (!thread) {
        pollfd look{m_fd, POLLIN, 0};
        QDeadlineTimer deadline(std::max(ms, 0));
        int ready;
        do {
            ready = ::poll(&look, 1, int(deadline.remainingTime()));
        } while (ready < 0 && errno == EINTR);
        return ready > 0 && (look.revents & POLLIN) != 0;
    }
    // The notifier wakes the fiber at the first byte; the wait ends at the deadline otherwise.
    armReadWatch();
    m_reader = thread;
    struct Forget
    {
        SerialPort *port;
        ~Forget() { port->m_reader = nullptr; }
    } forget{this};
    Thread::sleepRealMsOrWake(ms);
    return !m_received.isEmpty() || kernelHasInput();
}

void SerialPort::SleepWhileReceiving(int ms)
{
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    try {
        sleepRealMs(ms);
    } catch (...) {
        // An unwound reader leaves the line watched, for a hang-up while it is idle.
        if (m_fd >= 0 && !kernelHasInput())
            armReadWatch();
        throw;
    }
}

void SerialPort::wakeReader()
{
    if (m_reader)
        m_reader->wakeEarly();
}

void SerialPort::armReadWatch()
{
    if (m_readNotifier && m_received.size() < kReadBufferBytes)
        m_readNotifier->setEnabled(true);
}

void SerialPort::onReadable()
{
    if (m_fd < 0)
        return;
    if (deviceGone(m_fd)) {
        closeOnError(QStringLiteral("the device hung up"));
        return;
    }
    // The line talks: its bytes stay in the kernel until a Poll takes them, and until then the
    // notifier would fire on every turn of the event loop.
    m_readNotifier->setEnabled(false);
    wakeReader();
}

void SerialPort::closeOnError(const QString &reason)
{
    if (m_closingOnError || m_fd < 0)
        return;
    // Left open, a vanished device shows readable and failing on every turn of the event loop.
    m_closingOnError = true;
    m_lastError = QStringLiteral("%1 failed and was closed: %2").arg(m_portName, reason);
    qCWarning(lcSerial) << m_lastError;
    // Bytes that arrived before the failure still belong to the reader.
    takeInput(std::max<qint64>(0, kReadBufferBytes - m_received.size()));
    Close();
    emit closedOnError(m_lastError);
}

int SerialPort::takeInput(qint64 room, bool *sawEnd)
{
    if (sawEnd)
        *sawEnd = false;
    int failure = 0;
    while (room > 0 && m_fd >= 0) {
        const qint64 wanted = std::min(room, kReadChunk);
        const qsizetype before = m_received.size();
        m_received.resize(before + wanted);
        const ssize_t n = ::read(m_fd, m_received.data() + before, size_t(wanted));
        m_received.resize(before + std::max<qint64>(0, n));
        if (n > 0) {
            m_lastInput.start();
            room -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more now: with VMIN 0 an empty terminal reads as 0 bytes, else as EAGAIN.
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            if (sawEnd)
                *sawEnd = true;
            break;
        }
        if (meansDeviceGone(errno)) {
            failure = errno;
        } else {
            // A read the device refused this once (an overrun, a framing report): the line
            // stays, and the next Poll looks again.
            qCDebug(lcSerial) << m_portName << "read failed:" << errnoText(errno);
            if (sawEnd)
                *sawEnd = true;
        }
        break;
    }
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
