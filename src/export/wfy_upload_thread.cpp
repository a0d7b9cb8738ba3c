/*
 * Sends the newest reading, built as a PWSweather query, to the PWSweather endpoint and path once
 * the keyring has given the account's password.
 */
#include "wfy_upload_thread.h"

#include "app.h"
#include "export_weather.h"
#include "http_upload.h"
#include "service_secrets.h"
#include "upload_services.h"

namespace exportWeather {

// The two true flags make the base record LastUpdated and hand serviceWork the reading's moment at
// GMT offset 0.
WFYUploadThread::WFYUploadThread(QObject *parent)
    : UploadThread(
        Service{QStringLiteral("WFY thread run"), serviceIndex(u"WeatherForYou"), true, true},
        parent)
{ }

void WFYUploadThread::serviceWork(const WeatherItem &reading, const Date &utcMoment)
{
    const std::size_t row = *service().row;
    if (!ServiceSecrets::instance().waitForPassword(row))
        return;
    const Account &settings = account(row);
    const QByteArray query
        = pwsWeatherQuery(reading, utcMoment, settings.ID, settings.password, app().sensors);
    sendHttpUpload(row, QStringLiteral("WFY"), pwsWeatherDefaultBase(), pwsWeatherPath(), query,
                   [&] { recordLastUpdated(reading); });
}

} // namespace exportWeather
