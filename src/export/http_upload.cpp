/*
 * Turns one HTTP upload into a request and its reported outcome. sendHttpUpload builds the URL
 * from the account's Server setting or the default base, sends it with the shared client and hands
 * the result to reportUploadResult. That call maps each outcome to a success, a failure with a
 * user-facing cause, or nothing. failureCause supplies the user's words; the client's describe()
 * text goes in as the other failure argument.
 */
#include "http_upload.h"

#include "debug_log.h"

#include "upload_report.h"
#include "upload_services.h"

namespace exportWeather {

namespace {

// Why a request failed, in the user's words; empty for a success, a request never sent and one
// that libcurl's absence stopped.
QString failureCause(const HttpClient::Result &result)
{
    switch (result.outcome) {
    case HttpClient::Outcome::Replied:
        if (result.ok())
            return {};
        // A reply that is not ok() names its status; for example, 503 gives "the server answered
        // with status 503".
        return QStringLiteral("the server answered with status %1").arg(result.httpStatus);
    case HttpClient::Outcome::TimedOut:
        // The client's timeout is in milliseconds and is shown in seconds; for example, 30000
        // gives "30".
        return QStringLiteral("no complete answer within %1 s")
            .arg(HttpClient::shared().transferTimeoutMs() / 1000.0);
    case HttpClient::Outcome::NetworkError:
        return QStringLiteral("no answer from the server (refused, unreachable, name not found "
                              "or connection dropped)");
    case HttpClient::Outcome::TooLong:
        return QStringLiteral("the server's reply was too long");
    case HttpClient::Outcome::BadReply:
        return QStringLiteral("the server's reply was cut short or malformed");
    case HttpClient::Outcome::TlsRefused:
        return QStringLiteral("the server's TLS certificate or handshake was refused");
    case HttpClient::Outcome::Unavailable:
    case HttpClient::Outcome::NotSent:
        break;
    }
    return {};
}

} // namespace

void reportUploadResult(std::size_t service, const HttpClient::Result &result)
{
    // A request that never went out reports neither success nor failure.
    if (result.outcome == HttpClient::Outcome::NotSent)
        return;
    if (result.ok()) {
        reportUploadSuccess(service);
        return;
    }
    reportUploadFailure(service, failureCause(result), result.describe());
}

void sendHttpUpload(std::size_t service, const QString &tracePrefix, const QString &defaultBase,
                    const QString &path, const QByteArray &query,
                    const std::function<void()> &beforeSending)
{
    const QString base = account(service).server.value_or(defaultBase);
    const std::optional<QUrl> url = uploadUrl(base, path, query);
    if (!url) {
        qCDebug(lcExport).noquote() << tracePrefix
                + QStringLiteral(": the Server setting is no http or https address; "
                                 "nothing is sent");
        return;
    }
    if (beforeSending)
        beforeSending();
    // The run ends with its request, so a server that never answers cannot pile up requests.
    reportUploadResult(service, HttpClient::shared().Get(*url));
}

} // namespace exportWeather
