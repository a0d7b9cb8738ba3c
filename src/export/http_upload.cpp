#include "http_upload.h"

#include "debug_log.h"

#include "upload_services.h"

#include <QHash>
#include <QSet>

namespace exportWeather {

namespace {

// The causes said since each service's last success.
QHash<QString, QSet<QString>> &saidFailures()
{
    static QHash<QString, QSet<QString>> said;
    return said;
}

// Why a request failed, in the user's words; empty for a success or a request never sent.
QString failureCause(const HttpClient::Result &result)
{
    switch (result.outcome) {
    case HttpClient::Outcome::Replied:
        if (result.ok())
            return {};
        return QStringLiteral("the server answered with status %1").arg(result.httpStatus);
    case HttpClient::Outcome::TimedOut:
        return QStringLiteral("no complete answer within %1 s")
            .arg(HttpClient::shared().transferTimeoutMs() / 1000.0);
    case HttpClient::Outcome::NetworkError:
        return QStringLiteral("no answer from the server (refused, unreachable, name not found "
                              "or connection dropped)");
    case HttpClient::Outcome::TooLong:
        return QStringLiteral("the server's reply was too long");
    case HttpClient::Outcome::TlsRefused:
        return QStringLiteral("the server's TLS certificate or handshake was refused");
    case HttpClient::Outcome::NotSent:
        break;
    }
    return {};
}

} // namespace

void reportUploadResult(const QString &service, const HttpClient::Result &result)
{
    if (result.outcome == HttpClient::Outcome::NotSent)
        return;
    QSet<QString> &said = saidFailures()[service];
    const QString cause = failureCause(result);
    if (cause.isEmpty()) {
        said.clear();
        return;
    }
    qCDebug(lcExport).noquote() << service + QStringLiteral(": the upload failed: ")
            + result.describe();
    if (said.contains(cause))
        return;
    said.insert(cause);
    qCWarning(lcExport).noquote() << QStringLiteral("The %1 upload failed: %2. Said once until "
                                                    "an upload to it succeeds.")
                                         .arg(service, cause);
}

void resetUploadReports()
{
    saidFailures().clear();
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
    reportUploadResult(QString::fromLatin1(uploadServices()[service].node),
                       HttpClient::shared().Get(*url));
}

} // namespace exportWeather
