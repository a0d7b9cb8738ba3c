/*
 * Reports upload failures. Every failure goes to the trace. A warning is raised once per service
 * and cause, tracked in a per-row set that a success clears. The socket helpers turn a failed
 * connect or flush into the fixed cause words those warnings use.
 */
#include "upload_report.h"

#include "debug_log.h"
#include "tcp_socket.h"

#include "upload_services.h"

#include <QHash>
#include <QSet>

namespace exportWeather {

namespace {

// The causes said since each service's last success, by the service's row.
QHash<std::size_t, QSet<QString>> &saidFailures()
{
    // Function-local static: one map for the whole program, created on first use.
    static QHash<std::size_t, QSet<QString>> said;
    return said;
}

QString seconds(int ms)
{
    // Milliseconds shown as seconds, e.g. 2500 gives "2.5".
    return QString::number(ms / 1000.0);
}

} // namespace

void reportUploadFailure(std::size_t service, const QString &cause, const QString &detail)
{
    // `service` must be a valid row of uploadServices().
    const QString name = QString::fromLatin1(uploadServices()[service].name);
    qCDebug(lcExport).noquote() << name + QStringLiteral(": the upload failed: ") + detail;
    // The trace line above is written even when the cause is empty.
    if (cause.isEmpty())
        return;
    QSet<QString> &said = saidFailures()[service];
    if (said.contains(cause))
        return;
    said.insert(cause);
    qCWarning(lcExport).noquote() << QStringLiteral("The %1 upload failed: %2. Said once until "
                                                    "an upload to it succeeds.")
                                         .arg(name, cause);
}

void reportUploadSuccess(std::size_t service)
{
    // Dropping the row lets every cause warn again on that service's next failure.
    saidFailures().remove(service);
}

void resetUploadReports()
{
    saidFailures().clear();
}

QString connectFailureCause(const TcpSocket &socket)
{
    switch (socket.LastErrorCode()) {
    case TcpSocket::ConnectionRefused:
        return QStringLiteral("the connection was refused");
    case TcpSocket::HostNotFound:
        return QStringLiteral("the host name was not found");
    case TcpSocket::TimedOut:
        return QStringLiteral("no connection within %1 s").arg(seconds(socket.connectTimeoutMs()));
    case TcpSocket::NetworkUnreachable:
        return QStringLiteral("the network could not reach the address");
    default:
        return QStringLiteral("the connection failed");
    }
}

QString sendFailureCause(const TcpSocket &socket, const TcpPeer &peer)
{
    // Still connected after a failed Flush: the bytes sat in the queue for the whole write time.
    if (socket.IsConnected())
        return QStringLiteral("%1 took no data for %2 s")
            .arg(peer.name, seconds(socket.writeTimeoutMs()));
    // Closed by the far end: the payload words say what did not go out.
    if (socket.LastErrorCode() == TcpSocket::RemoteClosed)
        return QStringLiteral("%1 closed the connection before %2 went out")
            .arg(peer.name, peer.payload);
    return QStringLiteral("sending to %1 failed").arg(peer.name);
}

} // namespace exportWeather
