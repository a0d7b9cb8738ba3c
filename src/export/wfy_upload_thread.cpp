#include "wfy_upload_thread.h"

#include "app.h"
#include "export_weather.h"
#include "http_client.h"
#include "plist.h"
#include "service_secrets.h"
#include "upload_requests.h"

namespace exportWeather {

WFYUploadThread::WFYUploadThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("WFY thread run"), &WFY_lastupdated,
                           QStringLiteral("WeatherForYou"), true},
                   parent)
{ }

void WFYUploadThread::serviceWork(const WeatherItem &reading, const Date &utcMoment)
{
    if (!ServiceSecrets::instance().waitForPassword(SecretService::WeatherForYou))
        return;
    App &a = app();
    SensorFlags sensors;
    sensors.extraTemp = a.Sensors_Extra_Temp;
    sensors.solar = a.Sensors_Solar;
    sensors.uv = a.Sensors_UV;
    const QByteArray query = pwsWeatherQuery(reading, utcMoment, WFY_ID, WFY_password, sensors);
    const QString base = serverSetting(a.myPrefs ? a.myPrefs->root.get() : nullptr,
                                       QStringLiteral("WeatherForYou"))
                             .value_or(pwsWeatherDefaultBase());
    const std::optional<QUrl> url = uploadUrl(base, pwsWeatherPath(), query);
    if (!url) {
        a.dbgOut(QStringLiteral("WFY: the Server setting is no http or https address; "
                                "nothing is sent"));
        return;
    }
    // The run ends with its request, so a server that never answers cannot pile up requests;
    // the reply itself is not looked at.
    HttpClient::shared().Get(*url);
}

} // namespace exportWeather
