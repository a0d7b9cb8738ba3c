/*
 * A non-blocking TCP client that fibers drive from the event loop. Connect first reads Address as
 * a written-out address; otherwise it starts a detached lookup thread that signals an eventfd
 * watched by m_lookupDone. The connect path then runs lookedUp, connectNext and onWritable, trying
 * each address in order until one connects or all fail. Once connected, the write notifier drains
 * m_queue and the read notifier throws away incoming bytes. fail and the state changes emit
 * changed, which wakes parkUntil, so waitConnected, Flush and Close all wait on the same m_state
 * and m_queue that the notifiers update.
 */
#include "tcp_socket.h"

#include "debug_log.h"
#include "fiber_semaphore.h"
#include "fiber_wake.h"
#include "thread.h"

#include <QTimer>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Process-wide defaults that each new socket copies in its constructor, so setProcessTimeouts
// affects only sockets created afterwards.
int g_connectTimeoutMs = TcpSocket::defaultConnectTimeoutMs;
int g_writeTimeoutMs = TcpSocket::defaultWriteTimeoutMs;

// The addresses getaddrinfo gave, in its order; empty when it failed.
// host:port looked up for a stream with getaddrinfo's `flags`, into `addresses`; false where the
// lookup finds nothing, and `addresses` is left as it was.
bool lookUp(const std::string &host, const std::string &port, int flags,
            std::vector<sockaddr_storage> *addresses)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo *list = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0)
        return false;
    addresses->clear();
    for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
        // An entry too large for sockaddr_storage is skipped rather than copied in truncated form.
        if (entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        sockaddr_storage address{};
        std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
        addresses->push_back(address);
    }
    ::freeaddrinfo(list);
    return true;
}

socklen_t lengthOf(const sockaddr_storage &address)
{
    // Any family other than AF_INET6 is given the IPv4 address length.
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

} // namespace

// A name lookup on a thread of its own (the system's lookup blocks), shared by the socket and the
// thread so that a socket that gives up or ends never waits for it: the thread signals the event
// descriptor when done, and whichever lets go last closes it.
struct TcpSocket::Lookup
{
    // The counter starts at 0 and the descriptor never blocks; if creation fails, eventFd is -1,
    // which Connect checks.
    Lookup() : eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) { }
    ~Lookup()
    {
        if (eventFd >= 0)
            ::close(eventFd);
    }
    Lookup(const Lookup &) = delete;
    Lookup &operator=(const Lookup &) = delete;

    const int eventFd;
    std::vector<sockaddr_storage> addresses;
};

void TcpSocket::setProcessTimeouts(int connectMs, int writeMs)
{
    // A value of zero or below keeps the current default, so setProcessTimeouts(0, 500) changes
    // only the write time-out.
    if (connectMs > 0)
        g_connectTimeoutMs = connectMs;
    if (writeMs > 0)
        g_writeTimeoutMs = writeMs;
}

TcpSocket::ErrorCode TcpSocket::errorCodeFor(int systemError)
{
    switch (systemError) {
    case ECONNREFUSED:
        return ConnectionRefused;
    case ETIMEDOUT:
        return TimedOut;
    case ECONNRESET:
    // send is called with MSG_NOSIGNAL, so a peer that has gone shows up as EPIPE instead of a
    // signal.
    case EPIPE:
        return RemoteClosed;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
        return NetworkUnreachable;
    default:
        return OtherError;
    }
}

TcpSocket::TcpSocket(QObject *parent)
    : QObject(parent), m_connectTimeoutMs(g_connectTimeoutMs), m_writeTimeoutMs(g_writeTimeoutMs)
{
    // The notifiers start with no descriptor; each is enabled only after setSocket has given it
    // one.
    m_readable.setEnabled(false);
    m_writable.setEnabled(false);
    m_lookupDone.setEnabled(false);
    connect(&m_readable, &QSocketNotifier::activated, this, &TcpSocket::onReadable);
    connect(&m_writable, &QSocketNotifier::activated, this, &TcpSocket::onWritable);
    connect(&m_lookupDone, &QSocketNotifier::activated, this, &TcpSocket::lookedUp);
}

TcpSocket::~TcpSocket()
{
    abort();
}

void TcpSocket::setConnectTimeoutMs(int ms)
{
    if (ms > 0)
        m_connectTimeoutMs = ms;
}

void TcpSocket::setWriteTimeoutMs(int ms)
{
    if (ms > 0)
        m_writeTimeoutMs = ms;
}

void TcpSocket::closeDescriptor()
{
    // The notifiers are disabled before the close, so none keeps watching a descriptor number that
    // has been released.
    m_readable.setEnabled(false);
    m_writable.setEnabled(false);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void TcpSocket::abort()
{
    closeDescriptor();
    m_lookupDone.setEnabled(false);
    m_lookup.reset();
    m_queue.clear();
    m_addresses.clear();
    // m_error is left untouched, so LastErrorCode still reports the code that fail recorded before
    // it aborted.
    m_state = Unconnected;
}

void TcpSocket::fail(ErrorCode code)
{
    m_error = code;
    qCDebug(lcNetwork) << "TcpSocket: error code" << code;
    // changed is emitted only after abort, so a parked wait wakes and already sees Unconnected.
    abort();
    emit changed();
}

void TcpSocket::Connect()
{
    if (m_state != Unconnected)
        abort();
    m_error = NoError;
    m_lastAttemptError = NoError;
    // The deadline starts here, so the lookup and every address attempt share one budget (20000 ms
    // by default).
    m_connectDeadline = QDeadlineTimer(m_connectTimeoutMs);
    const std::string host = Address.toStdString();
    const std::string port = std::to_string(Port);
    // An address written out needs no lookup and no thread.
    if (lookUp(host, port, AI_NUMERICHOST | AI_NUMERICSERV, &m_addresses)) {
        m_nextAddress = 0;
        connectNext();
        return;
    }
    auto lookup = std::make_shared<Lookup>();
    if (lookup->eventFd < 0) {
        fail(OtherError);
        return;
    }
    m_lookup = lookup;
    m_state = LookingUp;
    // The thread writes 1 to the eventfd, which makes it readable; lookedUp then runs on the event
    // loop.
    m_lookupDone.setSocket(lookup->eventFd);
    m_lookupDone.setEnabled(true);
    // host and port are captured by value and lookup through its shared pointer, so the thread
    // never touches the socket itself.
    std::thread([lookup, host, port] {
        lookUp(host, port, AI_ADDRCONFIG | AI_NUMERICSERV, &lookup->addresses);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(lookup->eventFd, &one, sizeof one);
    }).detach();
}

void TcpSocket::lookedUp()
{
    // The eventfd counter is never read and stays readable, so the notifier is switched off at
    // once or it would fire again and again.
    m_lookupDone.setEnabled(false);
    // A null m_lookup means abort has already dropped this lookup.
    if (!m_lookup)
        return;
    m_addresses = std::move(m_lookup->addresses);
    m_lookup.reset();
    m_nextAddress = 0;
    if (m_addresses.empty()) {
        fail(HostNotFound);
        return;
    }
    connectNext();
}

void TcpSocket::connectNext()
{
    closeDescriptor();
    while (m_nextAddress < m_addresses.size()) {
        // The index moves on before the attempt, so if this connection fails later, onWritable
        // resumes with the following address.
        const sockaddr_storage &address = m_addresses[m_nextAddress++];
        m_fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            m_lastAttemptError = errorCodeFor(errno);
            continue;
        }
        // A non-blocking connect usually reports EINPROGRESS; both outcomes are settled in
        // onWritable through SO_ERROR.
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), lengthOf(address)) == 0
            || errno == EINPROGRESS) {
            m_state = Connecting;
            m_writable.setSocket(m_fd);
            m_writable.setEnabled(true);
            return;
        }
        m_lastAttemptError = errorCodeFor(errno);
        closeDescriptor();
    }
    // For example, if the first address is refused and the second is unreachable, the result is
    // NetworkUnreachable; NoError remains only when no attempt was made, which becomes OtherError.
    fail(m_lastAttemptError == NoError ? OtherError : m_lastAttemptError);
}

void TcpSocket::onWritable()
{
    if (m_state == Connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            m_lastAttemptError = errorCodeFor(error);
            connectNext();
            return;
        }
        m_state = Connected;
        m_addresses.clear();
        m_readable.setSocket(m_fd);
        m_readable.setEnabled(true);
        // The write notifier stays on only while bytes are queued; otherwise an idle writable
        // socket would keep waking the loop.
        m_writable.setEnabled(!m_queue.isEmpty());
        emit changed();
        return;
    }
    if (m_state != Connected && m_state != Closing)
        return;
    // false means fail has already aborted the socket and emitted changed.
    if (!writeQueued())
        return;
    // This is where Closing reaches Unconnected, which ends the park in Close.
    if (m_queue.isEmpty() && m_state == Closing) {
        closeDescriptor();
        m_state = Unconnected;
    }
    emit changed();
}

bool TcpSocket::writeQueued()
{
    while (!m_queue.isEmpty()) {
        const ssize_t sent = ::send(m_fd, m_queue.constData(), size_t(m_queue.size()),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // A partial send keeps the rest: for 10000 queued bytes and 4096 sent, 5904 bytes stay
            // queued and the loop sends again.
            m_queue.remove(0, sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        // The kernel's buffer is full; the notifier resumes sending once there is room.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A send that returns 0 for a non-empty queue counts as OtherError.
        fail(sent < 0 ? errorCodeFor(errno) : OtherError);
        return false;
    }
    m_writable.setEnabled(!m_queue.isEmpty());
    return true;
}

void TcpSocket::onReadable()
{
    char dropped[4096];
    for (;;) {
        const ssize_t got = ::recv(m_fd, dropped, sizeof dropped, MSG_DONTWAIT);
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // A recv of 0 means the peer closed its side.
        fail(got == 0 ? RemoteClosed : errorCodeFor(errno));
        return;
    }
}

bool TcpSocket::IsConnected() const
{
    return m_state == Connected;
}

bool TcpSocket::waitConnected()
{
    if (IsConnected())
        return true;
    // Unconnected here means Connect failed or was never called; the function returns without
    // waiting, and m_error tells why.
    if (m_state == Unconnected)
        return false;
    if (!inFiber()) {
        qCWarning(lcNetwork) << "TcpSocket: waitConnected is called only from a fiber";
        return false;
    }
    const bool ended = parkUntil([this] { return m_state == Connected || m_state == Unconnected; },
                                 m_connectDeadline);
    if (!ended) {
        abort();
        // This is set after abort, because abort neither sets m_error nor emits changed.
        m_error = TimedOut;
    }
    return IsConnected();
}

void TcpSocket::Write(const QByteArray &bytes)
{
    if (!IsConnected())
        return;
    m_queue += bytes;
    // Enabling the notifier lets onWritable send the bytes later even if Flush is never called.
    m_writable.setEnabled(true);
}

bool TcpSocket::Flush()
{
    if (!IsConnected())
        return false;
    // The queue is first sent immediately; the function parks only for what the kernel would not
    // take.
    if (!writeQueued())
        return false;
    if (m_queue.isEmpty())
        return true;
    if (!inFiber()) {
        qCWarning(lcNetwork) << "TcpSocket: Flush waits only in a fiber";
        return false;
    }
    // The park's own result is ignored; the outcome is read back from the state and the queue.
    parkUntil([this] { return m_queue.isEmpty() || !IsConnected(); },
              QDeadlineTimer(m_writeTimeoutMs));
    return IsConnected() && m_queue.isEmpty();
}

void TcpSocket::Close()
{
    if (m_state == Unconnected)
        return;
    // LookingUp, Connecting and Closing all end at once, without sending anything.
    if (m_state != Connected) {
        abort();
        return;
    }
    // With nothing queued this closes at once and the system still delivers what it holds;
    // otherwise the queue is written out first. What the server sent is read first, so the close
    // is an orderly one and not a reset.
    onReadable();
    // onReadable may have found the peer gone, in which case the socket has already failed and
    // been aborted.
    if (m_state != Connected)
        return;
    // Outside a fiber, Closing is set but nothing parks, so the abort below drops the queue.
    if (writeQueued() && !m_queue.isEmpty()) {
        m_state = Closing;
        if (inFiber())
            parkUntil([this] { return m_state == Unconnected; }, QDeadlineTimer(m_writeTimeoutMs));
    }
    abort();
}

bool TcpSocket::parkUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline)
{
    // Each wake may come from any change, so done() is checked again after every park.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        FiberWake wake;
        // Every connection below ends with this object, so no signal reaches a finished wait.
        QObject scope;
        const auto wakeUp = [&wake] { wake.wake(); };
        connect(this, &TcpSocket::changed, &scope, wakeUp);
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &scope, wakeUp);
        // The wait is at least 1 ms, so a deadline that has just been reached still arms the
        // timer, and the next hasExpired check ends the loop.
        timer.start(std::max<qint64>(1, deadline.remainingTime()));
        wake.wait();
    }
    return true;
}
