/*
 * Checks the HTTP uploads of two weather services, Weather Underground and Weather For You, as
 * value-parameterised tests against loopback servers. Each Service entry gives the preferences
 * node, the request path, a factory for an upload thread without the random pause, and the query
 * keys and values expected in wire order. SetUp writes the ID and password into that service's
 * account and builds the thread. Each test then points the Server setting at a loopback address,
 * stores a reading if it needs one and runs the thread once. It checks what the server received,
 * the last-updated stamp, the monitor's busy marks and the captured log lines.
 */
#include "upload_test_support.h"

#include "date.h"
#include "upload_requests.h"
#include "upload_services.h"
#include "upload_thread.h"
#include "wfy_upload_thread.h"
#include "wupws_upload_thread.h"

#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

using namespace exportWeather;
using namespace uploadtest;

namespace {

// 1 June 2008, 08:05:09 at a place four hours behind UTC.
WeatherItem referenceReading()
{
    // At UTC−4, 08:05:09 becomes the "2008-06-01 12:05:09" that both services expect as dateutc.
    WeatherItem w;
    w.TimeStamp
        = Date::fromQDateTime(QDateTime(QDate(2008, 6, 1), QTime(8, 5, 9), QTimeZone(-4 * 3600)));
    w.Temp_Outside = 72.5f;
    w.Wind_Direction = 270;
    w.Wind_Speed = 5;
    w.Wind_Speed_Avg = 3;
    w.Humidity_Outside = 60;
    // Both services expect this as dailyrainin "0.25", so the value is read as hundredths.
    w.Rain_Day = 25;
    w.BarometricPressure = 29.875f;
    w.Temp_Inside = 70.5f;
    w.Humidity_Inside = 45;
    w.Dewpoint = 57.5f;
    w.Temp_Extra_1 = 65;
    // Both services expect this as UV "0.3", a tenth of the stored value.
    w.UV_Index = 3;
    // The expected queries carry "Cirrulon" as softwaretype, not this value.
    w.StationType = QStringLiteral("DVP");
    return w;
}

// An ID and a password with every character that could end or change a query value.
const QString kId = QStringLiteral("K X&+#1");
// The "%41" would decode to a different character if a value were decoded twice, so the exact
// match in the first test catches double encoding or decoding.
const QString kPassword = QStringLiteral("p&w+d #x=y %41");

// What sets the two HTTP services apart in these tests.
struct Service
{
    // Becomes the suffix of each instantiated test's name.
    const char *name;
    // As Settings and the warnings name it.
    const char *shown;
    // The child of "Export" in the preferences and the key passed to account().
    const char *node;
    const char *path;
    std::function<std::unique_ptr<UploadThread>()> makeThread;
    // Points into the account settings: SetUp writes through id and password, and the tests read
    // lastUpdated.
    QString *id;
    QString *password;
    QString *lastUpdated;
    // keys and values are parallel lists, compared in order, so a reordered or missing parameter
    // fails.
    QStringList keys;
    QStringList values;
};

std::vector<Service> services()
{
    return {
        {"weather_underground", "Weather Underground", "WeatherUnderground",
         "/weatherstation/updateweatherstation.php",
         [] { return std::make_unique<NoPause<WUPWSUploadThread>>(); },
         &exportWeather::account(u"WeatherUnderground").ID,
         &exportWeather::account(u"WeatherUnderground").password,
         &exportWeather::account(u"WeatherUnderground").lastupdated,
         QStringList{"ID", "PASSWORD", "dateutc", "tempf", "winddir", "windspeedmph",
                     "windgustmph_10m", "humidity", "dailyrainin", "baromin", "indoortempf",
                     "indoorhumidity", "dewptf", "softwaretype", "action", "temp2f", "UV"},
         QStringList{kId, kPassword, "2008-06-01 12:05:09", "72.5", "270", "5", "3", "60", "0.25",
                     "29.875", "70.5", "45", "57.5", "Cirrulon", "updateraw", "65", "0.3"}},
        {"pwsweather", "Weather For You", "WeatherForYou", "/pwsupdate/pwsupdate.php",
         [] { return std::make_unique<NoPause<WFYUploadThread>>(); },
         &exportWeather::account(u"WeatherForYou").ID,
         &exportWeather::account(u"WeatherForYou").password,
         &exportWeather::account(u"WeatherForYou").lastupdated,
         QStringList{"ID", "PASSWORD", "dateutc", "tempf", "winddir", "windspeedmph",
                     "windgustmph_10m", "humidity", "dailyrainin", "baromin", "dewptf",
                     "softwaretype", "action", "UV"},
         QStringList{kId, kPassword, "2008-06-01 12:05:09", "72.5", "270", "5", "3", "60", "0.25",
                     "29.875", "57.5", "Cirrulon", "updateraw", "0.3"}},
    };
}

class HttpUploads : public ::testing::TestWithParam<Service>
{
protected:
    // Runs after env has been constructed and has reset the process state, so these writes are not
    // wiped.
    void SetUp() override
    {
        const Service &s = GetParam();
        *s.id = kId;
        *s.password = kPassword;
        // Turns on the first extra temperature sensor and the UV sensor, to match the temp2f and
        // UV entries in the expected lists.
        app().sensors.extraTemp[0] = true;
        app().sensors.uv = true;
        thread = s.makeThread();
    }

    // Declared before thread, so it is destroyed after it and the thread stops while the
    // environment still exists.
    UploadEnvironment env;
    std::unique_ptr<UploadThread> thread;
};

} // namespace

// The loopback server sees the path, the keys in their order and every value decoded back
// exactly, the ID and the password included.
TEST_P(HttpUploads, RequestArrivesWithEveryValueIntact)
{
    const Service &s = GetParam();
    // Created before the run so that the client's lines are captured.
    LogCapture log;
    HttpServer server;
    env.setServer(s.node, server.base());
    env.store(referenceReading());

    ASSERT_TRUE(env.runOnce(*thread));
    ASSERT_EQ(server.requests.size(), 1);
    const HttpServer::Request &r = server.requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, s.path);
    QStringList keys;
    QStringList values;
    // The received query is raw bytes and its values are percent-encoded, so Latin-1 suffices.
    // FullyDecoded turns every escape back into its character.
    for (const auto &[key, value] :
         QUrlQuery(QString::fromLatin1(r.query)).queryItems(QUrl::FullyDecoded)) {
        keys << key;
        values << value;
    }
    EXPECT_EQ(keys, s.keys);
    EXPECT_EQ(values, s.values);

    // The stamp must match both the in-memory account and the "LastUpdated" entry in the
    // preferences.
    const QString stamp = UploadThread::lastUpdatedText(referenceReading().TimeStamp);
    EXPECT_EQ(*s.lastUpdated, stamp);
    EXPECT_EQ(env.serviceNode(s.node)->GetString(QStringLiteral("LastUpdated"), QString()), stamp);
    // One run sets the busy mark once and must clear it again.
    EXPECT_EQ(env.monitor.marks, 1);
    EXPECT_EQ(env.monitor.busy, 0);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("HttpClient: GET request replied, status 200")))
        << log.lines.join('\n').toStdString();
    // The password must appear in no line, neither as plain text nor percent-encoded.
    EXPECT_TRUE(log.linesWith(kPassword).isEmpty())
        << log.linesWith(kPassword).join('\n').toStdString();
}

TEST_P(HttpUploads, NoReadingSendsNothing)
{
    HttpServer server;
    env.setServer(GetParam().node, server.base());
    ASSERT_TRUE(env.runOnce(*thread));
    // The run's end alone would not show a request still in flight, so the test waits for the
    // shared client to drain.
    testsupport::waitUntil([] { return HttpClient::shared().pendingRequests() == 0; });
    EXPECT_TRUE(server.requests.isEmpty());
    // Without a reading, lastupdated keeps the value of a default-constructed Account.
    EXPECT_EQ(*GetParam().lastUpdated, Account().lastupdated);
    EXPECT_EQ(env.monitor.busy, 0);
}

TEST_P(HttpUploads, AServerSettingThatIsNoHttpAddressSendsNothing)
{
    HttpServer server;
    // Not an HTTP address, so nothing may be pending even right after the run.
    env.setServer(GetParam().node, QStringLiteral("ftp://127.0.0.1:21"));
    env.store(referenceReading());
    ASSERT_TRUE(env.runOnce(*thread));
    EXPECT_EQ(HttpClient::shared().pendingRequests(), 0);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(env.monitor.busy, 0);
}

// A server that refuses, never answers, answers with an error or cannot be found: the run ends
// within its bound, the busy mark clears, and the next run reaches a working server.
TEST_P(HttpUploads, FailuresEndTheRunAndTheNextRunWorks)
{
    const Service &s = GetParam();
    env.store(referenceReading());
    HttpServer silent(HttpServer::Mode::Silent);
    HttpServer failing(HttpServer::Mode::Answer, 500);
    // These are a refused connection, a peer that never answers (the environment sets a 500 ms
    // transfer time-out), a status 500 and a host name that does not resolve.
    const QString failures[] = {
        QStringLiteral("http://127.0.0.1:%1").arg(closedPort()),
        silent.base(),
        failing.base(),
        QStringLiteral("http://%1").arg(testsupport::unresolvableHost()),
    };
    int runs = 0;
    for (const QString &base : failures) {
        env.setServer(s.node, base);
        // 5000 ms bounds how long each failing run may take.
        ASSERT_TRUE(env.runOnce(*thread, 5000)) << base.toStdString();
        EXPECT_EQ(env.monitor.busy, 0) << base.toStdString();
        EXPECT_EQ(HttpClient::shared().pendingRequests(), 0) << base.toStdString();
        ++runs;
    }
    // Each server that accepted a connection got exactly one request, so a run does not retry.
    EXPECT_EQ(silent.requests.size(), 1);
    EXPECT_EQ(failing.requests.size(), 1);

    HttpServer working;
    env.setServer(s.node, working.base());
    ASSERT_TRUE(env.runOnce(*thread));
    EXPECT_EQ(working.requests.size(), 1);
    // Each run sets the busy mark once, whether it fails or not, so four failures and one success
    // give 5.
    EXPECT_EQ(env.monitor.marks, runs + 1);
    EXPECT_EQ(env.monitor.busy, 0);
}

// Each way an upload fails is said once as a warning naming the service as Settings does and the
// cause, however often it repeats, and said again after a success in between; the trace has every
// failure. A server that answered is never said to have given no answer. Neither names the
// server's address or the password.
TEST_P(HttpUploads, EachFailureIsSaidOnceUntilASuccess)
{
    const Service &s = GetParam();
    env.store(referenceReading());
    QTemporaryDir certDir;
    // With trusted false, the certificate is not made a CA for the client, so the handshake is
    // refused. If openssl is missing, the test is skipped.
    const std::optional<QSslConfiguration> tls = loopbackTls(certDir, false);
    if (!tls)
        GTEST_SKIP() << "openssl could not make a certificate";
    HttpServer untrusted(HttpServer::Mode::Answer, 200, tls);
    HttpServer silent(HttpServer::Mode::Silent);
    HttpServer failing(HttpServer::Mode::Answer, 503);
    HttpServer tooLong;
    // One byte over the client's limit.
    tooLong.answerBody = QByteArray(HttpClient::maxReplyBytes + 1, 'x');
    HttpServer endlessLine(HttpServer::Mode::HeaderLineWithoutEnd);
    HttpServer badChunk(HttpServer::Mode::Raw);
    badChunk.answerBody
        = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nZZZ\r\nok\r\n0\r\n\r\n";
    HttpServer cutShort(HttpServer::Mode::Raw);
    // Announces 100 bytes but sends 2 and closes.
    cutShort.answerBody = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nok";
    HttpServer working;
    // The first handshake also loads the TLS libraries and the system's certificates.
    const UploadFailureCase cases[] = {
        {untrusted.base(), "the server's TLS certificate or handshake was refused", 10000},
        {silent.base(), "no complete answer within 0.5 s", 500},
        {failing.base(), "the server answered with status 503"},
        {tooLong.base(), "the server's reply was too long"},
        {endlessLine.base(), "the server's reply was too long"},
        {badChunk.base(), "the server's reply was cut short or malformed"},
        {cutShort.base(), "the server's reply was cut short or malformed"},
        {QStringLiteral("http://127.0.0.1:%1").arg(closedPort()),
         "no answer from the server (refused, unreachable, name not found or connection "
         "dropped)"},
        {QStringLiteral("http://%1").arg(testsupport::unresolvableHost()),
         "no answer from the server (refused, unreachable, name not found or connection "
         "dropped)"},
    };
    LogCapture log;
    expectEachFailureSaidOnce(log, QString::fromLatin1(s.shown), working.base(), cases,
                              [&](const QString &base, int timeOutMs) {
                                  // Each run uses its case's transfer time-out, and the run itself
                                  // is bounded at 15 s.
                                  HttpClient::shared().setTransferTimeoutMs(timeOutMs);
                                  env.setServer(s.node, base);
                                  return env.runOnce(*thread, 15000);
                              });
    // The helper runs the working server twice per case, so 9 cases give 18 requests.
    EXPECT_EQ(working.requests.size(), 2 * std::size(cases));
    const QString port = QString::number(QUrl(working.base()).port());
    // Only trace lines about failures are checked; the port checked is the one of the working
    // server.
    for (const QString &line : log.trace.filter(QStringLiteral("upload failed"))) {
        EXPECT_FALSE(line.contains(QStringLiteral("127.0.0.1"))) << line.toStdString();
        EXPECT_FALSE(line.contains(port)) << line.toStdString();
    }
    EXPECT_TRUE(log.linesWith(kPassword).isEmpty());
}

// Names the instances weather_underground and pwsweather.
INSTANTIATE_TEST_SUITE_P(Services, HttpUploads, ::testing::ValuesIn(services()),
                         [](const ::testing::TestParamInfo<Service> &info) {
                             return std::string(info.param.name);
                         });
