/*
 * Checks that an upload run writes its "LastUpdated" text only when it actually sends. Each case
 * gets a fresh UploadEnvironment holding the same reading. The account field and the service's
 * preference node are both set to kEarlier before the thread runs once. The first test breaks each
 * configuration one way and expects both places unchanged, with neither loopback server receiving
 * anything. The second test sets each service up to send and expects both places to hold
 * lastUpdatedText of the reading's timestamp.
 */
#include "upload_test_support.h"

#include "cwop_upload_thread.h"
#include "upload_services.h"
#include "upload_thread.h"
#include "wfy_upload_thread.h"
#include "wupws_upload_thread.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace exportWeather;
using namespace uploadtest;

namespace {

// A reading at a fixed UTC-4 offset, with only the fields these uploads read set beyond the time
// stamp.
WeatherItem reading()
{
    WeatherItem w;
    w.TimeStamp
        = Date::fromQDateTime(QDateTime(QDate(2008, 6, 1), QTime(8, 5, 9), QTimeZone(-4 * 3600)));
    w.Temp_Outside = 72.5f;
    w.BarometricPressure = 29.875f;
    w.StationType = QStringLiteral("DVP");
    return w;
}

// A keyring that holds nothing, so every service that needs a password has none.
class EmptyKeyring : public ServiceSecrets::Keyring
{
public:
    // Every lookup answers NotFound, so loadPasswords leaves each service without a password;
    // write and remove report Done but keep nothing.
    Answer read(const QString &, const QString &, QString &) override { return Answer::NotFound; }
    Answer write(const QString &, const QString &, const QString &) override
    {
        return Answer::Done;
    }
    Answer remove(const QString &, const QString &) override { return Answer::Done; }
};

// A January time, earlier than the reading's June one, so an unchanged value shows that the run
// wrote nothing.
const QString kEarlier = QStringLiteral("07:00:00 1 Jan 2008");

// One broken configuration. lastUpdated points at the account field the run would overwrite, and
// makeThread builds a new thread for each row.
struct Row
{
    const char *name;
    const char *node;
    std::function<std::unique_ptr<UploadThread>()> makeThread;
    QString *lastUpdated;
    // Makes the configuration one that can never send.
    std::function<void(UploadEnvironment &)> breakIt;
};

// Each service set up to send to a loopback server that counts what arrives, then broken in one
// way.
std::vector<Row> neverSending(const QString &httpBase, const QString &tcpAddress)
{
    const auto cwop = [] { return std::make_unique<NoPause<CWOPUploadThread>>(); };
    const auto wu = [] { return std::make_unique<NoPause<WUPWSUploadThread>>(); };
    const auto wfy = [] { return std::make_unique<NoPause<WFYUploadThread>>(); };
    const auto server = [](const char *node, const QString &address) {
        return [node, address](UploadEnvironment &env) {
            env.setServer(QString::fromLatin1(node), address);
        };
    };
    // Keeps the working HTTP base but installs EmptyKeyring and reloads, so the only thing wrong
    // is the missing password.
    const auto noPassword = [](const char *node, const QString &base) {
        return [node, base](UploadEnvironment &env) {
            env.setServer(QString::fromLatin1(node), base);
            ServiceSecrets &secrets = ServiceSecrets::instance();
            secrets.setKeyring(std::make_unique<EmptyKeyring>());
            secrets.loadPasswords();
        };
    };
    return {
        {"CWOP ID too long", "CWOP", cwop, &exportWeather::account(u"CWOP").lastupdated,
         [tcpAddress](UploadEnvironment &env) {
             env.setServer(QStringLiteral("CWOP"), tcpAddress);
             // Ten characters; the CWOP tests show this ID sends nothing.
             exportWeather::account(u"CWOP").ID = QStringLiteral("EX12345678");
         }},
        {"CWOP ID forging a line", "CWOP", cwop, &exportWeather::account(u"CWOP").lastupdated,
         [tcpAddress](UploadEnvironment &env) {
             env.setServer(QStringLiteral("CWOP"), tcpAddress);
             // The CR LF would end the login line and start another inside the packet.
             exportWeather::account(u"CWOP").ID = QStringLiteral("EX1\r\nEVIL");
         }},
        {"CWOP position beyond the pole", "CWOP", cwop,
         &exportWeather::account(u"CWOP").lastupdated,
         [tcpAddress](UploadEnvironment &env) {
             env.setServer(QStringLiteral("CWOP"), tcpAddress);
             // Ninety-one degrees north, past the pole.
             app().location.latitude = QStringLiteral("9130.00N");
         }},
        {"CWOP without a position", "CWOP", cwop, &exportWeather::account(u"CWOP").lastupdated,
         [tcpAddress](UploadEnvironment &env) {
             env.setServer(QStringLiteral("CWOP"), tcpAddress);
             app().location.longitude.clear();
         }},
        {"CWOP Server no host and port", "CWOP", cwop, &exportWeather::account(u"CWOP").lastupdated,
         server("CWOP", QStringLiteral("127.0.0.1:port"))},
        {"Weather Underground Server not http", "WeatherUnderground", wu,
         &exportWeather::account(u"WeatherUnderground").lastupdated,
         server("WeatherUnderground", QStringLiteral("ftp://127.0.0.1"))},
        {"PWSweather Server not http", "WeatherForYou", wfy,
         &exportWeather::account(u"WeatherForYou").lastupdated,
         server("WeatherForYou", QStringLiteral("file:///tmp/x"))},
        {"Weather Underground without a password", "WeatherUnderground", wu,
         &exportWeather::account(u"WeatherUnderground").lastupdated,
         noPassword("WeatherUnderground", httpBase)},
        {"PWSweather without a password", "WeatherForYou", wfy,
         &exportWeather::account(u"WeatherForYou").lastupdated,
         noPassword("WeatherForYou", httpBase)},
    };
}

} // namespace

// A run whose configuration can never send leaves "LastUpdated" as it was, in the module and in
// the preferences tree; the loopback servers see nothing.
TEST(LastUpdated, ConfigurationsThatCanNeverSendKeepTheLastTime)
{
    HttpServer http;
    TcpServer tcp;
    for (const Row &row : neverSending(http.base(), tcp.address())) {
        SCOPED_TRACE(row.name);
        UploadEnvironment env;
        env.store(reading());
        // The IDs are reset for every row because breakIt in an earlier row may have changed the
        // CWOP ID.
        exportWeather::account(u"CWOP").ID = QStringLiteral("EX1234");
        exportWeather::account(u"WeatherUnderground").ID = QStringLiteral("KXX1");
        exportWeather::account(u"WeatherForYou").ID = QStringLiteral("PWS1");
        *row.lastUpdated = kEarlier;
        // Both copies start at kEarlier because a run could write either the module field or the
        // preference.
        env.serviceNode(QString::fromLatin1(row.node))
            ->SetString(QStringLiteral("LastUpdated"), kEarlier);
        // Runs after the shared setup so that its change overrides it.
        row.breakIt(env);
        std::unique_ptr<UploadThread> thread = row.makeThread();
        ASSERT_TRUE(env.runOnce(*thread));
        EXPECT_EQ(*row.lastUpdated, kEarlier);
        EXPECT_EQ(env.serviceNode(QString::fromLatin1(row.node))
                      ->GetString(QStringLiteral("LastUpdated"), QString()),
                  kEarlier);
        EXPECT_EQ(env.monitor.busy, 0);
    }
    // Lets any connection or request that was queued reach the servers before their records are
    // checked for emptiness.
    QCoreApplication::processEvents();
    EXPECT_TRUE(http.requests.isEmpty());
    EXPECT_TRUE(tcp.received.isEmpty());
}

// The same services, set up to send, record the reading's time just before they do.
TEST(LastUpdated, ARunThatSendsRecordsTheReadingsTime)
{
    HttpServer http;
    TcpServer tcp;
    const QString sent = UploadThread::lastUpdatedText(reading().TimeStamp);
    const struct
    {
        const char *node;
        std::function<std::unique_ptr<UploadThread>()> makeThread;
        QString *lastUpdated;
        QString server;
    } rows[] = {
        {"CWOP", [] { return std::make_unique<NoPause<CWOPUploadThread>>(); },
         &exportWeather::account(u"CWOP").lastupdated, tcp.address()},
        {"WeatherUnderground", [] { return std::make_unique<NoPause<WUPWSUploadThread>>(); },
         &exportWeather::account(u"WeatherUnderground").lastupdated, http.base()},
        {"WeatherForYou", [] { return std::make_unique<NoPause<WFYUploadThread>>(); },
         &exportWeather::account(u"WeatherForYou").lastupdated, http.base()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.node);
        UploadEnvironment env;
        env.store(reading());
        exportWeather::account(u"CWOP").ID = QStringLiteral("EX1234");
        exportWeather::account(u"WeatherUnderground").ID = QStringLiteral("KXX1");
        exportWeather::account(u"WeatherForYou").ID = QStringLiteral("PWS1");
        // Passwords go straight into the accounts, so the HTTP services can send without
        // consulting the keyring.
        exportWeather::account(u"WeatherUnderground").password
            = exportWeather::account(u"WeatherForYou").password = QStringLiteral("station pw");
        *row.lastUpdated = kEarlier;
        env.setServer(QString::fromLatin1(row.node), row.server);
        std::unique_ptr<UploadThread> thread = row.makeThread();
        ASSERT_TRUE(env.runOnce(*thread));
        EXPECT_EQ(*row.lastUpdated, sent);
        EXPECT_EQ(env.serviceNode(QString::fromLatin1(row.node))
                      ->GetString(QStringLiteral("LastUpdated"), QString()),
                  sent);
    }
    // Waits up to 10 s for the two HTTP requests (Weather Underground and WeatherForYou) and the
    // CWOP bytes; the time checks above run before the servers need to have seen anything.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return http.requests.size() == 2 && !tcp.received.isEmpty(); }, 10000));
}
