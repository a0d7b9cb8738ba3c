#include "twitter_upload.h"

#include "app.h"
#include "debug_log.h"
#include "export_weather.h"
#include "http_client.h"
#include "http_upload.h"
#include "plist.h"
#include "status_text.h"
#include "upload_requests.h"
#include "upload_services.h"
#include "upload_thread.h"
#include "weather_item.h"
#include "weather_mod.h"

namespace exportWeather {

TwitterUpload::TwitterUpload(QString base, QObject *parent)
    : QObject(parent), m_base(std::move(base))
{ }

void TwitterUpload::TwitterPost(const WeatherItem &reading)
{
    const StatusPlan plan
        = planStatus(app().settings.twitterStatusType, config.Twitter_StatusType_ToUse);
    if (plan.conditions)
        PostConditions(reading);
    if (plan.conditions && plan.forecast)
        weatherMod::wait(plan.gapTicks);
    if (plan.forecast)
        PostForecast(reading);
    config.Twitter_StatusType_ToUse = plan.nextToUse;
}

bool TwitterUpload::HTTPConnection_AuthenticationRequired(QString &user, QString &password) const
{
    const Account &settings = account(u"Twitter");
    user = settings.ID;
    password = settings.password;
    return true;
}

void TwitterUpload::PostConditions(const WeatherItem &reading)
{
    postWhenChanged(conditionsText(reading, DisplayUnits::fromApp()), config.Twitter_last_condition,
                    reading);
}

void TwitterUpload::PostForecast(const WeatherItem &reading)
{
    postWhenChanged(forecastText(reading), config.Twitter_last_forecast, reading);
}

void TwitterUpload::postWhenChanged(const QString &text, QString &lastPosted,
                                    const WeatherItem &reading)
{
    // A forecast rule the console does not have gives no sentence, and a status of the tag alone
    // says nothing.
    if (text.isEmpty() || text == lastPosted)
        return;
    // Kept before sending, so a post that fails is not offered again with the same text.
    lastPosted = text;
    TwitterDoPost(text);

    Account &settings = account(u"Twitter");
    settings.lastupdated = UploadThread::lastUpdatedText(reading.TimeStamp);
    App &a = app();
    if (a.myPrefs && a.myPrefs->root)
        a.myPrefs->root->child(QStringLiteral("Export"))
            ->child(QStringLiteral("Twitter"))
            ->SetString(QStringLiteral("LastUpdated"), settings.lastupdated);
}

void TwitterUpload::TwitterDoPost(const QString &text)
{
    std::optional<QUrl> url = uploadUrl(m_base, statusPath(), statusQuery(statusToPost(text)));
    if (!url)
        return;
    // The first request goes without credentials; only the status endpoint's 401 brings them, in
    // the scheme it asked for, for this one retry alone, so no other request to the same server
    // can pick them up. A second refusal ends the post. The text travels in the query and the body
    // stays empty. The post ends with its reply, which is not looked at.
    const QByteArray contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
    const HttpClient::Result first = HttpClient::shared().Post(*url, QByteArray(), contentType);
    if (first.outcome != HttpClient::Outcome::Replied || first.httpStatus != 401) {
        reportUploadResult(serviceIndex(u"Twitter"), first);
        return;
    }
    // The client follows no redirect out of the configured server's origin; a 401 from anywhere
    // else would still draw nothing out.
    const AuthScheme scheme = challengedScheme(first.authenticate);
    QString user;
    QString password;
    if (!HttpClient::sameOrigin(first.url, *url) || scheme == AuthScheme::Other
        || !HTTPConnection_AuthenticationRequired(user, password) || user.isEmpty()) {
        if (scheme == AuthScheme::Other)
            qCDebug(lcExport).noquote()
                << "Twitter: the server asks for credentials in a scheme other than Basic or "
                   "Digest; none are sent";
        reportUploadResult(serviceIndex(u"Twitter"), first);
        return;
    }
    // Digest never puts the password on the wire; Basic, only when that is all the server takes.
    const HttpClient::Result answer = scheme == AuthScheme::Digest
        ? HttpClient::shared().Post(*url, QByteArray(), contentType,
                                    HttpClient::DigestCredentials{user, password})
        : HttpClient::shared().Post(*url, QByteArray(), contentType,
                                    "Basic "
                                        + (user + QLatin1Char(':') + password).toUtf8().toBase64());
    reportUploadResult(serviceIndex(u"Twitter"), answer);
}

TwitterUpload::AuthScheme TwitterUpload::challengedScheme(const QByteArrayList &challenges)
{
    bool basic = false;
    for (const QByteArray &challenge : challenges) {
        // One header may hold several challenges ("Basic realm=a, Digest realm=b, nonce=c"): a
        // scheme is a token that starts the header or a comma-separated part and holds no '='.
        for (const QByteArray &part : challenge.split(',')) {
            const QByteArray name = part.trimmed().split(' ').value(0).toLower();
            if (name == "digest")
                return AuthScheme::Digest;
            basic = basic || name == "basic";
        }
    }
    return basic ? AuthScheme::Basic : AuthScheme::Other;
}

} // namespace exportWeather
