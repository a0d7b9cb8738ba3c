#include "wupws_upload_thread.h"

#include "app.h"
#include "export_weather.h"
#include "http_client.h"
#include "plist.h"
#include "service_secrets.h"
#include "upload_requests.h"

namespace exportWeather {

WUPWSUploadThread::WUPWSUploadThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("WUPWS thread run"), &WUPWS_lastupdated,
                           QStringLiteral("WeatherUnderground"), true},
                   parent)
{ }

void WUPWSUploadThread::serviceWork(const WeatherItem &reading, const Date &utcMoment)
{
    if (!ServiceSecrets::instance().waitForPassword(SecretService::WeatherUnderground))
        return;
    App &a = app();
    SensorFlags sensors;
    sensors.extraTemp = a.Sensors_Extra_Temp;
    sensors.solar = a.Sensors_Solar;
    sensors.uv = a.Sensors_UV;
    const QByteArray query
        = weatherUndergroundQuery(reading, utcMoment, WUPWS_ID, WUPWS_password, sensors);
    const QString base = serverSetting(a.myPrefs ? a.myPrefs->root.get() : nullptr,
                                       QStringLiteral("WeatherUnderground"))
                             .value_or(weatherUndergroundDefaultBase());
    const std::optional<QUrl> url = uploadUrl(base, weatherUndergroundPath(), query);
    if (!url) {
        a.dbgOut(QStringLiteral("WUPWS: the Server setting is no http or https address; "
                                "nothing is sent"));
        return;
    }
    // The run ends with its request, so a server that never answers cannot pile up requests;
    // the reply itself is not looked at.
    HttpClient::shared().Get(*url);
}

} // namespace exportWeather
