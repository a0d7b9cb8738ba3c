#include "wfy_upload_thread.h"

#include "app.h"
#include "export_weather.h"
#include "http_upload.h"
#include "service_secrets.h"

namespace exportWeather {

WFYUploadThread::WFYUploadThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("WFY thread run"), &config.WFY.lastupdated,
                           QStringLiteral("WeatherForYou"), true},
                   parent)
{ }

void WFYUploadThread::serviceWork(const WeatherItem &reading, const Date &utcMoment)
{
    if (!ServiceSecrets::instance().waitForPassword(SecretService::WeatherForYou))
        return;
    const QByteArray query
        = pwsWeatherQuery(reading, utcMoment, config.WFY.ID, config.WFY.password, app().sensors);
    sendHttpUpload(QStringLiteral("WeatherForYou"), QStringLiteral("WFY"), pwsWeatherDefaultBase(),
                   pwsWeatherPath(), query, [&] { recordLastUpdated(reading); });
}

} // namespace exportWeather
