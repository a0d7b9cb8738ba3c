#include "http_client.h"

#include "test_support.h"
#include "thread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <optional>
#include <time.h>

using testsupport::waitUntil;

namespace {

// One header line of 36 bytes.
const QByteArray kFillerLine = "X-Filler: 0123456789abcdefghijklmn\r\n";

// A million zero bytes in the zlib format that Content-Encoding: deflate names.
QByteArray compressedZeros()
{
    return qCompress(QByteArray(1000 * 1000, '\0')).mid(4);
}

// The process's CPU time, user and system, in milliseconds.
qint64 processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A loopback HTTP server that records each request as it arrived on the wire and answers in one
// of a few ways, among them the ways a real server fails.
class RecordingHttpServer : public QObject
{
public:
    enum class Mode {
        Answer,
        Silent,
        Trickle,
        Hangup,
        // A body without end: sent until the connection closes, as fast as the socket takes it.
        FloodUntilClose,
        FloodChunked,
        FloodAnnounced,
        // Answers a redirect to redirects[target] when the target is there, else as Answer.
        Redirect,
        // Header lines without end, as fast as the socket takes them.
        HeaderFlood,
        // 100,000 header lines (3.6 MB) at once, then silence.
        HeaderBurst,
        // A header line every 50 ms, without end.
        HeaderTrickle,
        // A status line and half a header, then the connection closes.
        CloseMidHeader,
        // A status line, then one header line that never ends, as fast as the socket takes it.
        HeaderLineWithoutEnd,
        // A chunked body whose first chunk size is no hexadecimal number.
        MalformedChunk,
        // Three bytes of the hundred announced, then the connection closes.
        ShortBody,
        // Text that is no HTTP reply.
        NotHttp,
        // The request is read, then the connection closes without a byte of reply.
        EmptyReply,
        // Interim replies without end ("100 Continue"), as fast as the socket takes them.
        EndlessInterimReplies,
        // A Digest challenge to a request without credentials and 200 to one with them, each reply
        // with 50 header lines besides.
        DigestWithManyHeaders,
        // A body of a million zero bytes, deflated, under Content-Encoding: deflate.
        Compressed,
        // The answer, and a second one nobody asked for right behind it.
        Pipelined,
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QByteArray headers;
        QByteArray body;
    };

    explicit RecordingHttpServer(Mode mode, int status = 200) : m_mode(mode), m_status(status)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QByteArray &targetText) const
    {
        return QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(port()) + targetText,
                                 QUrl::StrictMode);
    }
    QList<Request> requests;
    int connections = 0;
    // Bytes of endless body handed to the sockets.
    qint64 flooded = 0;
    QByteArray answerBody = "success";
    int redirectStatus = 302;
    QHash<QByteArray, QByteArray> redirects;

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket, buffer] { read(socket, *buffer); });
        }
    }

    void read(QTcpSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QByteArray head = buffer.left(end);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.headers = head.mid(head.indexOf("\r\n") + 2);
        qsizetype length = 0;
        for (const QByteArray &line : request.headers.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.clear();
        requests << request;
        respond(socket);
    }

    void respond(QTcpSocket *socket)
    {
        switch (m_mode) {
        case Mode::Redirect:
            if (redirects.contains(requests.last().target)) {
                socket->write("HTTP/1.1 " + QByteArray::number(redirectStatus)
                              + " X\r\nLocation: " + redirects.value(requests.last().target)
                              + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                break;
            }
            [[fallthrough]];
        case Mode::Answer:
            socket->write("HTTP/1.1 " + QByteArray::number(m_status)
                          + " X\r\nContent-Length: " + QByteArray::number(answerBody.size())
                          + "\r\nConnection: close\r\n\r\n" + answerBody);
            socket->disconnectFromHost();
            break;
        case Mode::FloodUntilClose:
            flood(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", false);
            break;
        case Mode::FloodChunked:
            flood(socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true);
            break;
        case Mode::FloodAnnounced:
            flood(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n", false);
            break;
        case Mode::HeaderFlood: {
            socket->write("HTTP/1.1 200 OK\r\n");
            QByteArray lines;
            for (int k = 0; k < 1000; ++k)
                lines += kFillerLine;
            auto topUp = [this, socket, lines] {
                while (socket->state() == QAbstractSocket::ConnectedState
                       && socket->bytesToWrite() < 4 * lines.size()) {
                    socket->write(lines);
                    flooded += lines.size();
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
            topUp();
            break;
        }
        case Mode::HeaderBurst: {
            QByteArray lines("HTTP/1.1 200 OK\r\n");
            lines.reserve(100000 * kFillerLine.size() + 32);
            for (int k = 0; k < 100000; ++k)
                lines += kFillerLine;
            socket->write(lines);
            flooded += lines.size();
            break;
        }
        case Mode::HeaderTrickle: {
            socket->write("HTTP/1.1 200 OK\r\n");
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write(kFillerLine); });
            timer->start(50);
            break;
        }
        case Mode::CloseMidHeader:
            socket->write("HTTP/1.1 200 OK\r\nContent-Le");
            socket->disconnectFromHost();
            break;
        case Mode::HeaderLineWithoutEnd:
            socket->write("HTTP/1.1 200 OK\r\nX-Long: ");
            topUpWith(socket, QByteArray(64 * 1024, 'a'));
            break;
        case Mode::MalformedChunk:
            socket->write(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nZZZ\r\nabc\r\n0\r\n\r\n");
            break;
        case Mode::ShortBody:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
            socket->disconnectFromHost();
            break;
        case Mode::NotHttp:
            socket->write("hello there\r\n\r\n");
            break;
        case Mode::EmptyReply:
            socket->disconnectFromHost();
            break;
        case Mode::EndlessInterimReplies: {
            QByteArray replies;
            for (int k = 0; k < 1000; ++k)
                replies += "HTTP/1.1 100 Continue\r\n\r\n";
            topUpWith(socket, replies);
            break;
        }
        case Mode::DigestWithManyHeaders: {
            QByteArray lines;
            for (int k = 0; k < 50; ++k)
                lines += kFillerLine;
            socket->write(requests.last().headers.contains("Authorization: Digest ")
                              ? "HTTP/1.1 200 OK\r\n" + lines + "Content-Length: 2\r\n\r\nok"
                              : "HTTP/1.1 401 Unauthorized\r\n" + lines
                                  + "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", "
                                    "qop=\"auth\"\r\nContent-Length: 0\r\n\r\n");
            break;
        }
        case Mode::Compressed:
            answerBody = compressedZeros();
            socket->write("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: "
                          + QByteArray::number(answerBody.size()) + "\r\n\r\n" + answerBody);
            socket->disconnectFromHost();
            break;
        case Mode::Pipelined:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nsuccess"
                          "HTTP/1.1 500 X\r\nContent-Length: 3\r\n\r\nbad");
            break;
        case Mode::Silent:
            break;
        case Mode::Trickle: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n");
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(20);
            break;
        }
        case Mode::Hangup:
            socket->abort();
            break;
        }
    }

    void flood(QTcpSocket *socket, const QByteArray &head, bool chunked)
    {
        socket->write(head);
        const QByteArray data(64 * 1024, 'x');
        topUpWith(socket,
                  chunked ? QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n" : data);
    }

    // Keeps a little of `chunk` queued on the socket and tops it up as it drains, so the server
    // sends as fast as the client reads without holding much itself.
    void topUpWith(QTcpSocket *socket, const QByteArray &chunk)
    {
        auto topUp = [this, socket, chunk] {
            while (socket->state() == QAbstractSocket::ConnectedState
                   && socket->bytesToWrite() < 4 * chunk.size()) {
                socket->write(chunk);
                flooded += chunk.size();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        topUp();
    }

    QTcpServer m_server;
    Mode m_mode;
    int m_status;
};

// Runs one request in a fiber and keeps its result.
class RequestThread : public Thread
{
public:
    ~RequestThread() override { stopFiber(); }
    explicit RequestThread(std::function<HttpClient::Result()> request)
        : m_request(std::move(request))
    { }
    std::optional<HttpClient::Result> result;

protected:
    void Event_Run() override { result = m_request(); }

private:
    std::function<HttpClient::Result()> m_request;
};

HttpClient::Result runInFiber(const std::function<HttpClient::Result()> &request)
{
    RequestThread thread(request);
    thread.Run();
    EXPECT_TRUE(waitUntil([&] { return thread.State() == Thread::NotRunning; }, 20000));
    return thread.result.value_or(HttpClient::Result{});
}

qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

TEST(HttpClient, SendsTheTargetExactlyAsEncoded)
{
    RecordingHttpServer server(RecordingHttpServer::Mode::Answer);
    HttpClient client;
    const QByteArray target = "/weatherstation/update.php?ID=A%26B%2BC%23D%20E&dateutc=2008-06-01"
                              "%2012:05:09&tempf=-3.5&x=%25";
    const HttpClient::Result result = runInFiber([&] { return client.Get(server.url(target)); });
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].method, "GET");
    EXPECT_EQ(server.requests[0].target, target);
    EXPECT_EQ(result.outcome, HttpClient::Outcome::Replied);
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.body, "success");
    EXPECT_EQ(client.pendingRequests(), 0);
}

TEST(HttpClient, PostsTheBodyUnderItsContentType)
{
    RecordingHttpServer server(RecordingHttpServer::Mode::Answer);
    HttpClient client;
    runInFiber([&] {
        return client.Post(server.url("/post"), "status=a%20b",
                           "application/x-www-form-urlencoded");
    });
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].method, "POST");
    EXPECT_EQ(server.requests[0].body, "status=a%20b");
    EXPECT_TRUE(server.requests[0].headers.toLower().contains(
        "content-type: application/x-www-form-urlencoded"));
}

TEST(HttpClient, AnErrorStatusIsAReplyThatIsNotOk)
{
    RecordingHttpServer server(RecordingHttpServer::Mode::Answer, 500);
    HttpClient client;
    const HttpClient::Result result = runInFiber([&] { return client.Get(server.url("/x")); });
    EXPECT_EQ(result.outcome, HttpClient::Outcome::Replied);
    EXPECT_EQ(result.httpStatus, 500);
    EXPECT_FALSE(result.ok());
}

// Every way a server can fail ends the request within the transfer time-out, and the same client
// then serves the next request.
struct FailureCase
{
    const char *name;
    std::function<QUrl(RecordingHttpServer &)> url;
    RecordingHttpServer::Mode mode;
    HttpClient::Outcome expected;
};

// The case's own server, which misbehaves as the case's mode says.
QUrl atServer(RecordingHttpServer &server)
{
    return server.url("/x");
}

class HttpClientFailures : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(HttpClientFailures, EndWithinTheTimeOutAndTheNextRequestWorks)
{
    const FailureCase &c = GetParam();
    RecordingHttpServer failing(c.mode);
    HttpClient client;
    client.setTransferTimeoutMs(400);
    const HttpClient::Result result = runInFiber([&] { return client.Get(c.url(failing)); });
    EXPECT_EQ(result.outcome, c.expected) << c.name << ": " << result.describe().toStdString();
    EXPECT_EQ(client.pendingRequests(), 0);

    RecordingHttpServer working(RecordingHttpServer::Mode::Answer);
    EXPECT_TRUE(runInFiber([&] { return client.Get(working.url("/next")); }).ok());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpClientFailures,
    ::testing::Values(
        FailureCase{"silent", atServer, RecordingHttpServer::Mode::Silent,
                    HttpClient::Outcome::TimedOut},
        FailureCase{"trickle", atServer, RecordingHttpServer::Mode::Trickle,
                    HttpClient::Outcome::TimedOut},
        FailureCase{"hangup", atServer, RecordingHttpServer::Mode::Hangup,
                    HttpClient::Outcome::NetworkError},
        FailureCase{"refused",
                    [](RecordingHttpServer &) {
                        return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()));
                    },
                    RecordingHttpServer::Mode::Answer, HttpClient::Outcome::NetworkError},
        FailureCase{"emptyReply", atServer, RecordingHttpServer::Mode::EmptyReply,
                    HttpClient::Outcome::NetworkError},
        // The server answered: what broke is its reply, not the way to it.
        FailureCase{"closedMidHeader", atServer, RecordingHttpServer::Mode::CloseMidHeader,
                    HttpClient::Outcome::BadReply},
        FailureCase{"headerLineWithoutEnd", atServer,
                    RecordingHttpServer::Mode::HeaderLineWithoutEnd, HttpClient::Outcome::TooLong},
        FailureCase{"malformedChunk", atServer, RecordingHttpServer::Mode::MalformedChunk,
                    HttpClient::Outcome::BadReply},
        FailureCase{"shortBody", atServer, RecordingHttpServer::Mode::ShortBody,
                    HttpClient::Outcome::BadReply},
        FailureCase{"notHttp", atServer, RecordingHttpServer::Mode::NotHttp,
                    HttpClient::Outcome::BadReply},
        FailureCase{"endlessInterimReplies", atServer,
                    RecordingHttpServer::Mode::EndlessInterimReplies,
                    HttpClient::Outcome::TooLong}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// The name is looked up and not found, all on this machine.
TEST(HttpClient, AnUnknownHostEndsWithoutAReply)
{
    HttpClient client;
    client.setTransferTimeoutMs(3000);
    const HttpClient::Result result = runInFiber([&] {
        return client.Get(QUrl(QStringLiteral("http://%1/x").arg(testsupport::unresolvableHost())));
    });
    EXPECT_EQ(result.outcome, HttpClient::Outcome::NetworkError);
    EXPECT_EQ(result.transportError, int(CURLE_COULDNT_RESOLVE_HOST));
    EXPECT_EQ(client.pendingRequests(), 0);
}

// The header caps hold for each reply on its own: a Digest exchange, whose challenge and answer
// each carry 50 header lines (together more than one reply may), ends with the server's 200.
TEST(HttpClient, TheHeaderCapsHoldForEachReply)
{
    static_assert(2 * 50 >= HttpClient::maxHeaderLines);
    RecordingHttpServer server(RecordingHttpServer::Mode::DigestWithManyHeaders);
    HttpClient client;
    const HttpClient::Result result = runInFiber([&] {
        return client.Post(server.url("/post"), "body", "text/plain",
                           HttpClient::DigestCredentials{QStringLiteral("u"), QStringLiteral("p")});
    });
    EXPECT_EQ(result.outcome, HttpClient::Outcome::Replied) << result.describe().toStdString();
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(result.body, "ok");
    EXPECT_EQ(server.requests.size(), 2);
}

TEST(HttpClient, AKilledFiberAbortsItsRequest)
{
    RecordingHttpServer server(RecordingHttpServer::Mode::Silent);
    HttpClient client;
    RequestThread thread([&] { return client.Get(server.url("/x")); });
    thread.Run();
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    thread.Kill();
    ASSERT_TRUE(waitUntil([&] { return thread.State() == Thread::NotRunning; }));
    EXPECT_FALSE(thread.result.has_value());
    EXPECT_EQ(client.pendingRequests(), 0);
}

// A client that goes away (as at the program's end) while a fiber waits on it ends the request,
// and the fiber goes on without a reply.
TEST(HttpClient, AClientDestroyedEndsItsRequests)
{
    RecordingHttpServer server(RecordingHttpServer::Mode::Silent);
    auto client = std::make_unique<HttpClient>();
    HttpClient *raw = client.get();
    RequestThread thread([&server, raw] { return raw->Get(server.url("/x")); });
    thread.Run();
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    client.reset();
    ASSERT_TRUE(waitUntil([&] { return thread.State() == Thread::NotRunning; }));
    ASSERT_TRUE(thread.result.has_value());
    EXPECT_EQ(thread.result->outcome, HttpClient::Outcome::NetworkError);
}

TEST(HttpClient, SendsNothingOutsideAFiberOrToAnotherScheme)
{
    RecordingHttpServer server(RecordingHttpServer::Mode::Answer);
    HttpClient client;
    EXPECT_EQ(client.Get(server.url("/x")).outcome, HttpClient::Outcome::NotSent);
    const HttpClient::Result ftp
        = runInFiber([&] { return client.Get(QUrl(QStringLiteral("ftp://127.0.0.1/x"))); });
    EXPECT_EQ(ftp.outcome, HttpClient::Outcome::NotSent);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections, 0);
}

TEST(HttpClient, DescribeNamesNoUrl)
{
    HttpClient::Result result;
    result.outcome = HttpClient::Outcome::Replied;
    result.httpStatus = 401;
    result.transportError = 7;
    EXPECT_EQ(result.describe(), QStringLiteral("replied, status 401, error 7"));
}

// The body of a service's answer is read whole up to the cap; one byte more ends the request.
TEST(HttpClient, ABodyIsReadUpToTheCap)
{
    struct Case
    {
        qint64 length;
        HttpClient::Outcome expected;
    };
    for (const Case &c : {Case{HttpClient::maxReplyBytes, HttpClient::Outcome::Replied},
                          Case{HttpClient::maxReplyBytes + 1, HttpClient::Outcome::TooLong}}) {
        RecordingHttpServer server(RecordingHttpServer::Mode::Answer);
        server.answerBody = QByteArray(c.length, 'a');
        HttpClient client;
        const HttpClient::Result result = runInFiber([&] { return client.Get(server.url("/x")); });
        EXPECT_EQ(result.outcome, c.expected) << c.length;
        EXPECT_EQ(result.httpStatus, 200) << c.length;
        EXPECT_EQ(result.body.size(), c.expected == HttpClient::Outcome::Replied ? c.length : 0);
    }
}

// A body without end, in each framing, is cut at the cap at once: the request ends within a second
// (its time-out is 20 s), the process holds no more than kMaxGrowthKib more meanwhile, and the
// event loop, which also runs the server here, never stalls for more than kMaxStallMs.
class HttpClientFloods : public ::testing::TestWithParam<RecordingHttpServer::Mode>
{
};

TEST_P(HttpClientFloods, AreCutAtTheCapWithoutHoldingTheLoop)
{
    constexpr qint64 kMaxGrowthKib = 32 * 1024;
    constexpr qint64 kMaxStallMs = 1000;
    constexpr int kTimeOutMs = 20000;
    RecordingHttpServer server(GetParam());
    HttpClient client;
    client.setTransferTimeoutMs(kTimeOutMs);

    const qint64 startKib = residentKib();
    qint64 peakKib = startKib;
    qint64 longestStallMs = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStallMs = qMax(longestStallMs, sinceTick.restart());
        peakKib = qMax(peakKib, residentKib());
    });
    ticker.start(10);
    QElapsedTimer took;
    took.start();
    const HttpClient::Result result = runInFiber([&] { return client.Get(server.url("/x")); });
    ticker.stop();

    EXPECT_EQ(result.outcome, HttpClient::Outcome::TooLong) << result.describe().toStdString();
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_TRUE(result.body.isEmpty());
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_LT(peakKib - startKib, kMaxGrowthKib) << "sent " << server.flooded;
    EXPECT_LT(longestStallMs, kMaxStallMs);
    EXPECT_EQ(client.pendingRequests(), 0);

    RecordingHttpServer working(RecordingHttpServer::Mode::Answer);
    EXPECT_TRUE(runInFiber([&] { return client.Get(working.url("/next")); }).ok());
}

INSTANTIATE_TEST_SUITE_P(Framings, HttpClientFloods,
                         ::testing::Values(RecordingHttpServer::Mode::FloodUntilClose,
                                           RecordingHttpServer::Mode::FloodChunked,
                                           RecordingHttpServer::Mode::FloodAnnounced),
                         [](const ::testing::TestParamInfo<RecordingHttpServer::Mode> &info) {
                             switch (info.param) {
                             case RecordingHttpServer::Mode::FloodChunked:
                                 return std::string("chunked");
                             case RecordingHttpServer::Mode::FloodAnnounced:
                                 return std::string("announced");
                             default:
                                 return std::string("untilClose");
                             }
                         });

// A redirect is followed once within the request's origin, with the request's own headers; one to
// another port or host name comes back as the answer, and that server sees nothing.
TEST(HttpClient, RedirectsStayWithinTheOrigin)
{
    struct Case
    {
        const char *name;
        int status;
        // The Location for the request to /a; "OTHER" stands for the other server's port.
        QByteArray location;
        bool followed;
    };
    const Case cases[] = {
        {"same origin, relative", 302, "/b", true},
        {"same origin, absolute", 307, "http://127.0.0.1:SELF/b", true},
        {"same origin, 301", 301, "/b", true},
        {"another port", 301, "http://127.0.0.1:OTHER/b", false},
        {"another port", 302, "http://127.0.0.1:OTHER/b", false},
        {"another port", 307, "http://127.0.0.1:OTHER/b", false},
        {"another host name", 302, "http://localhost:OTHER/b", false},
        {"another host name, same port", 307, "http://localhost:SELF/b", false},
        {"https", 302, "https://127.0.0.1:SELF/b", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.status));
        RecordingHttpServer server(RecordingHttpServer::Mode::Redirect);
        RecordingHttpServer other(RecordingHttpServer::Mode::Answer);
        server.redirectStatus = c.status;
        server.redirects.insert("/a",
                                QByteArray(c.location)
                                    .replace("SELF", QByteArray::number(server.port()))
                                    .replace("OTHER", QByteArray::number(other.port())));
        HttpClient client;
        const HttpClient::Result result = runInFiber(
            [&] { return client.Post(server.url("/a"), "body", "text/plain", "Basic c2VjcmV0"); });
        EXPECT_TRUE(other.requests.isEmpty());
        if (c.followed) {
            ASSERT_EQ(server.requests.size(), 2);
            EXPECT_EQ(server.requests[1].target, "/b");
            EXPECT_EQ(server.requests[1].body, "body");
            EXPECT_TRUE(server.requests[1].headers.contains("Authorization: Basic c2VjcmV0"));
            EXPECT_TRUE(result.ok());
            EXPECT_EQ(result.url, server.url("/b"));
        } else {
            EXPECT_EQ(server.requests.size(), 1);
            EXPECT_EQ(result.outcome, HttpClient::Outcome::Replied);
            EXPECT_EQ(result.httpStatus, c.status);
            EXPECT_EQ(result.url, server.url("/a"));
        }
    }
}

TEST(HttpClient, ASecondRedirectIsNotFollowed)
{
    RecordingHttpServer server(RecordingHttpServer::Mode::Redirect);
    server.redirects.insert("/a", "/b");
    server.redirects.insert("/b", "/c");
    HttpClient client;
    const HttpClient::Result result = runInFiber([&] { return client.Get(server.url("/a")); });
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(result.httpStatus, 302);
    EXPECT_EQ(result.url, server.url("/b"));
}

TEST(HttpClient, SameOriginComparesSchemeHostAndPort)
{
    const auto url = [](const char *text) { return QUrl(QString::fromLatin1(text)); };
    EXPECT_TRUE(
        HttpClient::sameOrigin(url("http://Example.org/a"), url("http://example.org:80/b")));
    EXPECT_TRUE(HttpClient::sameOrigin(url("https://h/a"), url("https://h:443/b?x")));
    EXPECT_FALSE(HttpClient::sameOrigin(url("https://h/a"), url("http://h/a")));
    EXPECT_FALSE(HttpClient::sameOrigin(url("http://h/a"), url("http://h:8080/a")));
    EXPECT_FALSE(HttpClient::sameOrigin(url("http://127.0.0.1/a"), url("http://localhost/a")));
}

// Header lines without end, or 100,000 of them at once: the request ends at the header cap, long
// before its time-out, and costs little CPU (the loopback server here, in the same process, is
// counted too); the process holds no more meanwhile, and the next request works.
class HttpClientHeaderFloods : public ::testing::TestWithParam<RecordingHttpServer::Mode>
{
};

TEST_P(HttpClientHeaderFloods, EndAtTheHeaderCap)
{
    constexpr qint64 kMaxCpuMs = 500;
    constexpr qint64 kMaxGrowthKib = 32 * 1024;
    constexpr int kTimeOutMs = 20000;
    RecordingHttpServer server(GetParam());
    HttpClient client;
    client.setTransferTimeoutMs(kTimeOutMs);
    const qint64 startKib = residentKib();
    const qint64 startCpuMs = processCpuMs();
    QElapsedTimer took;
    took.start();
    const HttpClient::Result result = runInFiber([&] { return client.Get(server.url("/x")); });
    const qint64 tookMs = took.elapsed();
    const qint64 cpuMs = processCpuMs() - startCpuMs;

    EXPECT_EQ(result.outcome, HttpClient::Outcome::TooLong) << result.describe().toStdString();
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_LT(tookMs, 1000) << "the server sent " << server.flooded << " bytes";
    EXPECT_LT(cpuMs, kMaxCpuMs);
    EXPECT_LT(residentKib() - startKib, kMaxGrowthKib);
    EXPECT_EQ(client.pendingRequests(), 0);

    RecordingHttpServer working(RecordingHttpServer::Mode::Answer);
    EXPECT_TRUE(runInFiber([&] { return client.Get(working.url("/next")); }).ok());
}

INSTANTIATE_TEST_SUITE_P(Kinds, HttpClientHeaderFloods,
                         ::testing::Values(RecordingHttpServer::Mode::HeaderFlood,
                                           RecordingHttpServer::Mode::HeaderBurst),
                         [](const ::testing::TestParamInfo<RecordingHttpServer::Mode> &info) {
                             return std::string(info.param == RecordingHttpServer::Mode::HeaderFlood
                                                    ? "endless"
                                                    : "hundredThousandLines");
                         });

// While one request waits on a server that misbehaves, another to a healthy server goes out and
// ends at once, on the same client and event loop; the slow one still ends at its time-out.
class HttpClientSlowServers : public ::testing::TestWithParam<RecordingHttpServer::Mode>
{
};

TEST_P(HttpClientSlowServers, DelayNoOtherRequest)
{
    constexpr int kTimeOutMs = 1500;
    constexpr qint64 kOnTimeMs = 500;
    RecordingHttpServer slow(GetParam());
    RecordingHttpServer healthy(RecordingHttpServer::Mode::Answer);
    HttpClient client;
    client.setTransferTimeoutMs(kTimeOutMs);
    QElapsedTimer took;
    took.start();
    RequestThread slowRequest([&] { return client.Get(slow.url("/slow")); });
    slowRequest.Run();
    ASSERT_TRUE(waitUntil([&] { return slow.requests.size() == 1; }));

    QElapsedTimer healthyTook;
    healthyTook.start();
    RequestThread healthyRequest([&] { return client.Get(healthy.url("/upload")); });
    healthyRequest.Run();
    ASSERT_TRUE(waitUntil([&] { return healthyRequest.State() == Thread::NotRunning; }));
    EXPECT_LT(healthyTook.elapsed(), kOnTimeMs);
    ASSERT_TRUE(healthyRequest.result.has_value());
    EXPECT_TRUE(healthyRequest.result->ok());
    EXPECT_NE(slowRequest.State(), Thread::NotRunning);

    ASSERT_TRUE(waitUntil([&] { return slowRequest.State() == Thread::NotRunning; }));
    EXPECT_EQ(slowRequest.result->outcome, HttpClient::Outcome::TimedOut);
    EXPECT_GE(took.elapsed(), kTimeOutMs);
    EXPECT_LT(took.elapsed(), kTimeOutMs + 1000);
    EXPECT_EQ(client.pendingRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HttpClientSlowServers,
                         ::testing::Values(RecordingHttpServer::Mode::Silent,
                                           RecordingHttpServer::Mode::Trickle,
                                           RecordingHttpServer::Mode::HeaderTrickle),
                         [](const ::testing::TestParamInfo<RecordingHttpServer::Mode> &info) {
                             switch (info.param) {
                             case RecordingHttpServer::Mode::Silent:
                                 return std::string("silent");
                             case RecordingHttpServer::Mode::Trickle:
                                 return std::string("trickledBody");
                             default:
                                 return std::string("trickledHeaders");
                             }
                         });

// Replies that are odd on the wire: a compressed body comes back as it was sent, never unpacked; an
// answer nobody asked for after the real one is ignored, and the next request works.
TEST(HttpClient, OddRepliesOnTheWire)
{
    struct Case
    {
        const char *name;
        RecordingHttpServer::Mode mode;
        HttpClient::Outcome expected;
        QByteArray body;
    };
    const Case cases[] = {
        {"compressed", RecordingHttpServer::Mode::Compressed, HttpClient::Outcome::Replied,
         compressedZeros()},
        {"pipelined", RecordingHttpServer::Mode::Pipelined, HttpClient::Outcome::Replied,
         "success"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHttpServer server(c.mode);
        HttpClient client;
        client.setTransferTimeoutMs(3000);
        const HttpClient::Result result = runInFiber([&] { return client.Get(server.url("/x")); });
        EXPECT_EQ(result.outcome, c.expected) << result.describe().toStdString();
        EXPECT_EQ(result.body, c.body);
        RecordingHttpServer working(RecordingHttpServer::Mode::Answer);
        EXPECT_TRUE(runInFiber([&] { return client.Get(working.url("/next")); }).ok());
    }
}
