#include "twitter_thread.h"

#include "debug_log.h"

#include "app.h"
#include "export_weather.h"
#include "plist.h"
#include "service_secrets.h"
#include "status_text.h"
#include "twitter_upload.h"
#include "upload_requests.h"

namespace exportWeather {

TwitterThread::TwitterThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("twitter thread run"), nullptr, QString(), false}, parent)
{ }

void TwitterThread::serviceWork(const WeatherItem &reading, const Date &)
{
    if (!ServiceSecrets::instance().waitForPassword(SecretService::Twitter))
        return;
    App &a = app();
    const QString base
        = serverSetting(a.myPrefs ? a.myPrefs->root.get() : nullptr, QStringLiteral("Twitter"))
              .value_or(statusDefaultBase());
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
