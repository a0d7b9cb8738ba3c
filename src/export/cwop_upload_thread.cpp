/*
 * Builds and sends one CWOP report for a reading. The station ID and the App's position are
 * checked first. The server comes from the account's Server setting or the default. A login line
 * and then the packet go out over one TCP connection. The outcome goes to reportUploadSuccess or
 * reportUploadFailure under the service's row. Each refusal before connecting only traces and
 * returns, reporting nothing.
 */
#include "cwop_upload_thread.h"

#include "debug_log.h"

#include "app.h"
#include "export_weather.h"
#include "tcp_socket.h"
#include "upload_report.h"
#include "upload_requests.h"
#include "upload_services.h"
#include "weather_mod.h"

#include <QCoreApplication>
#include <QVersionNumber>

namespace exportWeather {

namespace {

int applicationMajorVersion()
{
    // The major part of the application's version string goes into the packet; an empty or
    // unparsable version gives 0.
    return QVersionNumber::fromString(QCoreApplication::applicationVersion()).majorVersion();
}

} // namespace

CWOPUploadThread::CWOPUploadThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("CWOP thread run"), serviceIndex(u"CWOP"), true, true},
                   parent)
{ }

void CWOPUploadThread::serviceWork(const WeatherItem &reading, const Date &utcMoment)
{
    App &a = app();
    const Account &settings = account(*service().row);
    const QString id = settings.ID;
    const QString latitude = a.location.latitude;
    const QString longitude = a.location.longitude;
    // The ID and the position go into the packet's header and body as they stand: a character
    // outside their forms could forge another packet or another station.
    if (!isValidCwopId(id)) {
        qCDebug(lcExport).noquote()
            << QStringLiteral("CWOP: the station ID must be 1 to 9 letters, digits or \"-\"; "
                              "nothing is sent");
        return;
    }
    if (!isValidAprsLatitude(latitude) || !isValidAprsLongitude(longitude)) {
        qCDebug(lcExport).noquote()
            << QStringLiteral("CWOP: no valid station position; nothing is sent");
        return;
    }
    HostPort server = cwopDefaultServer();
    if (const std::optional<QString> &setting = settings.server) {
        // parseHostPort is handed the default server's port along with the setting; a setting it
        // rejects stops the upload rather than falling back to the default server.
        const std::optional<HostPort> parsed = parseHostPort(*setting, server.port);
        if (!parsed) {
            qCDebug(lcExport).noquote()
                << QStringLiteral("CWOP: the Server setting is no host:port; nothing is sent");
            return;
        }
        server = *parsed;
    }

    const QByteArray login = cwopLoginLine(id);
    const QByteArray packet
        = cwopPacket(reading, utcMoment, id, latitude, longitude, applicationMajorVersion());
    qCDebug(lcExport).noquote() << QStringLiteral("CWOP: ") + QString::fromLatin1(login);
    qCDebug(lcExport).noquote() << QStringLiteral("CWOP: ") + QString::fromLatin1(packet);

    // The last-updated time is recorded before the connection is tried, so it changes even when
    // the send then fails.
    recordLastUpdated(reading);
    const std::size_t row = *service().row;
    TcpSocket socket;
    socket.Address = server.host;
    socket.Port = server.port;
    socket.Connect();
    // A failed wait that leaves no error code is not traced as an error; only IsConnected decides
    // whether to go on.
    if (!socket.waitConnected() && socket.LastErrorCode() != TcpSocket::NoError)
        qCDebug(lcExport).noquote() << QStringLiteral("CWOP: connection error");
    if (!socket.IsConnected()) {
        qCDebug(lcExport).noquote() << QStringLiteral("CWOP: no connection");
        const QString cause = connectFailureCause(socket);
        reportUploadFailure(row, cause, cause);
        socket.Close();
        return;
    }
    qCDebug(lcExport).noquote() << QStringLiteral("CWOP: connected");
    socket.Write(login);
    const bool loginSent = socket.Flush();
    // The pause sits between the login and the packet, and the packet is written even when the
    // login's flush failed; each flush result is kept for the report.
    weatherMod::wait(240);
    socket.Write(packet);
    const bool packetSent = socket.Flush();
    // Whether the server closed at once or after reading the login, the user's cause is the same:
    // the packet never went out. The trace keeps which line met it.
    if (loginSent && packetSent) {
        reportUploadSuccess(row);
    } else {
        const QString cause = sendFailureCause(
            socket, TcpPeer{QStringLiteral("the server"), QStringLiteral("the weather packet")});
        reportUploadFailure(row, cause,
                            cause
                                + (loginSent ? QStringLiteral(" (after the login)")
                                             : QStringLiteral(" (at the login)")));
    }
    // Reached on every path that connected, whether the send succeeded or failed.
    socket.Close();
}

} // namespace exportWeather
