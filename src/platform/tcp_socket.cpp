#include "tcp_socket.h"

#include "debug_log.h"
#include "fiber_semaphore.h"
#include "fiber_wake.h"
#include "thread.h"

#include <QTimer>

namespace {

int g_connectTimeoutMs = TcpSocket::defaultConnectTimeoutMs;
int g_writeTimeoutMs = TcpSocket::defaultWriteTimeoutMs;

} // namespace

void TcpSocket::setProcessTimeouts(int connectMs, int writeMs)
{
    if (connectMs > 0)
        g_connectTimeoutMs = connectMs;
    if (writeMs > 0)
        g_writeTimeoutMs = writeMs;
}

TcpSocket::ErrorCode TcpSocket::errorCodeFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return TimedOut;
    case QAbstractSocket::RemoteHostClosedError:
        return RemoteClosed;
    case QAbstractSocket::NetworkError:
        return NetworkUnreachable;
    default:
        return OtherError;
    }
}

TcpSocket::TcpSocket(QObject *parent)
    : QObject(parent), m_connectTimeoutMs(g_connectTimeoutMs), m_writeTimeoutMs(g_writeTimeoutMs)
{
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, &TcpSocket::onError);
    connect(&m_socket, &QIODevice::readyRead, this, [this] { m_socket.readAll(); });
}

TcpSocket::~TcpSocket()
{
    m_socket.disconnect(this);
    m_socket.abort();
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

void TcpSocket::onError(QAbstractSocket::SocketError error)
{
    m_error = errorCodeFor(error);
    qCDebug(lcNetwork) << "TcpSocket: error" << int(error) << "code" << m_error;
}

void TcpSocket::Connect()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
    m_error = NoError;
    m_connectDeadline = QDeadlineTimer(m_connectTimeoutMs);
    m_socket.connectToHost(Address, Port);
}

bool TcpSocket::IsConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool TcpSocket::waitConnected()
{
    if (IsConnected())
        return true;
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return false;
    if (!inFiber()) {
        qCWarning(lcNetwork) << "TcpSocket: waitConnected is called only from a fiber";
        return false;
    }
    const bool ended
        = parkUntil([this] { return IsConnected() || m_error != NoError; }, m_connectDeadline);
    if (!ended) {
        m_socket.abort();
        m_error = TimedOut;
    }
    return IsConnected();
}

void TcpSocket::Write(const QByteArray &bytes)
{
    if (!IsConnected())
        return;
    m_socket.write(bytes);
}

bool TcpSocket::Flush()
{
    if (!IsConnected())
        return false;
    m_socket.flush();
    if (m_socket.bytesToWrite() == 0)
        return true;
    if (!inFiber()) {
        qCWarning(lcNetwork) << "TcpSocket: Flush waits only in a fiber";
        return false;
    }
    parkUntil([this] { return m_socket.bytesToWrite() == 0 || !IsConnected(); },
              QDeadlineTimer(m_writeTimeoutMs));
    return IsConnected() && m_socket.bytesToWrite() == 0;
}

void TcpSocket::Close()
{
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return;
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_socket.abort();
        return;
    }
    // With nothing queued this closes at once and the system still delivers what it holds;
    // otherwise the socket first writes out its queue.
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState && inFiber())
        parkUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                  QDeadlineTimer(m_writeTimeoutMs));
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

bool TcpSocket::parkUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline)
{
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        FiberWake wake;
        // Every connection below ends with this object, so no signal reaches a finished wait.
        QObject scope;
        const auto wakeUp = [&wake] { wake.wake(); };
        connect(&m_socket, &QAbstractSocket::stateChanged, &scope, wakeUp);
        connect(&m_socket, &QAbstractSocket::errorOccurred, &scope, wakeUp);
        connect(&m_socket, &QIODevice::bytesWritten, &scope, wakeUp);
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &scope, wakeUp);
        timer.start(std::max<qint64>(1, deadline.remainingTime()));
        wake.wait();
    }
    return true;
}
