#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

// The framework's HTTP client: one long-lived QNetworkAccessManager for the whole program, used
// from fibers. A fiber starts a request and parks until the reply has ended or the request's time
// is up; the event loop goes on meanwhile, and nothing runs a nested event loop.
//
// Request URLs may carry passwords, and Qt's error texts quote the URL, so the client never logs a
// URL or an error text and its results hold neither. Credentials are never kept between requests:
// the manager would otherwise offer one service's password to every other on the same server.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        // The server answered with a complete reply (any status).
        Replied,
        // No answer within the transfer time-out, or a reply that kept trickling past it.
        TimedOut,
        // Refused, unreachable, name not found, connection dropped, TLS failure.
        NetworkError,
        // Called outside a fiber or with a URL that is not http or https; nothing was sent.
        NotSent,
    };

    struct Result
    {
        Outcome outcome = Outcome::NotSent;
        // The HTTP status of a reply, else 0.
        int httpStatus = 0;
        QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
        // The reply's body; uploads never read it, tests may.
        QByteArray body;

        bool ok() const
        {
            return outcome == Outcome::Replied && httpStatus >= 200 && httpStatus < 300;
        }
        // Outcome, status and error code for a debug line: never the URL.
        QString describe() const;
    };

    // The program's one client.
    static HttpClient &shared();

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Sends a GET for the URL exactly as encoded and parks the calling fiber until the request has
    // ended. Must be called in a fiber. A killed fiber aborts its request as it unwinds.
    Result Get(const QUrl &url);
    // The same with a POST of the body under the content type. `authorization`, when given, is
    // sent as this request's Authorization header and nowhere else.
    Result Post(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                const QByteArray &authorization = {});

    // The bound on one request from its start to the end of its reply: a server that never
    // answers, or answers too slowly, ends the request at this time. Real time, never sped up.
    int transferTimeoutMs() const { return m_transferTimeoutMs; }
    void setTransferTimeoutMs(int ms);
    static constexpr int defaultTransferTimeoutMs = 30000;

    // Requests started and not yet ended.
    int pendingRequests() const { return m_pending; }

private:
    Result send(const QUrl &url, const QByteArray &verb, const QByteArray &body,
                const QByteArray &contentType, const QByteArray &authorization);

    QNetworkAccessManager m_manager;
    int m_transferTimeoutMs = defaultTransferTimeoutMs;
    int m_pending = 0;
};
