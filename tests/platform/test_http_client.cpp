#include "http_client.h"

#include "test_support.h"
#include "thread.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using testsupport::waitUntil;

namespace {

// A loopback HTTP server that records each request as it arrived on the wire and answers in one
// of a few ways, among them the ways a real server fails.
class RecordingHttpServer : public QObject
{
public:
    enum class Mode { Answer, Silent, Trickle, Hangup };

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
        case Mode::Answer:
            socket->write("HTTP/1.1 " + QByteArray::number(m_status)
                          + " X\r\nContent-Length: 7\r\nConnection: close\r\n\r\nsuccess");
            socket->disconnectFromHost();
            break;
        case Mode::Silent:
            break;
        case Mode::Trickle: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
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
        FailureCase{"silent", [](RecordingHttpServer &s) { return s.url("/x"); },
                    RecordingHttpServer::Mode::Silent, HttpClient::Outcome::TimedOut},
        FailureCase{"trickle", [](RecordingHttpServer &s) { return s.url("/x"); },
                    RecordingHttpServer::Mode::Trickle, HttpClient::Outcome::TimedOut},
        FailureCase{"hangup", [](RecordingHttpServer &s) { return s.url("/x"); },
                    RecordingHttpServer::Mode::Hangup, HttpClient::Outcome::NetworkError},
        FailureCase{"refused",
                    [](RecordingHttpServer &) {
                        return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()));
                    },
                    RecordingHttpServer::Mode::Answer, HttpClient::Outcome::NetworkError}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST(HttpClient, AnUnknownHostEndsWithoutAReply)
{
    HttpClient client;
    client.setTransferTimeoutMs(3000);
    const HttpClient::Result result = runInFiber(
        [&] { return client.Get(QUrl(QStringLiteral("http://upload.example.invalid/x"))); });
    EXPECT_NE(result.outcome, HttpClient::Outcome::Replied);
    EXPECT_NE(result.outcome, HttpClient::Outcome::NotSent);
    EXPECT_EQ(client.pendingRequests(), 0);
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
    result.networkError = QNetworkReply::AuthenticationRequiredError;
    EXPECT_EQ(result.describe(), QStringLiteral("replied, status 401, error 204"));
}
