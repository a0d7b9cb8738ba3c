#pragma once

#include "upload_services.h"

// The upload tests' surroundings: loopback servers that record what the uploads send on the wire
// and answer, or fail to answer, the way real servers do; the shared state an upload run reads;
// and a capture of every trace and debug-log line.

#include "app.h"
#include "export_weather.h"
#include "http_client.h"
#include "plist.h"
#include "process_state.h"
#include "service_secrets.h"
#include "tcp_socket.h"
#include "test_support.h"
#include "thread.h"
#include "trace_capture.h"
#include "weather_item.h"
#include "weather_mod.h"
#include "window_registry.h"

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace uploadtest {

// A listening server on loopback, speaking https with a TLS configuration, owned by `owner`: every
// connection's bytes so far, in a buffer of its own, go to `read` as they arrive.
inline QTcpServer *listenOnLoopback(QObject *owner, const std::optional<QSslConfiguration> &tls,
                                    std::function<void(QTcpSocket *, QByteArray &)> read)
{
    QTcpServer *server = nullptr;
    if (tls) {
        auto *secure = new QSslServer(owner);
        secure->setSslConfiguration(*tls);
        server = secure;
    } else {
        server = new QTcpServer(owner);
    }
    server->listen(QHostAddress::LocalHost);
    QObject::connect(server, &QTcpServer::pendingConnectionAvailable, owner, [server, owner, read] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            socket->setParent(owner);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, owner,
                             [socket, buffer, read] { read(socket, *buffer); });
        }
    });
    return server;
}

// An HTTP server, or with a TLS configuration an https one, that keeps each request's method,
// target (path and query as they arrived) and answers with the given status and answerBody, or
// never answers at all, or answers with answerBody alone as the whole reply and closes (Raw), or
// with a status line and one header line that never ends.
class HttpServer : public QObject
{
public:
    enum class Mode { Answer, Silent, Raw, HeaderLineWithoutEnd };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray query;
    };

    explicit HttpServer(Mode mode = Mode::Answer, int status = 200,
                        const std::optional<QSslConfiguration> &tls = std::nullopt)
        : m_mode(mode), m_status(status), m_tls(tls.has_value())
    {
        m_server = listenOnLoopback(
            this, tls, [this](QTcpSocket *socket, QByteArray &buffer) { read(socket, buffer); });
    }

    QString base() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_server->serverPort());
    }
    QList<Request> requests;
    QByteArray answerBody = "success";

private:
    void read(QTcpSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.value(1);
        const qsizetype mark = target.indexOf('?');
        requests << Request{requestLine.value(0), mark < 0 ? target : target.left(mark),
                            mark < 0 ? QByteArray() : target.mid(mark + 1)};
        buffer.clear();
        switch (m_mode) {
        case Mode::Silent:
            return;
        case Mode::Raw:
            socket->write(answerBody);
            socket->disconnectFromHost();
            return;
        case Mode::HeaderLineWithoutEnd: {
            socket->write("HTTP/1.1 200 OK\r\nX-Long: ");
            const QByteArray more(64 * 1024, 'a');
            const auto topUp = [socket, more] {
                while (socket->state() == QAbstractSocket::ConnectedState
                       && socket->bytesToWrite() < 4 * more.size())
                    socket->write(more);
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
            topUp();
            return;
        }
        case Mode::Answer:
            break;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(m_status)
                      + " X\r\nContent-Length: " + QByteArray::number(answerBody.size())
                      + "\r\nConnection: close\r\n\r\n" + answerBody);
        socket->disconnectFromHost();
    }

    QTcpServer *m_server = nullptr;
    Mode m_mode;
    int m_status;
    bool m_tls = false;
};

// A TCP server that keeps the bytes of each connection and never sends anything back.
class TcpServer : public QObject
{
public:
    TcpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                received.append(QByteArray());
                const qsizetype i = received.size() - 1;
                connect(s, &QTcpSocket::readyRead, this, [this, s, i] {
                    const QByteArray chunk = s->readAll();
                    received[i] += chunk;
                    chunks.append(chunk);
                });
                connect(s, &QTcpSocket::disconnected, this, [this] { ++closed; });
            }
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    QList<QByteArray> received;
    // Every read of every connection, in the order they came.
    QList<QByteArray> chunks;
    int closed = 0;

private:
    QTcpServer m_server;
};

// A listening socket whose accept queue is full: connection attempts get no answer at all, as
// from a server behind a firewall that drops packets.
class BlackholeServer
{
public:
    BlackholeServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listener, 0);
        socklen_t length = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    }
    ~BlackholeServer()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    BlackholeServer(const BlackholeServer &) = delete;
    BlackholeServer &operator=(const BlackholeServer &) = delete;

    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

// A key and a certificate for 127.0.0.1 made for this run, and, when `trusted`, trusted by this
// process's clients from then on; nullopt when openssl is not there to make them.
inline std::optional<QSslConfiguration> loopbackTls(const QTemporaryDir &dir, bool trusted = true)
{
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return std::nullopt;
    QFile keyFile(key);
    QFile certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    server.setLocalCertificate(certificate);
    server.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    if (trusted)
        HttpClient::shared().setCaFile(cert);
    return server;
}

// A TCP server that closes each connection as soon as it has accepted it, or, with `afterLine`,
// once the first line has arrived.
class ClosingServer : public QObject
{
public:
    explicit ClosingServer(bool afterLine = false)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this, afterLine] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                ++accepted;
                if (!afterLine) {
                    s->close();
                    continue;
                }
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (s->canReadLine())
                        s->close();
                });
            }
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    int accepted = 0;

private:
    QTcpServer m_server;
};

// The warning a failed upload gives, once for each cause until an upload to that service succeeds.
inline QString failureWarning(const QString &service, const QString &cause)
{
    return QStringLiteral("The %1 upload failed: %2. Said once until an upload to it succeeds.")
        .arg(service, cause);
}

// A loopback port on which nothing listens: connections are refused.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The main monitor as the upload runs see it: one open window that counts its busy marks.
class MainMonitorStandIn : public WindowObserver
{
public:
    int busy = 0;
    int marks = 0;

    ~MainMonitorStandIn() override { app().windows().markClosed(WindowKind::mainMonitor, this); }
    void exportBusy(bool on) override
    {
        busy += on ? 1 : -1;
        marks += on ? 1 : 0;
    }
};

// An upload thread of the service without the random pause, so tests do not wait up to 15 s.
template<class ServiceThread>
class NoPause : public ServiceThread
{
public:
    ~NoPause() override { this->stopFiber(); }

protected:
    int drawPauseSeconds() override { return 0; }
};

// Every line written to the trace or to any debug-log category while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines = &lines;
        s_trace = &trace;
        QLoggingCategory::setFilterRules(QStringLiteral("cirrulon.*.debug=true"));
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (s_lines)
                    s_lines->append(message);
                if (s_trace && testsupport::tracecapture::traced(type, context.category))
                    s_trace->append(message);
            });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_trace = nullptr;
        QLoggingCategory::setFilterRules(QString());
        s_lines = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Lines of the trace and the debug log that hold the text, also percent-encoded.
    QStringList linesWith(const QString &text) const
    {
        QStringList found;
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text));
        for (const QString &line : lines + trace)
            if (line.contains(text) || line.contains(encoded))
                found << line;
        return found;
    }
    // How often the trace holds the line.
    int count(const QString &line) const { return int(trace.count(line)); }
    // How many warnings of failed uploads the trace holds, of any service and cause.
    int failureWarnings() const
    {
        return int(std::count_if(trace.begin(), trace.end(), [](const QString &line) {
            return line.startsWith(QStringLiteral("The ")) && line.contains(" upload failed: ");
        }));
    }

    // The debug log's messages (the trace's lines reach it too) and the trace's lines.
    QStringList lines;
    QStringList trace;

private:
    static inline QStringList *s_lines = nullptr;
    static inline QStringList *s_trace = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// One way an upload fails: where the run is sent, the cause it is said with, and the time-out it
// runs under. Only a silent peer's case waits for its time-out; the others end on their own, and a
// short bound there would make a slow moment of a loaded machine a cause of its own.
struct UploadFailureCase
{
    QString target;
    QString cause;
    int timeOutMs = 4000;
};

// Each failure is said once as a warning naming the service and the cause, however often it
// repeats, and said again after a success in between; the trace has every failure. `run` sends
// one upload to a target under a time-out and tells whether the run ended; `working` answers.
inline void expectEachFailureSaidOnce(
    LogCapture &log, const QString &service, const QString &working,
    std::span<const UploadFailureCase> cases,
    const std::function<bool(const QString &target, int timeOutMs)> &run)
{
    const QString traced = service + QStringLiteral(": the upload failed: ");
    for (const UploadFailureCase &c : cases) {
        SCOPED_TRACE(c.target.left(40).toStdString() + ": " + c.cause.toStdString());
        const QString said = failureWarning(service, c.cause);
        // A success first, so that a cause the case before said is said anew.
        ASSERT_TRUE(run(working, 4000));
        const qsizetype tracedBefore = log.trace.filter(traced).size();
        const int warningsBefore = log.failureWarnings();
        const int saidBefore = log.count(said);
        ASSERT_TRUE(run(c.target, c.timeOutMs));
        ASSERT_TRUE(run(c.target, c.timeOutMs));
        EXPECT_EQ(log.count(said), saidBefore + 1) << log.trace.join('\n').toStdString();
        // A failure is said as its own cause and as no other.
        EXPECT_EQ(log.failureWarnings(), warningsBefore + 1);
        EXPECT_EQ(log.trace.filter(traced).size(), tracedBefore + 2);
        ASSERT_TRUE(run(working, 4000));
        ASSERT_TRUE(run(c.target, c.timeOutMs));
        EXPECT_EQ(log.count(said), saidBefore + 2);
    }
}

// The shared state an upload run reads, fresh for each test: preferences in a temporary folder,
// an open main monitor, no reading, the export settings at their start values, short network
// time-outs and a fast tick clock for the CWOP pause.
class UploadEnvironment
{
public:
    UploadEnvironment()
    {
        testsupport::resetProcessState();
        App &a = app();
        prefs = std::make_unique<plist>(dir.filePath(QStringLiteral("prefs.plist")));
        a.myPrefs = prefs.get();
        a.windows().markOpen(WindowKind::mainMonitor, &monitor);
        a.location.latitude = QStringLiteral("4530.00N");
        a.location.longitude = QStringLiteral("12215.00W");
        HttpClient::shared().setTransferTimeoutMs(500);
        TcpSocket::setProcessTimeouts(500, 500);
        setTickScale(40);
    }
    ~UploadEnvironment() { testsupport::resetProcessState(); }
    UploadEnvironment(const UploadEnvironment &) = delete;
    UploadEnvironment &operator=(const UploadEnvironment &) = delete;

    plistDict *serviceNode(const QString &node)
    {
        return prefs->root->child(QStringLiteral("Export"))->child(node);
    }
    // A preferences file that names the service's server, as start-up reads it into the settings
    // in force.
    void setServer(const QString &node, const QString &server)
    {
        serviceNode(node)->SetString(QStringLiteral("Server"), server);
        exportWeather::account(node).server = server;
    }
    static void store(const WeatherItem &item) { weatherMod::storeReading(item); }
    // Runs the thread once and waits for the run to end.
    static bool runOnce(Thread &thread, int boundMs = 10000)
    {
        thread.Run();
        return testsupport::waitUntil([&] { return thread.State() == Thread::NotRunning; },
                                      boundMs);
    }

    QTemporaryDir dir;
    std::unique_ptr<plist> prefs;
    MainMonitorStandIn monitor;
};

} // namespace uploadtest
