#include "upload_test_support.h"

#include "app.h"
#include "status_text.h"
#include "twitter_thread.h"
#include "twitter_upload.h"
#include "upload_services.h"
#include "upload_thread.h"
#include "weather_texts.h"
#include "wfy_upload_thread.h"
#include "wupws_upload_thread.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSslServer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <optional>

#include <gtest/gtest.h>

using namespace exportWeather;
using namespace uploadtest;

namespace {

const QString kId = QStringLiteral("station1");
// Characters that could end the user information or a query if they went out unencoded.
const QString kPassword = QStringLiteral("p&w:d @x%41/?#");

// A status-update server: keeps each request's method, path, status text and Authorization
// headers, and answers 200, or 401 with a Basic challenge while the request does not carry the
// expected credentials, or never answers.
class StatusServer : public QObject
{
public:
    enum class Mode {
        Accept,
        RequireCredentials,
        AlwaysRefuse,
        Silent,
        // A 401 to a request without credentials and a redirect to `redirect` for one with them.
        RedirectTheCredentials,
        // A redirect to `redirect` for every request.
        RedirectAll,
        // A Digest challenge until the request carries a valid Digest answer for the account.
        RequireDigest,
        // An NTLM challenge for every request.
        RequireNtlm,
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QString status;
        QList<QByteArray> authorization;
        QByteArray body;
    };

    // With a TLS configuration the server speaks https.
    explicit StatusServer(Mode mode, const std::optional<QSslConfiguration> &tls = std::nullopt)
        : m_mode(mode), m_tls(tls.has_value())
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
    quint16 port() const { return m_server->serverPort(); }
    static QByteArray expectedCredentials()
    {
        return "Basic " + (kId + QLatin1Char(':') + kPassword).toUtf8().toBase64();
    }

    QList<Request> requests;
    int redirectStatus = 302;
    QByteArray redirect;
    // Header lines that every reply carries besides its own.
    int extraHeaderLines = 0;

private:
    void write(QTcpSocket *socket, QByteArray reply) const
    {
        QByteArray extra;
        for (int k = 0; k < extraHeaderLines; ++k)
            extra += "X-Extra-" + QByteArray::number(k) + ": 0123456789abcdefghij\r\n";
        socket->write(reply.insert(reply.indexOf("\r\n") + 2, extra));
    }

    void read(QTcpSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        r.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const qsizetype mark = target.indexOf('?');
        r.path = mark < 0 ? target : target.left(mark);
        const QUrlQuery query(QString::fromLatin1(mark < 0 ? QByteArray() : target.mid(mark + 1)));
        r.status = query.queryItemValue(QStringLiteral("status"), QUrl::FullyDecoded);
        int length = 0;
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "authorization")
                r.authorization << value;
            if (name == "content-length")
                length = value.toInt();
        }
        if (buffer.size() < end + 4 + length)
            return;
        r.body = buffer.mid(end + 4, length);
        buffer.clear();
        // Only the status endpoint asks for credentials; other services on the same server
        // (weather uploads) are answered without.
        const bool refuse = r.path == "/statuses/update.xml"
            && (m_mode == Mode::AlwaysRefuse
                || (m_mode == Mode::RequireCredentials
                    && r.authorization != QList<QByteArray>{expectedCredentials()}));
        requests << r;
        if (m_mode == Mode::Silent)
            return;
        if (m_mode == Mode::RedirectAll
            || (m_mode == Mode::RedirectTheCredentials && !r.authorization.isEmpty())) {
            write(socket,
                  "HTTP/1.1 " + QByteArray::number(redirectStatus) + " X\r\nLocation: " + redirect
                      + "\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (m_mode == Mode::RequireDigest || m_mode == Mode::RequireNtlm) {
            const bool valid = m_mode == Mode::RequireDigest && r.authorization.size() == 1
                && validDigest(r.method, r.authorization[0]);
            write(socket,
                  valid ? QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
                        : "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: "
                          + QByteArray(m_mode == Mode::RequireNtlm
                                           ? "NTLM"
                                           : "Digest realm=\"status\", nonce=\"n0nce\", "
                                             "qop=\"auth\", algorithm=MD5")
                          + "\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (m_mode == Mode::RedirectTheCredentials) {
            write(socket,
                  "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                  "realm=\"status\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        write(socket,
              refuse ? QByteArray("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                                  "realm=\"status\"\r\nContent-Length: 0\r\n\r\n")
                     : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    }

    // A Digest answer (RFC 7616, MD5, qop auth) made with the account's password for this server's
    // realm and nonce.
    static bool validDigest(const QByteArray &method, const QByteArray &authorization)
    {
        if (!authorization.startsWith("Digest "))
            return false;
        QHash<QByteArray, QByteArray> field;
        for (const QByteArray &part : authorization.mid(7).split(',')) {
            const qsizetype equals = part.indexOf('=');
            QByteArray value = part.mid(equals + 1).trimmed();
            if (value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            field.insert(part.left(equals).trimmed(), value);
        }
        const auto md5 = [](const QByteArray &text) {
            return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
        };
        const QByteArray ha1 = md5(kId.toUtf8() + ":status:" + kPassword.toUtf8());
        const QByteArray ha2 = md5(method + ':' + field.value("uri"));
        return field.value("username") == kId.toUtf8() && field.value("nonce") == "n0nce"
            && field.value("response")
            == md5(ha1 + ":n0nce:" + field.value("nc") + ':' + field.value("cnonce") + ':'
                   + field.value("qop") + ':' + ha2);
    }

    QTcpServer *m_server = nullptr;
    Mode m_mode;
    bool m_tls = false;
};

WeatherItem reading(float temperature = 72.6f, int rule = 183)
{
    WeatherItem w;
    w.TimeStamp = Date::fromQDateTime(QDateTime(QDate(2008, 6, 1), QTime(8, 5, 9), Qt::LocalTime));
    w.Temp_Outside = temperature;
    w.Wind_Direction = 30;
    w.Wind_Speed = 5;
    w.Humidity_Outside = 45;
    w.Rain_Day = 12;
    w.BarometricPressure = 29.92f;
    w.BarometricTrend = 0;
    w.Forecast_Rule = rule;
    return w;
}

const QString kConditions = QStringLiteral(
    "73ºF, Wind NNE 5mph, Humidity 45%, Rain Today 0.12in, Pressure 29.92in Hg Steady");

class StatusPosts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App &a = app();
        a.units.temp = QStringLiteral("ºF");
        a.units.rain = QStringLiteral("in");
        a.units.speed = QStringLiteral("mph");
        a.units.pressure = QStringLiteral("in Hg");
        exportWeather::account(u"Twitter").ID = kId;
        exportWeather::account(u"Twitter").password = kPassword;
    }
    void useServer(const StatusServer &server)
    {
        env.setServer(QStringLiteral("Twitter"), server.base());
    }
    void setType(int type)
    {
        app().settings.twitterStatusType = type;
        config.Twitter_StatusType_ToUse = type;
    }
    QString lastUpdatedPref()
    {
        return env.serviceNode(QStringLiteral("Twitter"))
            ->GetString(QStringLiteral("LastUpdated"), QStringLiteral("Never"));
    }
    static QStringList statuses(const StatusServer &server)
    {
        QStringList texts;
        for (const StatusServer::Request &r : server.requests)
            texts << r.status;
        return texts;
    }

    UploadEnvironment env;
    NoPause<TwitterThread> thread;
};

} // namespace

// The worked example goes out tagged, in the query of a POST without a body; the first request
// carries no credentials, the server's challenge brings them exactly once; "LastUpdated" follows
// the post, and no log line holds the password.
TEST_F(StatusPosts, PostAnswersTheChallengeOnce)
{
    LogCapture log;
    StatusServer server(StatusServer::Mode::RequireCredentials);
    useServer(server);
    env.store(reading());

    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_EQ(server.requests.size(), 2);
    for (const StatusServer::Request &r : server.requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/statuses/update.xml");
        EXPECT_EQ(r.status, kConditions + QStringLiteral(" @Pelorant"));
        EXPECT_TRUE(r.body.isEmpty());
    }
    EXPECT_TRUE(server.requests[0].authorization.isEmpty());
    EXPECT_EQ(server.requests[1].authorization,
              QList<QByteArray>{StatusServer::expectedCredentials()});

    const QString stamp = UploadThread::lastUpdatedText(reading().TimeStamp);
    EXPECT_EQ(config.Twitter_last_condition, kConditions);
    EXPECT_EQ(exportWeather::account(u"Twitter").lastupdated, stamp);
    EXPECT_EQ(lastUpdatedPref(), stamp);
    EXPECT_EQ(log.count(QStringLiteral("twitter thread run")), 1);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("HttpClient: POST request replied, status 200")))
        << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.linesWith(kPassword).isEmpty())
        << log.linesWith(kPassword).join('\n').toStdString();
    EXPECT_EQ(env.monitor.marks, 1);
    EXPECT_EQ(env.monitor.busy, 0);
}

// A server that keeps refusing gets the credentials once and the request ends there.
TEST_F(StatusPosts, RefusedCredentialsAreOfferedOnce)
{
    StatusServer server(StatusServer::Mode::AlwaysRefuse);
    useServer(server);
    env.store(reading());

    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests[0].authorization.isEmpty());
    EXPECT_EQ(server.requests[1].authorization.size(), 1);
    EXPECT_EQ(HttpClient::shared().pendingRequests(), 0);
    EXPECT_EQ(env.monitor.busy, 0);
}

// An unchanged text is not posted again and leaves "LastUpdated" alone; a changed one is posted.
TEST_F(StatusPosts, RepeatedTextIsNotPostedAgain)
{
    StatusServer server(StatusServer::Mode::Accept);
    useServer(server);
    env.store(reading());
    ASSERT_TRUE(env.runOnce(thread));
    const QString firstStamp = exportWeather::account(u"Twitter").lastupdated;

    WeatherItem later = reading();
    later.TimeStamp.setTotalSeconds(later.TimeStamp.TotalSeconds() + 3600);
    env.store(later);
    ASSERT_TRUE(env.runOnce(thread));
    EXPECT_EQ(statuses(server).size(), 1);
    EXPECT_EQ(exportWeather::account(u"Twitter").lastupdated, firstStamp);
    EXPECT_EQ(lastUpdatedPref(), firstStamp);

    later.Temp_Outside = 60.2f;
    env.store(later);
    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_EQ(statuses(server).size(), 2);
    EXPECT_TRUE(statuses(server)[1].startsWith(QStringLiteral("60ºF, Wind")));
    EXPECT_EQ(exportWeather::account(u"Twitter").lastupdated,
              UploadThread::lastUpdatedText(later.TimeStamp));
}

// Alternate takes the current conditions and the forecast in turn, also when a turn's text is
// unchanged; Both posts the two in one run, the forecast after the conditions.
TEST_F(StatusPosts, StatusTypesAcrossRuns)
{
    StatusServer server(StatusServer::Mode::Accept);
    useServer(server);
    const QString forecast183 = statusToPost(weatherMod::ForecastToString(183));
    const QString forecast10 = statusToPost(weatherMod::ForecastToString(10));

    setType(StatusAlternate);
    env.store(reading(72.6f, 183));
    ASSERT_TRUE(env.runOnce(thread));
    EXPECT_EQ(config.Twitter_StatusType_ToUse, int(StatusForecast));
    ASSERT_TRUE(env.runOnce(thread));
    EXPECT_EQ(config.Twitter_StatusType_ToUse, int(StatusConditions));
    // The conditions' turn finds them unchanged: nothing posted, the turn still passes.
    ASSERT_TRUE(env.runOnce(thread));
    EXPECT_EQ(config.Twitter_StatusType_ToUse, int(StatusForecast));
    EXPECT_EQ(statuses(server),
              (QStringList{kConditions + QStringLiteral(" @Pelorant"), forecast183}));

    setType(StatusBoth);
    env.store(reading(50.2f, 10));
    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_EQ(statuses(server).size(), 4);
    EXPECT_TRUE(statuses(server)[2].startsWith(QStringLiteral("50ºF, Wind")));
    EXPECT_EQ(statuses(server)[3], forecast10);
    EXPECT_EQ(config.Twitter_StatusType_ToUse, int(StatusBoth));
}

// A forecast rule the console does not have gives no sentence, and the tag alone is never posted,
// also after a forecast was posted before.
TEST_F(StatusPosts, EmptyForecastIsNeverPosted)
{
    StatusServer server(StatusServer::Mode::Accept);
    useServer(server);
    setType(StatusForecast);
    env.store(reading(72.6f, 5));
    ASSERT_TRUE(env.runOnce(thread));
    env.store(reading(72.6f, 250));
    ASSERT_TRUE(env.runOnce(thread));
    EXPECT_EQ(statuses(server), QStringList{statusToPost(weatherMod::ForecastToString(5))});
    EXPECT_EQ(config.Twitter_last_forecast, weatherMod::ForecastToString(5));
}

TEST_F(StatusPosts, NoReadingPostsNothingAndKeepsTheType)
{
    StatusServer server(StatusServer::Mode::Accept);
    useServer(server);
    setType(StatusAlternate);
    ASSERT_TRUE(env.runOnce(thread));
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(config.Twitter_StatusType_ToUse, int(StatusAlternate));
    EXPECT_EQ(lastUpdatedPref(), QStringLiteral("Never"));
    EXPECT_EQ(env.monitor.marks, 1);
    EXPECT_EQ(env.monitor.busy, 0);
}

// A server that refuses the connection, never answers or cannot be found, or a Server setting
// that is no http address: the run ends within its bound and the busy mark clears.
TEST_F(StatusPosts, FailuresEndTheRun)
{
    StatusServer silent(StatusServer::Mode::Silent);
    const QString bases[] = {
        QStringLiteral("http://127.0.0.1:%1").arg(closedPort()),
        silent.base(),
        QStringLiteral("http://%1").arg(testsupport::unresolvableHost()),
        QStringLiteral("ftp://127.0.0.1:21"),
    };
    int runs = 0;
    for (const QString &base : bases) {
        config.Twitter_last_condition.clear();
        env.setServer(QStringLiteral("Twitter"), base);
        env.store(reading());
        ASSERT_TRUE(env.runOnce(thread, 5000)) << base.toStdString();
        EXPECT_EQ(env.monitor.busy, 0) << base.toStdString();
        EXPECT_EQ(HttpClient::shared().pendingRequests(), 0) << base.toStdString();
        ++runs;
    }
    EXPECT_EQ(silent.requests.size(), 1);
    EXPECT_EQ(env.monitor.marks, runs);
}

// Two posts of one run to a server that asks for credentials: each status is accepted, and no
// request carries them more than once or is repeated more than once.
TEST_F(StatusPosts, EveryPostOffersCredentialsAtMostOnce)
{
    StatusServer server(StatusServer::Mode::RequireCredentials);
    useServer(server);
    setType(StatusBoth);
    env.store(reading());
    ASSERT_TRUE(env.runOnce(thread));

    const QStringList sent{kConditions + QStringLiteral(" @Pelorant"),
                           statusToPost(weatherMod::ForecastToString(183))};
    for (const QString &status : sent) {
        int requests = 0;
        int accepted = 0;
        for (const StatusServer::Request &r : server.requests) {
            if (r.status != status)
                continue;
            ++requests;
            EXPECT_LE(r.authorization.size(), 1);
            accepted += r.authorization == QList<QByteArray>{StatusServer::expectedCredentials()};
        }
        EXPECT_LE(requests, 2) << status.toStdString();
        EXPECT_EQ(accepted, 1) << status.toStdString();
    }
    EXPECT_EQ(config.Twitter_last_forecast, weatherMod::ForecastToString(183));
}

namespace {

// A desktop keyring that holds no password at all.
class EmptyKeyring : public ServiceSecrets::Keyring
{
public:
    Answer read(const QString &, const QString &, QString &) override { return Answer::NotFound; }
    Answer write(const QString &, const QString &, const QString &) override
    {
        return Answer::Done;
    }
    Answer remove(const QString &, const QString &) override { return Answer::Done; }
};

} // namespace

// With no password in the keyring for the account, the run posts nothing and records nothing.
// Weather uploads and status posts on one server: no weather upload ever carries the status
// account's credentials, and every status post sends them only in answer to its own 401.
TEST_F(StatusPosts, CredentialsStayWithTheStatusPosts)
{
    StatusServer server(StatusServer::Mode::RequireCredentials);
    useServer(server);
    env.setServer(QStringLiteral("WeatherUnderground"), server.base());
    env.setServer(QStringLiteral("WeatherForYou"), server.base());
    exportWeather::account(u"WeatherUnderground").ID = exportWeather::account(u"WeatherForYou").ID
        = QStringLiteral("KXYZ1");
    exportWeather::account(u"WeatherUnderground").password
        = exportWeather::account(u"WeatherForYou").password = QStringLiteral("upload-secret");
    NoPause<WUPWSUploadThread> wu;
    NoPause<WFYUploadThread> pws;

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        env.store(reading(60.0f + 5.0f * static_cast<float>(round)));
        ASSERT_TRUE(env.runOnce(wu));
        ASSERT_TRUE(env.runOnce(thread));
        ASSERT_TRUE(env.runOnce(pws));
        ASSERT_TRUE(env.runOnce(wu));
    }

    int uploads = 0;
    QList<QList<QByteArray>> statusAuthorization;
    for (const StatusServer::Request &r : server.requests) {
        if (r.path == "/statuses/update.xml") {
            statusAuthorization << r.authorization;
            continue;
        }
        ++uploads;
        EXPECT_TRUE(r.authorization.isEmpty()) << r.path.toStdString();
    }
    EXPECT_EQ(uploads, 12);
    ASSERT_EQ(statusAuthorization.size(), 8);
    for (qsizetype k = 0; k < statusAuthorization.size(); k += 2) {
        EXPECT_TRUE(statusAuthorization[k].isEmpty()) << k;
        EXPECT_EQ(statusAuthorization[k + 1],
                  QList<QByteArray>{StatusServer::expectedCredentials()})
            << k;
    }
}

TEST_F(StatusPosts, NoPasswordInTheKeyringPostsNothing)
{
    StatusServer server(StatusServer::Mode::Accept);
    useServer(server);
    ServiceSecrets &secrets = ServiceSecrets::instance();
    secrets.setKeyring(std::make_unique<EmptyKeyring>());
    secrets.loadPasswords();
    env.store(reading());

    ASSERT_TRUE(env.runOnce(thread));
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"Twitter")),
              ServiceSecrets::State::Missing);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(config.Twitter_last_condition.isEmpty());
    EXPECT_EQ(lastUpdatedPref(), QStringLiteral("Never"));
    EXPECT_EQ(env.monitor.busy, 0);
}

// The status account's password goes to the configured server and nowhere else: a redirect to
// another port or host name (loopback under another name), after the credentials or before the
// challenge, is not followed, and the other server, though it asks for credentials, sees none.
TEST_F(StatusPosts, RedirectsElsewhereGetNoCredentials)
{
    struct Case
    {
        const char *name;
        StatusServer::Mode mode;
        int status;
        const char *host;
    };
    const Case cases[] = {
        {"after the credentials, another port", StatusServer::Mode::RedirectTheCredentials, 301,
         "127.0.0.1"},
        {"after the credentials, another port", StatusServer::Mode::RedirectTheCredentials, 302,
         "127.0.0.1"},
        {"after the credentials, another port", StatusServer::Mode::RedirectTheCredentials, 307,
         "127.0.0.1"},
        {"after the credentials, another host name", StatusServer::Mode::RedirectTheCredentials,
         302, "localhost"},
        {"before the challenge, another port", StatusServer::Mode::RedirectAll, 307, "127.0.0.1"},
        {"before the challenge, another host name", StatusServer::Mode::RedirectAll, 302,
         "localhost"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.status));
        StatusServer server(c.mode);
        StatusServer other(StatusServer::Mode::AlwaysRefuse);
        server.redirectStatus = c.status;
        server.redirect = QByteArray("http://") + c.host + ':' + QByteArray::number(other.port())
            + "/statuses/update.xml";
        useServer(server);
        config.Twitter_last_condition.clear();
        env.store(reading());

        ASSERT_TRUE(env.runOnce(thread));
        EXPECT_TRUE(other.requests.isEmpty());
        for (const StatusServer::Request &r : other.requests)
            EXPECT_TRUE(r.authorization.isEmpty());
        const qsizetype expected = c.mode == StatusServer::Mode::RedirectAll ? 1 : 2;
        ASSERT_EQ(server.requests.size(), expected);
        EXPECT_TRUE(server.requests[0].authorization.isEmpty());
        EXPECT_EQ(HttpClient::shared().pendingRequests(), 0);
    }
}

// An https server that answers the credentials with a redirect to http on loopback: the
// credentials went out over TLS once, and the plain server never sees them or anything else.
TEST_F(StatusPosts, NoRedirectFromHttpsToHttp)
{
    QTemporaryDir dir;
    const std::optional<QSslConfiguration> tls = loopbackTls(dir);
    if (!tls)
        GTEST_SKIP() << "openssl could not make a certificate";
    for (const StatusServer::Mode mode :
         {StatusServer::Mode::RedirectTheCredentials, StatusServer::Mode::RedirectAll}) {
        StatusServer server(mode, tls);
        StatusServer plain(StatusServer::Mode::AlwaysRefuse);
        server.redirect
            = "http://127.0.0.1:" + QByteArray::number(server.port()) + "/statuses/update.xml";
        useServer(server);
        config.Twitter_last_condition.clear();
        env.store(reading());

        ASSERT_TRUE(env.runOnce(thread));
        ASSERT_EQ(server.requests.size(),
                  mode == StatusServer::Mode::RedirectAll ? qsizetype(1) : qsizetype(2));
        EXPECT_TRUE(server.requests[0].authorization.isEmpty());
        EXPECT_TRUE(plain.requests.isEmpty());
    }
}

// The credentials go in the scheme the server asked for: a Digest challenge gets a Digest answer
// that checks out against the password, and neither the password nor a Basic header is ever on
// the wire; a challenge in any other scheme gets no credentials at all.
TEST_F(StatusPosts, TheChallengeIsAnsweredInItsOwnScheme)
{
    LogCapture log;
    StatusServer digest(StatusServer::Mode::RequireDigest);
    useServer(digest);
    env.store(reading());
    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_GE(digest.requests.size(), 2);
    EXPECT_TRUE(digest.requests[0].authorization.isEmpty());
    int answered = 0;
    for (const StatusServer::Request &r : digest.requests) {
        EXPECT_LE(r.authorization.size(), 1);
        for (const QByteArray &header : r.authorization) {
            EXPECT_TRUE(header.startsWith("Digest ")) << header.toStdString();
            EXPECT_FALSE(header.contains(kPassword.toUtf8()));
            ++answered;
        }
    }
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("HttpClient: POST request replied, status 200")))
        << log.lines.join('\n').toStdString();
    EXPECT_EQ(config.Twitter_last_condition, kConditions);

    StatusServer ntlm(StatusServer::Mode::RequireNtlm);
    useServer(ntlm);
    config.Twitter_last_condition.clear();
    env.store(reading());
    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_EQ(ntlm.requests.size(), 1);
    EXPECT_TRUE(ntlm.requests[0].authorization.isEmpty());
    EXPECT_EQ(log.count(failureWarning(QStringLiteral("Twitter"),
                                       QStringLiteral("the server answered with status 401"))),
              1);
    EXPECT_EQ(HttpClient::shared().pendingRequests(), 0);
}

// The header caps hold for each reply: a Digest exchange whose every reply carries 50 header lines
// besides its own (the challenge and the answer together more than one reply may hold) is a
// success, and no failure is said.
TEST_F(StatusPosts, ADigestExchangeWithManyHeaderLinesSucceeds)
{
    static_assert(2 * 50 >= HttpClient::maxHeaderLines);
    LogCapture log;
    StatusServer digest(StatusServer::Mode::RequireDigest);
    digest.extraHeaderLines = 50;
    useServer(digest);
    env.store(reading());
    ASSERT_TRUE(env.runOnce(thread));
    ASSERT_GE(digest.requests.size(), 2);
    EXPECT_EQ(digest.requests.last().authorization.size(), 1);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("HttpClient: POST request replied, status 200")))
        << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.trace.filter(QStringLiteral("upload failed")).isEmpty())
        << log.trace.join('\n').toStdString();
}

TEST(StatusChallenges, SchemeIsTakenFromEveryChallenge)
{
    using Scheme = TwitterUpload::AuthScheme;
    const struct
    {
        QByteArrayList challenges;
        Scheme expected;
    } cases[] = {
        {{"Basic realm=\"a\""}, Scheme::Basic},
        {{"digest realm=\"a\", nonce=\"b\""}, Scheme::Digest},
        {{"Basic realm=\"a\"", "Digest realm=\"a\", nonce=\"b\""}, Scheme::Digest},
        {{"Basic realm=\"a\", Digest realm=\"a\", nonce=\"b\""}, Scheme::Digest},
        {{"NTLM"}, Scheme::Other},
        {{"Negotiate", "NTLM"}, Scheme::Other},
        {{"Bearer realm=\"basic\""}, Scheme::Other},
        {{}, Scheme::Other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TwitterUpload::challengedScheme(c.challenges), c.expected)
            << c.challenges.join(" | ").toStdString();
}
