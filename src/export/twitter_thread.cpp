/*
 * Posts the status texts for one reading. It waits for the account's password and checks that the
 * Server setting, or the default base, is an http or https address. It then hands the reading to a
 * TwitterUpload made for this call.
 */
#include "twitter_thread.h"

#include "debug_log.h"

#include "export_weather.h"
#include "service_secrets.h"
#include "status_text.h"
#include "twitter_upload.h"
#include "upload_requests.h"
#include "upload_services.h"

namespace exportWeather {

TwitterThread::TwitterThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("twitter thread run"), serviceIndex(u"Twitter"), false},
                   parent)
{ }

void TwitterThread::serviceWork(const WeatherItem &reading, const Date &)
{
    const std::size_t row = *service().row;
    if (!ServiceSecrets::instance().waitForPassword(row))
        return;
    const QString base = account(row).server.value_or(statusDefaultBase());
    // An empty query is enough to check the base; each post builds its own query later.
    if (!uploadUrl(base, statusPath(), QByteArray())) {
        qCDebug(lcExport).noquote()
            << QStringLiteral("Twitter: the Server setting is no http or https address; "
                              "nothing is posted");
        return;
    }
    TwitterUpload upload(base);
    upload.TwitterPost(reading);
}

} // namespace exportWeather
