#include "wupws_upload_thread.h"

#include "app.h"
#include "export_weather.h"
#include "http_upload.h"
#include "service_secrets.h"

namespace exportWeather {

WUPWSUploadThread::WUPWSUploadThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("WUPWS thread run"), &config.WUPWS.lastupdated,
                           QStringLiteral("WeatherUnderground"), true},
                   parent)
{ }

void WUPWSUploadThread::serviceWork(const WeatherItem &reading, const Date &utcMoment)
{
    if (!ServiceSecrets::instance().waitForPassword(SecretService::WeatherUnderground))
        return;
    const QByteArray query = weatherUndergroundQuery(reading, utcMoment, config.WUPWS.ID,
                                                     config.WUPWS.password, app().sensors);
    sendHttpUpload(QStringLiteral("WeatherUnderground"), QStringLiteral("WUPWS"),
                   weatherUndergroundDefaultBase(), weatherUndergroundPath(), query,
                   [&] { recordLastUpdated(reading); });
}

} // namespace exportWeather
