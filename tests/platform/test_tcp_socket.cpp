/*
 * Tests TcpSocket against loopback servers, running each client body on a LambdaThread through
 * runInFiber and checking the results on the test thread once that thread has stopped.
 * RecordingServer is a Qt server that keeps the bytes of each accepted connection and counts
 * orderly closes apart from other socket errors. BlackholeServer is a raw listener whose accept
 * queue is already taken, so a further connect gets no reply. The client follows the order
 * Connect, waitConnected, Write, Flush, Close. Parameterized cases pair a target and a connect
 * timeout with the error codes they accept, and a table checks errorCodeFor.
 */
#include "tcp_socket.h"

#include "lambda_thread.h"
#include "test_support.h"
#include "thread.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

using testsupport::waitUntil;

namespace {

using testsupport::LambdaThread;
using testsupport::unresolvableHost;

// Starts body on its own thread and asserts that the thread reaches NotRunning within boundMs, 10
// s by default. A failed ASSERT here returns only from runInFiber, so the calling test goes on to
// its own checks.
void runInFiber(const std::function<void()> &body, int boundMs = 10000)
{
    LambdaThread thread(body);
    thread.Run();
    ASSERT_TRUE(waitUntil([&] { return thread.State() == Thread::NotRunning; }, boundMs));
}

// A loopback server that keeps what each connection sent and whether it ended with an orderly
// close (end of stream) rather than a reset.
class RecordingServer : public QObject
{
public:
    explicit RecordingServer(QByteArray banner = {}) : m_banner(std::move(banner))
    {
        // Listening without a port lets the system choose a free one, which port() then reports.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, because one newConnection signal can stand for
            // several.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                received.append(QByteArray());
                // Each accepted connection adds one entry to received, and its index is captured
                // so that later reads append to that connection's own entry.
                const qsizetype i = received.size() - 1;
                if (!m_banner.isEmpty())
                    s->write(m_banner);
                connect(s, &QTcpSocket::readyRead, this,
                        [this, s, i] { received[i] += s->readAll(); });
                connect(s, &QTcpSocket::disconnected, this, [this] { ++orderlyCloses; });
                // Every error except RemoteHostClosedError counts as a reset, since Qt reports the
                // peer's normal close with that code.
                connect(s, &QTcpSocket::errorOccurred, this,
                        [this](QAbstractSocket::SocketError e) {
                            if (e != QAbstractSocket::RemoteHostClosedError)
                                ++resets;
                        });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    QList<QByteArray> received;
    int orderlyCloses = 0;
    int resets = 0;

private:
    QTcpServer m_server;
    QByteArray m_banner;
};

// A listening socket whose accept queue is full: further connection attempts get no answer at
// all, as from a server behind a firewall that drops packets.
class BlackholeServer
{
public:
    BlackholeServer()
    {
        // Binds the loopback address with port 0, then reads the assigned port back with
        // getsockname.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listener, 0);
        socklen_t length = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        // The filler connection takes the listener's only queue slot, so later connection attempts
        // to m_port go unanswered.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    }
    ~BlackholeServer()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

// Reserves a free loopback port and releases it at once, so a connect to the returned port is
// refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

TEST(TcpSocket, DeliversEveryLineBeforeAnOrderlyClose)
{
    // The server sends a banner that the client leaves unread, so the close must stay orderly even
    // with incoming data still pending.
    RecordingServer server("# server banner the client never reads\r\n");
    bool connected = false;
    bool flushed = false;
    runInFiber([&] {
        TcpSocket socket;
        socket.Address = QStringLiteral("127.0.0.1");
        socket.Port = server.port();
        socket.Connect();
        connected = socket.waitConnected();
        socket.Write("user EX1234 pass -1\r\n");
        flushed = socket.Flush();
        // Lets the banner arrive before the close, as the four-second pause of an upload does.
        waitTicks(6);
        // A 200000-byte line makes Flush push far more than one small write.
        socket.Write(QByteArray(200000, 'x') + "\r\n");
        // flushed stays true only if both flushes succeed.
        flushed = socket.Flush() && flushed;
        socket.Close();
    });
    EXPECT_TRUE(connected);
    EXPECT_TRUE(flushed);
    // Waits for exactly one close of either kind, then requires that it was not a reset.
    ASSERT_TRUE(waitUntil([&] { return server.orderlyCloses + server.resets == 1; }));
    EXPECT_EQ(server.resets, 0);
    ASSERT_EQ(server.received.size(), 1);
    EXPECT_EQ(server.received[0], "user EX1234 pass -1\r\n" + QByteArray(200000, 'x') + "\r\n");
}

TEST(TcpSocket, ConnectsByNameTryingEachAddressInTurn)
{
    // The server listens on the IPv4 loopback only: where "localhost" gives the IPv6 one first,
    // that attempt is refused and the next address is taken.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // The lookup only checks that "localhost" resolves, and the list is freed straight away.
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0)
        GTEST_SKIP() << "this machine has no address for \"localhost\" (no /etc/hosts entry)";
    freeaddrinfo(found);
    RecordingServer server;
    bool connected = false;
    runInFiber([&] {
        TcpSocket socket;
        socket.Address = QStringLiteral("localhost");
        socket.Port = server.port();
        socket.Connect();
        connected = socket.waitConnected();
        socket.Write("by name\r\n");
        EXPECT_TRUE(socket.Flush());
        socket.Close();
    });
    EXPECT_TRUE(connected);
    ASSERT_TRUE(waitUntil([&] { return server.orderlyCloses == 1; }));
    ASSERT_EQ(server.received.size(), 1);
    EXPECT_EQ(server.received[0], "by name\r\n");
}

// name becomes the test-name suffix, target picks the host and port (only the blackhole case uses
// its argument), and expectedCodes lists every code accepted as a pass.
struct ConnectFailure
{
    const char *name;
    std::function<std::pair<QString, quint16>(const BlackholeServer &)> target;
    int connectTimeoutMs;
    std::vector<int> expectedCodes;
};

class TcpSocketConnectFailures : public ::testing::TestWithParam<ConnectFailure>
{
};

TEST_P(TcpSocketConnectFailures, EndWithAnErrorAndSendNothing)
{
    const ConnectFailure &c = GetParam();
    BlackholeServer blackhole;
    // Starts as true so that the test fails unless waitConnected actually reports false.
    bool connected = true;
    int code = TcpSocket::NoError;
    runInFiber([&] {
        TcpSocket socket;
        socket.setConnectTimeoutMs(c.connectTimeoutMs);
        const auto [host, port] = c.target(blackhole);
        socket.Address = host;
        socket.Port = port;
        socket.Connect();
        connected = socket.waitConnected();
        code = socket.LastErrorCode();
        // Writing after a failed connect must not send anything, and Flush has to report failure.
        socket.Write("never sent\r\n");
        EXPECT_FALSE(socket.Flush());
        socket.Close();
    });
    EXPECT_FALSE(connected);
    EXPECT_NE(std::find(c.expectedCodes.begin(), c.expectedCodes.end(), code),
              c.expectedCodes.end())
        << c.name << ": code " << code;
}

// The refused case fails fast on a closed port, the blackhole case waits out its 300 ms connect
// timeout, and the unknown host case fails at name lookup.
INSTANTIATE_TEST_SUITE_P(Cases, TcpSocketConnectFailures,
                         ::testing::Values(ConnectFailure{"refused",
                                                          [](const BlackholeServer &) {
                                                              return std::pair<QString, quint16>(
                                                                  QStringLiteral("127.0.0.1"),
                                                                  closedPort());
                                                          },
                                                          5000,
                                                          {TcpSocket::ConnectionRefused}},
                                           ConnectFailure{"blackhole",
                                                          [](const BlackholeServer &b) {
                                                              return std::pair<QString, quint16>(
                                                                  QStringLiteral("127.0.0.1"),
                                                                  b.port());
                                                          },
                                                          300,
                                                          {TcpSocket::TimedOut}},
                                           ConnectFailure{"unknown_host",
                                                          [](const BlackholeServer &) {
                                                              return std::pair<QString, quint16>(
                                                                  unresolvableHost(), 14580);
                                                          },
                                                          3000,
                                                          {TcpSocket::HostNotFound}}),
                         [](const ::testing::TestParamInfo<ConnectFailure> &info) {
                             return std::string(info.param.name);
                         });

TEST(TcpSocket, AKilledFiberLeavesTheConnectAttemptCleanly)
{
    BlackholeServer blackhole;
    // The socket lives outside the thread so that it can still be closed and queried on the test
    // thread after Kill.
    auto socket = std::make_unique<TcpSocket>();
    LambdaThread thread([&] {
        socket->Address = QStringLiteral("127.0.0.1");
        socket->Port = blackhole.port();
        socket->Connect();
        socket->waitConnected();
        ADD_FAILURE() << "the wait must not return after Kill";
    });
    thread.Run();
    // Waits until the thread has stopped running, that is, until it is blocked in waitConnected,
    // before killing it.
    ASSERT_TRUE(waitUntil([&] { return thread.State() != Thread::Running; }));
    thread.Kill();
    ASSERT_TRUE(waitUntil([&] { return thread.State() == Thread::NotRunning; }));
    socket->Close();
    EXPECT_FALSE(socket->IsConnected());
}

TEST(TcpSocket, FlushAfterThePeerWentAwayEndsWithoutHanging)
{
    // The server aborts every connection as soon as it accepts it, so the client's writes meet a
    // reset.
    auto server = std::make_unique<QTcpServer>();
    server->listen(QHostAddress::LocalHost);
    QObject::connect(server.get(), &QTcpServer::newConnection, server.get(),
                     [&] { server->nextPendingConnection()->abort(); });
    bool connected = false;
    runInFiber([&] {
        TcpSocket socket;
        // Bounds each Flush at 500 ms so that writes into the dead connection cannot block.
        socket.setWriteTimeoutMs(500);
        socket.Address = QStringLiteral("127.0.0.1");
        socket.Port = server->serverPort();
        socket.Connect();
        connected = socket.waitConnected();
        waitTicks(6);
        // At most 50 writes of 100000 bytes (5000000 bytes in all), stopping as soon as the socket
        // reports that it is disconnected.
        for (int i = 0; i < 50 && socket.IsConnected(); ++i) {
            socket.Write(QByteArray(100000, 'x'));
            socket.Flush();
        }
        EXPECT_FALSE(socket.IsConnected());
        EXPECT_NE(socket.LastErrorCode(), TcpSocket::NoError);
        socket.Close();
    });
    EXPECT_TRUE(connected);
}

TEST(TcpSocket, MapsSystemErrorsToTheFrameworkCodes)
{
    struct Row
    {
        int error;
        TcpSocket::ErrorCode code;
    };
    // Shows that several errno values fold into one code: ECONNRESET and EPIPE both give
    // RemoteClosed, and an unlisted value such as EACCES gives OtherError.
    const Row rows[] = {
        {ECONNREFUSED, TcpSocket::ConnectionRefused},
        {ETIMEDOUT, TcpSocket::TimedOut},
        {ECONNRESET, TcpSocket::RemoteClosed},
        {EPIPE, TcpSocket::RemoteClosed},
        {ENETUNREACH, TcpSocket::NetworkUnreachable},
        {EHOSTUNREACH, TcpSocket::NetworkUnreachable},
        {EACCES, TcpSocket::OtherError},
    };
    for (const Row &row : rows)
        EXPECT_EQ(TcpSocket::errorCodeFor(row.error), row.code) << row.error;
}
