#include "upload_test_support.h"

#include "cwop_upload_thread.h"
#include "date.h"
#include "upload_requests.h"
#include "upload_services.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace exportWeather;
using namespace uploadtest;

namespace {

WeatherItem reading()
{
    WeatherItem w;
    w.TimeStamp
        = Date::fromQDateTime(QDateTime(QDate(2008, 6, 1), QTime(8, 5, 9), QTimeZone(-4 * 3600)));
    w.Wind_Direction = 270;
    w.Wind_Speed_Avg = 3;
    w.Wind_Speed = 5;
    w.Temp_Outside = 72.4f;
    w.Rain_Day = 25;
    w.Humidity_Outside = 60;
    w.BarometricPressure = 29.875f;
    w.StationType = QStringLiteral("DVP");
    return w;
}

class CwopUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        exportWeather::account(u"CWOP").ID = QStringLiteral("EX1234");
        env.store(reading());
    }

    // The reference reading on the wire, with rain since midnight under "P". The software tag's
    // version is the program's own, which the program's tests check on what it sends; here it
    // stands as "#".
    static QByteArray expectedPacket()
    {
        return "EX1234>APRS,TCPXX*:/011205z4530.00N/12215.00W_270/003g005t072P025h60b10117"
               "eCirrulon#DVP\r\n";
    }
    static QByteArray versionMasked(const QByteArray &sent)
    {
        static const QRegularExpression version(QStringLiteral("eCirrulon[0-9]+"));
        return QString::fromLatin1(sent).replace(version, QStringLiteral("eCirrulon#")).toLatin1();
    }

    UploadEnvironment env;
    NoPause<CWOPUploadThread> thread;
};

} // namespace

TEST_F(CwopUpload, SendsTheLoginLineThenThePacketAndCloses)
{
    LogCapture log;
    TcpServer server;
    env.setServer(QStringLiteral("CWOP"), server.address());
    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.closed == 1; }));
    ASSERT_EQ(server.received.size(), 1);
    EXPECT_EQ(versionMasked(server.received[0]), "user EX1234 pass -1\r\n" + expectedPacket());
    // The pause between the two lines lets the login arrive on its own.
    EXPECT_EQ(server.chunks.value(0), "user EX1234 pass -1\r\n");
    EXPECT_EQ(exportWeather::account(u"CWOP").lastupdated,
              UploadThread::lastUpdatedText(reading().TimeStamp));
    EXPECT_EQ(env.monitor.marks, 1);
    EXPECT_EQ(env.monitor.busy, 0);
    EXPECT_EQ(log.count(QStringLiteral("CWOP: connected")), 1);
}

// Refused, never accepted, or an unknown host: nothing is sent, the run ends, the busy mark clears
// and "LastUpdated" already holds the reading's time; the next run reaches a working server.
TEST_F(CwopUpload, FailuresEndTheRunAndTheNextRunWorks)
{
    BlackholeServer blackhole;
    const QString failures[] = {
        QStringLiteral("127.0.0.1:%1").arg(closedPort()),
        QStringLiteral("127.0.0.1:%1").arg(blackhole.port()),
        testsupport::unresolvableHost() + QStringLiteral(":14580"),
    };
    for (const QString &server : failures) {
        LogCapture log;
        exportWeather::account(u"CWOP").lastupdated.clear();
        env.setServer(QStringLiteral("CWOP"), server);
        ASSERT_TRUE(env.runOnce(thread, 5000)) << server.toStdString();
        EXPECT_EQ(env.monitor.busy, 0) << server.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("CWOP: connection error")), 1) << server.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("CWOP: no connection")), 1) << server.toStdString();
        EXPECT_FALSE(exportWeather::account(u"CWOP").lastupdated == Account().lastupdated);
    }

    TcpServer working;
    env.setServer(QStringLiteral("CWOP"), working.address());
    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_TRUE(testsupport::waitUntil([&] { return working.closed == 1; }));
    EXPECT_EQ(versionMasked(working.received.value(0)),
              "user EX1234 pass -1\r\n" + expectedPacket());
    EXPECT_EQ(env.monitor.busy, 0);
}

// The ID and the position go into the packet as they stand, so a run with a malformed one (which
// could forge another line or another station) connects nowhere.
TEST_F(CwopUpload, MalformedIdOrPositionSendsNothing)
{
    struct Row
    {
        const char *id;
        const char *latitude;
        const char *longitude;
    };
    const Row rows[] = {
        {"", "4530.00N", "12215.00W"},
        {"EX1234\r\nEVIL>APRS", "4530.00N", "12215.00W"},
        {"EX12345678", "4530.00N", "12215.00W"},
        {"EX1234", "", "12215.00W"},
        {"EX1234", "4530.00N", ""},
        {"EX1234", "9130.00N", "12215.00W"},
    };
    TcpServer server;
    env.setServer(QStringLiteral("CWOP"), server.address());
    for (const Row &row : rows) {
        exportWeather::account(u"CWOP").ID = QString::fromLatin1(row.id);
        app().location.latitude = QString::fromLatin1(row.latitude);
        app().location.longitude = QString::fromLatin1(row.longitude);
        ASSERT_TRUE(env.runOnce(thread)) << row.id;
        EXPECT_EQ(env.monitor.busy, 0);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.received.isEmpty());
}

TEST_F(CwopUpload, NoReadingConnectsNowhere)
{
    weatherMod::resetWeatherStores();
    TcpServer server;
    env.setServer(QStringLiteral("CWOP"), server.address());
    ASSERT_TRUE(env.runOnce(thread));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.received.isEmpty());
    EXPECT_TRUE(exportWeather::account(u"CWOP").lastupdated == Account().lastupdated);
    EXPECT_EQ(env.monitor.busy, 0);
}

TEST_F(CwopUpload, AServerSettingThatIsNoHostAndPortSendsNothing)
{
    LogCapture log;
    env.setServer(QStringLiteral("CWOP"), QStringLiteral("127.0.0.1:port"));
    ASSERT_TRUE(env.runOnce(thread));
    EXPECT_EQ(log.count(QStringLiteral("CWOP: connected")), 0);
    EXPECT_EQ(log.count(QStringLiteral("CWOP: no connection")), 0);
    EXPECT_EQ(env.monitor.busy, 0);
}

// A server that hangs up as soon as it has accepted: the writes fail unseen and the run still ends.
TEST_F(CwopUpload, AServerThatHangsUpEndsTheRun)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *s = server.nextPendingConnection())
            s->abort();
    });
    env.setServer(QStringLiteral("CWOP"), QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
    ASSERT_TRUE(env.runOnce(thread, 5000));
    EXPECT_EQ(env.monitor.busy, 0);

    TcpServer working;
    env.setServer(QStringLiteral("CWOP"), working.address());
    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_TRUE(testsupport::waitUntil([&] { return working.closed == 1; }));
    EXPECT_EQ(versionMasked(working.received.value(0)),
              "user EX1234 pass -1\r\n" + expectedPacket());
}

// Each way a CWOP upload fails, before or after the connection, is said once as a warning naming
// the cause, however often it repeats, and said again after a success in between; the trace has
// every failure.
TEST_F(CwopUpload, EachFailureIsSaidOnceUntilASuccess)
{
    BlackholeServer blackhole;
    ClosingServer closesAtOnce;
    ClosingServer closesAfterTheLogin(true);
    TcpServer working;
    const UploadFailureCase cases[] = {
        {QStringLiteral("127.0.0.1:%1").arg(closedPort()), "the connection was refused"},
        {QStringLiteral("127.0.0.1:%1").arg(blackhole.port()), "no connection within 0.5 s", 500},
        {testsupport::unresolvableHost() + QStringLiteral(":14580"), "the host name was not found"},
        {closesAtOnce.address(),
         "the server closed the connection before the weather packet went out"},
        {closesAfterTheLogin.address(),
         "the server closed the connection before the weather packet went out"},
    };
    LogCapture log;
    expectEachFailureSaidOnce(log, QStringLiteral("CWOP"), working.address(), cases,
                              [&](const QString &server, int timeOutMs) {
                                  TcpSocket::setProcessTimeouts(timeOutMs, timeOutMs);
                                  env.setServer(QStringLiteral("CWOP"), server);
                                  return env.runOnce(thread, 5000);
                              });
    EXPECT_EQ(closesAtOnce.accepted, 3);
    EXPECT_EQ(closesAfterTheLogin.accepted, 3);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return working.closed == qsizetype(2 * std::size(cases)); }));
    for (const QByteArray &sent : std::as_const(working.received))
        EXPECT_EQ(versionMasked(sent), "user EX1234 pass -1\r\n" + expectedPacket());
}
