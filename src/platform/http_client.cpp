#include "http_client.h"

#include "debug_log.h"
#include "fiber_semaphore.h"
#include "fiber_wake.h"
#include "thread.h"

#include <QCoreApplication>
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
    case HttpClient::Outcome::NotSent:
        break;
    }
    return QStringLiteral("not sent");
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

HttpClient::Result HttpClient::send(const QUrl &url, const QByteArray &verb, const QByteArray &body,
                                    const QByteArray &contentType, const QByteArray &authorization)
{
    Result result;
    if (!inFiber()) {
        qCWarning(lcNetwork) << "HttpClient: a request is sent only from a fiber";
        return result;
    }
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCWarning(lcNetwork) << "HttpClient: expected an http or https URL with a host";
        return result;
    }

    // Credentials in a URL's user part would be cached for its host and port, so none go there.
    QUrl target = url;
    target.setUserInfo(QString());
    QNetworkRequest request(target);
    // Nothing the manager may have learnt about another request's credentials goes out with this
    // one; a request that needs them carries its own header.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    if (!authorization.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), authorization);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = verb == "POST" ? m_manager.post(request, body) : m_manager.get(request);

    FiberWake wake;
    ReplyGuard guard(reply, m_pending);
    bool timedOut = false;
    connect(reply, &QNetworkReply::finished, reply, [&wake] { wake.wake(); });
    // One bound from the start to the end of the reply: a transfer that keeps trickling must end
    // too, not only one that goes silent.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(m_transferTimeoutMs);
    wake.wait();
    deadline.stop();

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.networkError = reply->error();
    if (timedOut) {
        result.outcome = Outcome::TimedOut;
        result.httpStatus = 0;
    } else if (result.httpStatus > 0) {
        result.outcome = Outcome::Replied;
        result.body = reply->readAll();
    } else {
        result.outcome = Outcome::NetworkError;
    }
    qCDebug(lcNetwork).noquote() << "HttpClient:" << verb << "request" << result.describe();
    return result;
}
