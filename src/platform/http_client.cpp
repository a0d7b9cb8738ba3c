#include "http_client.h"

#include "debug_log.h"
#include "fiber_semaphore.h"
#include "fiber_wake.h"
#include "thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {

// Ends the reply's life with the request: a fiber killed while it waits aborts its request here,
// and no signal of the reply reaches the fiber's stack after it is gone.
class ReplyGuard
{
public:
    ReplyGuard(QNetworkReply *reply, int &pending) : m_reply(reply), m_pending(pending)
    {
        ++m_pending;
    }
    ~ReplyGuard()
    {
        m_reply->disconnect();
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
        --m_pending;
    }
    ReplyGuard(const ReplyGuard &) = delete;
    ReplyGuard &operator=(const ReplyGuard &) = delete;

private:
    QNetworkReply *m_reply;
    int &m_pending;
};

QString outcomeName(HttpClient::Outcome outcome)
{
    switch (outcome) {
    case HttpClient::Outcome::Replied:
        return QStringLiteral("replied");
    case HttpClient::Outcome::TimedOut:
        return QStringLiteral("timed out");
    case HttpClient::Outcome::NetworkError:
        return QStringLiteral("network error");
    case HttpClient::Outcome::TooLong:
        return QStringLiteral("reply too long");
    case HttpClient::Outcome::NotSent:
        break;
    }
    return QStringLiteral("not sent");
}

bool isHttpUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

QString HttpClient::Result::describe() const
{
    QString text = outcomeName(outcome);
    if (httpStatus != 0)
        text += QStringLiteral(", status ") + QString::number(httpStatus);
    if (networkError != QNetworkReply::NoError)
        text += QStringLiteral(", error ") + QString::number(int(networkError));
    return text;
}

HttpClient &HttpClient::shared()
{
    // Owned by the application object, so the manager goes before the event loop's machinery.
    static QPointer<HttpClient> client;
    if (!client)
        client = new HttpClient(QCoreApplication::instance());
    return *client;
}

HttpClient::HttpClient(QObject *parent) : QObject(parent) { }

HttpClient::~HttpClient() = default;

void HttpClient::setTransferTimeoutMs(int ms)
{
    if (ms > 0)
        m_transferTimeoutMs = ms;
}

HttpClient::Result HttpClient::Get(const QUrl &url)
{
    return send(url, QByteArrayLiteral("GET"), {}, {}, {});
}

HttpClient::Result HttpClient::Post(const QUrl &url, const QByteArray &body,
                                    const QByteArray &contentType, const QByteArray &authorization)
{
    return send(url, QByteArrayLiteral("POST"), body, contentType, authorization);
}

bool HttpClient::sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort) == b.port(defaultPort);
}

HttpClient::Result HttpClient::send(const QUrl &url, const QByteArray &verb, const QByteArray &body,
                                    const QByteArray &contentType, const QByteArray &authorization)
{
    if (!inFiber()) {
        qCWarning(lcNetwork) << "HttpClient: a request is sent only from a fiber";
        return {};
    }
    if (!isHttpUrl(url)) {
        qCWarning(lcNetwork) << "HttpClient: expected an http or https URL with a host";
        return {};
    }

    // One bound from the start of the first request to the end of the last reply.
    const QDeadlineTimer deadline(m_transferTimeoutMs);
    QUrl target = url;
    Result result;
    for (int redirects = 0;; ++redirects) {
        QUrl redirect;
        result = exchange(target, verb, body, contentType, authorization,
                          int(qMax<qint64>(1, deadline.remainingTime())), redirect);
        if (redirect.isEmpty())
            break;
        // A redirect elsewhere is the answer itself: the request's headers, and any password in
        // its query, stay with the server they were meant for. https never turns into http, as
        // the scheme is part of the origin.
        if (redirects == maxRedirects || !isHttpUrl(redirect) || !sameOrigin(target, redirect)) {
            qCDebug(lcNetwork).noquote()
                << "HttpClient: a redirect"
                << (redirects == maxRedirects ? "past the first" : "to another origin")
                << "is not followed";
            break;
        }
        target = redirect;
    }
    return result;
}

HttpClient::Result HttpClient::exchange(const QUrl &url, const QByteArray &verb,
                                        const QByteArray &body, const QByteArray &contentType,
                                        const QByteArray &authorization, int timeoutMs,
                                        QUrl &redirect)
{
    Result result;
    // Credentials in a URL's user part would be cached for its host and port, so none go there.
    QUrl target = url;
    target.setUserInfo(QString());
    result.url = target;
    QNetworkRequest request(target);
    // Nothing the manager may have learnt about another request's credentials goes out with this
    // one; a request that needs them carries its own header.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Redirects come back as replies, so that send() decides which to follow.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // A compressed reply would be unpacked before its size is seen; a plain one is read as it is.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    if (!authorization.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), authorization);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = verb == "POST" ? m_manager.post(request, body) : m_manager.get(request);
    // The manager reads no further ahead than this, however fast the server sends.
    reply->setReadBufferSize(maxReplyBytes + 1);

    FiberWake wake;
    ReplyGuard guard(reply, m_pending);
    bool timedOut = false;
    bool tooLong = false;
    connect(reply, &QNetworkReply::finished, reply, [&wake] { wake.wake(); });
    // A reply that announces or brings more than the cap ends there, and the rest is never read.
    // Its length is checked as soon as each of these signals tells it, since the progress signal
    // alone is rate-limited. The request is aborted once the fiber is back: an abort from within
    // one of the reply's own signals may leave it unfinished.
    const auto overCap = [&tooLong, &wake, reply](qint64 received, qint64 total) {
        if (received <= maxReplyBytes && total <= maxReplyBytes)
            return;
        tooLong = true;
        wake.wake();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [overCap, reply] {
        overCap(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::readyRead, reply,
            [overCap, reply] { overCap(reply->bytesAvailable(), 0); });
    connect(reply, &QNetworkReply::downloadProgress, reply, overCap);
    // One bound from the start to the end of the reply: a transfer that keeps trickling must end
    // too, not only one that goes silent.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(timeoutMs);
    wake.wait();
    deadline.stop();
    if (tooLong && !timedOut)
        reply->abort();

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.networkError = reply->error();
    if (timedOut) {
        result.outcome = Outcome::TimedOut;
        result.httpStatus = 0;
    } else if (tooLong) {
        result.networkError = QNetworkReply::NoError;
        result.outcome = Outcome::TooLong;
    } else if (result.httpStatus > 0) {
        result.outcome = Outcome::Replied;
        result.body = reply->read(maxReplyBytes);
        const QByteArray location = reply->rawHeader(QByteArrayLiteral("Location"));
        if (result.httpStatus >= 300 && result.httpStatus < 400 && !location.isEmpty())
            redirect = target.resolved(QUrl::fromEncoded(location));
    } else {
        result.outcome = Outcome::NetworkError;
    }
    qCDebug(lcNetwork).noquote() << "HttpClient:" << verb << "request" << result.describe();
    return result;
}
