#include "roku_upload_thread.h"

#include "debug_log.h"

#include "export_weather.h"
#include "roku_text.h"
#include "tcp_socket.h"
#include "upload_requests.h"
#include "upload_services.h"
#include "weather_item.h"
#include "weather_mod.h"

namespace exportWeather {

RokuUploadThread::RokuUploadThread(QObject *parent)
    : UploadThread(Service{QString(), serviceIndex(u"Roku"), false}, parent)
{ }

void RokuUploadThread::serviceWork(const WeatherItem &reading, const Date &)
{
    const QString text = rokuDisplayText(reading, DisplayUnits::fromApp(),
                                         UploadThread::lastUpdatedText(reading.TimeStamp));
    const std::optional<HostPort> device
        = parseHostPort(account(*service().row).ID, kRokuDefaultPort);
    if (!device) {
        qCDebug(lcExport).noquote()
            << QStringLiteral("Roku: the address is no host or host:port; nothing is sent");
        return;
    }

    TcpSocket socket;
    socket.Address = device->host;
    socket.Port = device->port;
    socket.Connect();
    // The socket's own connect time-out bounds the wait for a device that is switched off or
    // drops the attempt.
    if (socket.waitConnected()) {
        const std::array<QByteArray, 3> commands = rokuCommands(text);
        for (std::size_t i = 0; i < commands.size(); ++i) {
            socket.Write(commands[i]);
            socket.Flush();
            weatherMod::wait(kRokuCommandWaits[i]);
        }
    }
    socket.Close();
}

} // namespace exportWeather
