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
//
// Whatever a server sends, a request costs little: at most maxReplyBytes of a reply are read, and a
// longer one is aborted there; a redirect is followed only within the request's own origin (scheme,
// host and port), and only once, so a request's Authorization header never reaches another server.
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
        // The reply ran past maxReplyBytes and was aborted there; httpStatus holds its status.
        TooLong,
    };

    struct Result
    {
        Outcome outcome = Outcome::NotSent;
        // The HTTP status of a reply, else 0.
        int httpStatus = 0;
        QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
        // The reply's body, at most maxReplyBytes; uploads never read it, tests may.
        QByteArray body;
        // Where the reply came from: the request's URL, or the same-origin place it was
        // redirected to. Never logged, as it may hold a password in its query.
        QUrl url;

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

    // The most of one reply that is read, status line and headers aside: the services answer a
    // word or a short message, and anything longer is no answer of theirs.
    static constexpr qint64 maxReplyBytes = 8 * 1024;
    // Redirects followed for one request; each must stay within the request's origin.
    static constexpr int maxRedirects = 1;

    // True when both URLs have the same scheme, host and port (a missing port is the scheme's).
    static bool sameOrigin(const QUrl &a, const QUrl &b);

    // Requests started and not yet ended.
    int pendingRequests() const { return m_pending; }

private:
    // One request and its reply, within `timeoutMs`; `redirect` is set to a redirect's target.
    Result exchange(const QUrl &url, const QByteArray &verb, const QByteArray &body,
                    const QByteArray &contentType, const QByteArray &authorization, int timeoutMs,
                    QUrl &redirect);
    Result send(const QUrl &url, const QByteArray &verb, const QByteArray &body,
                const QByteArray &contentType, const QByteArray &authorization);

    QNetworkAccessManager m_manager;
    int m_transferTimeoutMs = defaultTransferTimeoutMs;
    int m_pending = 0;
};
