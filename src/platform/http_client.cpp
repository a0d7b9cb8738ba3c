#include "http_client.h"

#include "curl_library.h"
#include "debug_log.h"
#include "fiber_wake.h"
#include "thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <optional>

namespace {

// Only called once the library has loaded: a driver exists only then.
const CurlLibrary &curl()
{
    return *CurlLibrary::get();
}

} // namespace

struct HttpClient::Request
{
    QByteArray verb;
    QByteArray body;
    QByteArray contentType;
    QByteArray authorization;
    std::optional<DigestCredentials> digest;
};

// One request on the wire: curl's handle and what its callbacks gathered, shared between the
// fiber that waits for it and the driver that runs it.
struct HttpClient::Transfer
{
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    FiberWake wake;
    bool done = false;
    CURLcode code = CURLE_OK;
    // Replies begun so far, and the header lines and bytes of the latest.
    int replies = 0;
    int headerLines = 0;
    qint64 headerBytes = 0;
    bool tooLong = false;
    // Of the latest reply: a challenge's reply gives way to its answer's.
    int status = 0;
    // Its blank line came: a connection closed before it left no reply, only part of one.
    bool headersEnded = false;
    QByteArray location;
    QByteArrayList authenticate;
    QByteArray body;

    ~Transfer()
    {
        if (!easy && !headers)
            return;
        curl().easy_cleanup(easy);
        curl().slist_free_all(headers);
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *t = static_cast<Transfer *>(self);
        const size_t length = size * count;
        // Curl hands over whole lines only, and refuses one past its own cap (100 KB) itself.
        const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
        const bool statusLine = line.startsWith("HTTP/");
        if (statusLine) {
            ++t->replies;
            t->headerLines = 0;
            t->headerBytes = 0;
        }
        // Ending here, in the callback, ends the read too: a server that sends header lines, or
        // replies, without end is cut at the cap, not when it stops.
        if (t->replies > maxReplies || ++t->headerLines > maxHeaderLines
            || (t->headerBytes += qint64(length)) > maxHeaderBytes) {
            t->tooLong = true;
            return 0;
        }
        if (statusLine) {
            const QList<QByteArray> parts = line.split(' ');
            t->status = parts.value(1).toInt();
            t->headersEnded = false;
            t->location.clear();
            t->authenticate.clear();
            t->body.clear();
            return length;
        }
        if (line.isEmpty()) {
            t->headersEnded = true;
            return length;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return length;
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "location")
            t->location = line.mid(colon + 1).trimmed();
        else if (name == "www-authenticate")
            t->authenticate << line.mid(colon + 1).trimmed();
        return length;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *t = static_cast<Transfer *>(self);
        const size_t length = size * count;
        // A short count ends the transfer, whatever the reply's framing.
        if (t->body.size() + qint64(length) > maxReplyBytes) {
            t->tooLong = true;
            return 0;
        }
        t->body.append(data, qsizetype(length));
        return length;
    }
};

// Runs curl's multi handle on the event loop: curl names the sockets it waits on and when it
// next needs a turn, and the driver calls it back for exactly those.
class HttpClient::Driver
{
public:
    Driver()
    {
        m_multi = curl().multi_init();
        curl().multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Driver::onSocket);
        curl().multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl().multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Driver::onTimer);
        curl().multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }
    ~Driver()
    {
        // Requests still running belong to fibers that outlive the client: they end here, and
        // their fibers find them done.
        for (Transfer *t : std::as_const(m_transfers)) {
            curl().multi_remove_handle(m_multi, t->easy);
            t->code = CURLE_ABORTED_BY_CALLBACK;
            t->done = true;
            t->wake.wake();
        }
        curl().multi_cleanup(m_multi);
        for (const Watch &w : std::as_const(m_sockets)) {
            delete w.read;
            delete w.write;
        }
    }
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    void start(Transfer *t)
    {
        m_transfers.insert(t);
        curl().multi_add_handle(m_multi, t->easy);
    }
    // Also for a transfer still running: curl then closes its connection.
    void finish(Transfer *t)
    {
        if (m_transfers.remove(t))
            curl().multi_remove_handle(m_multi, t->easy);
    }

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
    {
        static_cast<Driver *>(self)->watch(socket, what);
        return 0;
    }

    static int onTimer(CURLM *, long timeoutMs, void *self)
    {
        // No call back into curl from here: the timer gives it its turn from the event loop.
        QTimer &timer = static_cast<Driver *>(self)->m_timer;
        if (timeoutMs < 0)
            timer.stop();
        else
            timer.start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }

    void watch(curl_socket_t socket, int what)
    {
        if (what == CURL_POLL_REMOVE) {
            const Watch w = m_sockets.take(socket);
            // Curl may close the socket and open another on the same number before the event
            // loop turns: the old notifiers go quiet now and away later.
            for (QSocketNotifier *n : {w.read, w.write}) {
                if (!n)
                    continue;
                n->setEnabled(false);
                n->deleteLater();
            }
            return;
        }
        auto found = m_sockets.find(socket);
        if (found == m_sockets.end()) {
            Watch w;
            w.read = new QSocketNotifier(socket, QSocketNotifier::Read);
            w.write = new QSocketNotifier(socket, QSocketNotifier::Write);
            QObject::connect(w.read, &QSocketNotifier::activated,
                             [this, socket] { act(socket, CURL_CSELECT_IN); });
            QObject::connect(w.write, &QSocketNotifier::activated,
                             [this, socket] { act(socket, CURL_CSELECT_OUT); });
            found = m_sockets.insert(socket, w);
        }
        found->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        found->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    }

    void act(curl_socket_t socket, int events)
    {
        int running = 0;
        curl().multi_socket_action(m_multi, socket, events, &running);
        int left = 0;
        while (CURLMsg *message = curl().multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer *t = nullptr;
            curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            if (!t || !m_transfers.contains(t))
                continue;
            t->code = message->data.result;
            t->done = true;
            t->wake.wake();
        }
    }

    CURLM *m_multi = nullptr;
    QTimer m_timer;
    QHash<curl_socket_t, Watch> m_sockets;
    QSet<Transfer *> m_transfers;
};

namespace {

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
    case HttpClient::Outcome::TlsRefused:
        return QStringLiteral("TLS refused");
    case HttpClient::Outcome::BadReply:
        return QStringLiteral("reply cut short or malformed");
    case HttpClient::Outcome::Unavailable:
        return QStringLiteral("libcurl missing, not sent");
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

// Curl's code for a header line longer than it takes: 7.88 calls that running out of memory, later
// versions CURLE_TOO_LARGE, which the headers built against may not name yet.
bool isOversizedHeaderLine(CURLcode code)
{
    constexpr int tooLarge = 100;
    return code == CURLE_OUT_OF_MEMORY || int(code) == tooLarge;
}

// A reply that came but broke off or was no proper HTTP reply; `replyBegun` says whether a status
// line had come, as a receive error before it is one of the way there, not of the reply.
bool isBrokenReply(CURLcode code, bool replyBegun)
{
    switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    // Only http and https are allowed, so this is a reply without a status line (HTTP/0.9).
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    case CURLE_RECV_ERROR:
        return replyBegun;
    default:
        return false;
    }
}

bool isTlsFailure(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return true;
    default:
        return false;
    }
}

} // namespace

QString HttpClient::Result::describe() const
{
    QString text = outcomeName(outcome);
    if (httpStatus != 0)
        text += QStringLiteral(", status ") + QString::number(httpStatus);
    if (transportError != 0)
        text += QStringLiteral(", error ") + QString::number(transportError);
    return text;
}

HttpClient &HttpClient::shared()
{
    // Owned by the application object, so the client goes before the event loop's machinery.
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
    return send(url, Request{QByteArrayLiteral("GET"), {}, {}, {}, {}});
}

HttpClient::Result HttpClient::Post(const QUrl &url, const QByteArray &body,
                                    const QByteArray &contentType, const QByteArray &authorization)
{
    return send(url, Request{QByteArrayLiteral("POST"), body, contentType, authorization, {}});
}

HttpClient::Result HttpClient::Post(const QUrl &url, const QByteArray &body,
                                    const QByteArray &contentType, const DigestCredentials &digest)
{
    return send(url, Request{QByteArrayLiteral("POST"), body, contentType, {}, digest});
}

bool HttpClient::sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort) == b.port(defaultPort);
}

HttpClient::Result HttpClient::send(const QUrl &url, const Request &request)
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
        result
            = exchange(target, request, int(qMax<qint64>(1, deadline.remainingTime())), redirect);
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

HttpClient::Result HttpClient::exchange(const QUrl &url, const Request &request, int timeoutMs,
                                        QUrl &redirect)
{
    Result result;
    // Credentials go only where the request names them, never in a URL's user part.
    QUrl target = url;
    target.setUserInfo(QString());
    result.url = target;

    if (!m_driver) {
        if (!CurlLibrary::get()) {
            result.outcome = Outcome::Unavailable;
            qCDebug(lcNetwork).noquote()
                << "HttpClient:" << request.verb << "request" << result.describe();
            return result;
        }
        m_driver = std::make_unique<Driver>();
    }
    Transfer t;
    t.easy = curl().easy_init();
    if (!t.easy) {
        result.outcome = Outcome::NetworkError;
        return result;
    }
    CURL *easy = t.easy;
    const QByteArray urlText = target.toEncoded();
    curl().easy_setopt(easy, CURLOPT_URL, urlText.constData());
    curl().easy_setopt(easy, CURLOPT_PRIVATE, &t);
    // Curl signals nothing, and ending a request never waits on a name lookup still running.
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects come back as replies, so that send() decides which to follow.
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // A connection kept for later could carry one request's state into another's.
    curl().easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    // A compressed reply would be unpacked before its size is seen; a plain one is read as it is.
    curl().easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxReplyBytes));
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    const QByteArray caFile = m_caFile.toLocal8Bit();
    if (!caFile.isEmpty()) {
        curl().easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
        curl().easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }

    const auto addHeader = [&t](const QByteArray &line) {
        t.headers = curl().slist_append(t.headers, line.constData());
    };
    addHeader(QByteArrayLiteral("Accept-Encoding: identity"));
    // The body goes with the request, without waiting for the server's leave.
    addHeader(QByteArrayLiteral("Expect:"));
    if (!request.authorization.isEmpty())
        addHeader("Authorization: " + request.authorization);
    if (!request.contentType.isEmpty())
        addHeader("Content-Type: " + request.contentType);
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
    if (request.verb == "POST") {
        curl().easy_setopt(easy, CURLOPT_POST, 1L);
        curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl().easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    }
    QByteArray user;
    QByteArray password;
    if (request.digest) {
        user = request.digest->user.toUtf8();
        password = request.digest->password.toUtf8();
        curl().easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_DIGEST));
        curl().easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl().easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    }

    // Ends the transfer with the fiber: a fiber killed while it waits takes its request down
    // as it unwinds. A client destroyed first has ended the transfer itself.
    struct Running
    {
        QPointer<HttpClient> client;
        Transfer &t;
        Running(HttpClient *c, Transfer &transfer) : client(c), t(transfer)
        {
            ++client->m_pending;
            client->m_driver->start(&t);
        }
        ~Running()
        {
            if (!client)
                return;
            client->m_driver->finish(&t);
            --client->m_pending;
        }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;
    } running(this, t);
    t.wake.wait();

    if (t.tooLong || t.code == CURLE_FILESIZE_EXCEEDED || isOversizedHeaderLine(t.code)) {
        result.outcome = Outcome::TooLong;
        result.httpStatus = t.status;
    } else if (t.code == CURLE_OPERATION_TIMEDOUT) {
        result.outcome = Outcome::TimedOut;
    } else if (t.code != CURLE_OK) {
        result.outcome = isTlsFailure(t.code)      ? Outcome::TlsRefused
            : isBrokenReply(t.code, t.replies > 0) ? Outcome::BadReply
                                                   : Outcome::NetworkError;
        result.transportError = int(t.code);
    } else if (!t.headersEnded) {
        // The connection closed within the headers: curl has nothing to say against it.
        result.outcome = Outcome::BadReply;
        result.transportError = int(CURLE_PARTIAL_FILE);
    } else {
        result.outcome = Outcome::Replied;
        result.httpStatus = t.status;
        result.body = t.body;
        result.authenticate = t.authenticate;
        if (result.httpStatus >= 300 && result.httpStatus < 400 && !t.location.isEmpty())
            redirect = target.resolved(QUrl::fromEncoded(t.location));
    }
    qCDebug(lcNetwork).noquote() << "HttpClient:" << request.verb << "request" << result.describe();
    return result;
}
