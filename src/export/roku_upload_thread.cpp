/*
 * Sends one reading to a SoundBridge over TCP. It builds the display text, reads host and port
 * from the service account's ID, connects, and writes the three sketch commands with a wait after
 * each. It then reports one success or one failure for the service row. A bad address is only
 * logged, not reported.
 */
#include "roku_upload_thread.h"

#include "debug_log.h"

#include "export_weather.h"
#include "roku_text.h"
#include "tcp_socket.h"
#include "upload_report.h"
#include "upload_requests.h"
#include "upload_services.h"
#include "weather_item.h"
#include "weather_mod.h"

#include <optional>

namespace exportWeather {

RokuUploadThread::RokuUploadThread(QObject *parent)
    : UploadThread(Service{QString(), serviceIndex(u"Roku"), false}, parent)
{ }

void RokuUploadThread::serviceWork(const WeatherItem &reading, const Date &)
{
    const QString text = rokuDisplayText(reading, DisplayUnits::fromApp(),
                                         UploadThread::lastUpdatedText(reading.TimeStamp));
    // The port falls back to kRokuDefaultPort when the ID names only a host.
    const std::optional<HostPort> device
        = parseHostPort(account(*service().row).ID, kRokuDefaultPort);
    if (!device) {
        qCDebug(lcExport).noquote()
            << QStringLiteral("Roku: the address is no host or host:port; nothing is sent");
        return;
    }

    const std::size_t row = *service().row;
    TcpSocket socket;
    socket.Address = device->host;
    socket.Port = device->port;
    socket.Connect();
    // The socket's own connect time-out bounds the wait for a device that is switched off or
    // drops the attempt.
    if (!socket.waitConnected()) {
        const QString cause = connectFailureCause(socket);
        // The same cause text serves as both report arguments because no command has been sent
        // yet.
        reportUploadFailure(row, cause, cause);
        socket.Close();
        return;
    }
    const std::array<QByteArray, 3> commands = rokuCommands(text);
    std::optional<std::size_t> failedAt;
    // Every command is written and waited on even after a flush fails. Only the first failing
    // index is kept.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        socket.Write(commands[i]);
        if (!socket.Flush() && !failedAt)
            failedAt = i;
        weatherMod::wait(kRokuCommandWaits[i]);
    }
    if (failedAt) {
        const QString cause = sendFailureCause(
            socket,
            TcpPeer{QStringLiteral("the SoundBridge"), QStringLiteral("the display commands")});
        reportUploadFailure(
            row, cause,
            cause
                + QStringLiteral(" (at command %1 of %2)").arg(*failedAt + 1).arg(commands.size()));
    } else {
        reportUploadSuccess(row);
    }
    // The socket is closed on both the success and the send-failure paths.
    socket.Close();
}

} // namespace exportWeather
