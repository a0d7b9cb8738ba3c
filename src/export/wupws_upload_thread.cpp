/*
 * Sends the newest reading as a Weather Underground query to its endpoint and path, after waiting
 * for the account's password from the keyring.
 */
#include "wupws_upload_thread.h"

#include "app.h"
#include "export_weather.h"
#include "http_upload.h"
#include "service_secrets.h"
#include "upload_services.h"

namespace exportWeather {

// The two true flags make the base record LastUpdated and hand serviceWork the moment at GMT
// offset 0.
WUPWSUploadThread::WUPWSUploadThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("WUPWS thread run"), serviceIndex(u"WeatherUnderground"),
                           true, true},
                   parent)
{ }

void WUPWSUploadThread::serviceWork(const WeatherItem &reading, const Date &utcMoment)
{
    const std::size_t row = *service().row;
    // On false the run ends with no request, and LastUpdated keeps its old value.
    if (!ServiceSecrets::instance().waitForPassword(row))
        return;
    const Account &settings = account(row);
    const QByteArray query = weatherUndergroundQuery(reading, utcMoment, settings.ID,
                                                     settings.password, app().sensors);
    sendHttpUpload(row, QStringLiteral("WUPWS"), weatherUndergroundDefaultBase(),
                   weatherUndergroundPath(), query, [&] { recordLastUpdated(reading); });
}

} // namespace exportWeather
