#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

// The program's HTTP client: libcurl's multi interface driven by the event loop (a notifier per
// socket and one timer), used from fibers. A fiber starts a request and parks until the request
// has ended; curl does all its I/O without blocking, so the event loop, and every other request,
// goes on meanwhile, and nothing runs a nested event loop.
//
// Request URLs may carry passwords, and curl's error texts quote the URL, so the client never logs
// a URL or an error text and its results hold neither. Credentials are never kept between
// requests, and no connection is reused: one request's credentials never reach another's.
//
// Whatever a server sends, a request costs little: at most maxReplies replies (a challenge, an
// interim reply, the answer), each with at most maxHeaderLines header lines of at most
// maxHeaderBytes in all, and at most maxReplyBytes of body, whatever its framing; anything more
// ends the request there. Compressed replies are never unpacked. A redirect is followed only within
// the request's own origin (scheme, host and port), and only once, so a request's Authorization
// header never reaches another server. Only http and https are spoken.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        // The server answered with a complete reply (any status).
        Replied,
        // No answer within the transfer time-out, or a reply that kept trickling past it.
        TimedOut,
        // No answer: refused, unreachable, name not found, or the connection dropped before any
        // of a reply came.
        NetworkError,
        // Called outside a fiber or with a URL that is not http or https; nothing was sent.
        NotSent,
        // The reply's headers or body ran past their caps and the request ended there;
        // httpStatus holds its status when the status line had come.
        TooLong,
        // The TLS handshake failed: a certificate that is not trusted or not the host's, or no
        // protocol in common.
        TlsRefused,
        // The server answered, but its reply broke off before its end (the connection closed
        // within the headers or the body) or was malformed (no HTTP status line, a chunk size
        // that is no number).
        BadReply,
        // libcurl could not be loaded, which standard error has been told once; nothing was sent.
        Unavailable,
    };

    struct Result
    {
        Outcome outcome = Outcome::NotSent;
        // The HTTP status of a reply, else 0.
        int httpStatus = 0;
        // The transport's own error code when the request did not end with a reply, else 0.
        int transportError = 0;
        // The reply's body, at most maxReplyBytes; uploads never read it, tests may.
        QByteArray body;
        // The reply's WWW-Authenticate values, each as it came.
        QByteArrayList authenticate;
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

    // A user name and password given only in answer to the server's Digest challenge.
    struct DigestCredentials
    {
        QString user;
        QString password;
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
    // The same, sending the credentials only as the answer to the server's Digest challenge: the
    // request goes out first without them.
    Result Post(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                const DigestCredentials &digest);

    // The bound on one request from its start to the end of its reply: a server that never
    // answers, or answers too slowly, ends the request at this time. Real time, never sped up.
    int transferTimeoutMs() const { return m_transferTimeoutMs; }
    void setTransferTimeoutMs(int ms);
    static constexpr int defaultTransferTimeoutMs = 30000;

    // The certificates an https server must chain to, as a PEM file, in place of the system's
    // store; empty for the system's. For tests against a loopback server of their own.
    void setCaFile(const QString &path) { m_caFile = path; }

    // The most of one reply that is read, status line and headers aside: the services answer a
    // word or a short message, and anything longer is no answer of theirs.
    static constexpr qint64 maxReplyBytes = 8 * 1024;
    // The most header lines, and header bytes, of one reply: a real server sends a dozen lines.
    // Each reply has them to itself, so a challenge's headers take nothing from its answer's.
    static constexpr int maxHeaderLines = 100;
    static constexpr qint64 maxHeaderBytes = 32 * 1024;
    // The most replies to one request: a proxy's answer to CONNECT, a challenge and its answer,
    // each perhaps after an interim 1xx.
    static constexpr int maxReplies = 6;
    // Redirects followed for one request; each must stay within the request's origin.
    static constexpr int maxRedirects = 1;

    // True when both URLs have the same scheme, host and port (a missing port is the scheme's).
    static bool sameOrigin(const QUrl &a, const QUrl &b);

    // Requests started and not yet ended.
    int pendingRequests() const { return m_pending; }

private:
    struct Request;
    struct Transfer;
    class Driver;

    // One request and its reply, within `timeoutMs`; `redirect` is set to a redirect's target.
    Result exchange(const QUrl &url, const Request &request, int timeoutMs, QUrl &redirect);
    Result send(const QUrl &url, const Request &request);

    std::unique_ptr<Driver> m_driver;
    int m_transferTimeoutMs = defaultTransferTimeoutMs;
    int m_pending = 0;
    QString m_caFile;
};
