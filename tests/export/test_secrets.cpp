#include "upload_test_support.h"

#include "service_secrets.h"
#include "upload_services.h"
#include "wupws_upload_thread.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

using namespace exportWeather;
using namespace uploadtest;
using Keyring = ServiceSecrets::Keyring;

namespace {

// A session bus of the test's own on which nothing can be started, so no Secret Service answers.
// It must exist before the first D-Bus use of the process.
class PrivateSessionBus : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_config.open();
        m_config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                       "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        m_config.flush();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--config-file=") + m_config.fileName()});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        ASSERT_TRUE(m_daemon.waitForReadyRead(5000));
        const QByteArray address = m_daemon.readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    void TearDown() override
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

private:
    QTemporaryFile m_config;
    QProcess m_daemon;
};

const auto *const privateBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// A keyring in the test's hands: it answers from a map, and each answer waits until the test
// lets it go, as the real one answers only after a round trip on the bus.
class FakeKeyring : public ServiceSecrets::Keyring
{
public:
    struct Shared
    {
        std::map<std::pair<QString, QString>, QString> entries;
        bool refuse = false;
        bool hold = false;
        int calls = 0;
        // A locked keyring answers its unlock prompt with `promptAnswer` (Done unlocks it);
        // `absent` is no Secret Service at all.
        bool locked = false;
        bool absent = false;
        Answer promptAnswer = Answer::Locked;
        int prompts = 0;
        // Every use of the keyring, opening included.
        int opens = 0;
    };
    explicit FakeKeyring(Shared &shared) : m_shared(shared) { }

    Answer open(bool prompt) override
    {
        ++m_shared.opens;
        if (m_shared.absent)
            return Answer::NoService;
        if (!m_shared.locked)
            return Answer::Done;
        if (!prompt)
            return Answer::Locked;
        ++m_shared.prompts;
        m_shared.locked = m_shared.promptAnswer != Answer::Done;
        return m_shared.promptAnswer;
    }

    Answer read(const QString &service, const QString &key, QString &secret) override
    {
        if (const auto answer = begin())
            return *answer;
        const auto it = m_shared.entries.find({service, key});
        if (it == m_shared.entries.end())
            return Answer::NotFound;
        secret = it->second;
        return Answer::Done;
    }
    Answer write(const QString &service, const QString &key, const QString &secret) override
    {
        if (const auto answer = begin())
            return *answer;
        m_shared.entries[{service, key}] = secret;
        return Answer::Done;
    }
    Answer remove(const QString &service, const QString &key) override
    {
        if (const auto answer = begin())
            return *answer;
        m_shared.entries.erase({service, key});
        return Answer::Done;
    }

private:
    std::optional<Answer> begin()
    {
        ++m_shared.calls;
        do
            yieldNow();
        while (m_shared.hold);
        if (m_shared.refuse)
            return Answer::Refused;
        return std::nullopt;
    }

    Shared &m_shared;
};

const QString kWuService = QStringLiteral("com.Pelorant.cirrulon/WeatherUnderground");
const QString kFallbackLine = QStringLiteral(
    "Secrets: no Secret Service answered; service passwords stay in the preferences file");
const QString kMissingLine
    = QStringLiteral("Secrets: the keyring holds no password for the "
                     "Weather Underground station; its uploads send nothing");
const QString kNoServiceNoPasswordLine
    = QStringLiteral("Secrets: no Secret Service answered and the preferences file holds no "
                     "Weather Underground password; its uploads send nothing until a keyring "
                     "answers");
const QString kUnansweredLine
    = QStringLiteral("Secrets: the keyring is locked and its unlock prompt was not answered; "
                     "uploads send nothing until it is unlocked");
const QString kUnlockRefusedLine
    = QStringLiteral("Secrets: the keyring is locked and its unlock was refused; uploads send "
                     "nothing until it is unlocked");
const QString kLockedKeepsLine
    = QStringLiteral("Secrets: the keyring is locked; the Weather Underground password stays in "
                     "the preferences file until a start finds it unlocked");

class Secrets : public ::testing::Test
{
protected:
    // The settings as start-up loads them: the IDs, and the passwords the file still holds.
    void loadSettings(const QString &wuPassword, const QString &pwsPassword)
    {
        exportWeather::account(u"WeatherUnderground").ID = QStringLiteral("KXX1");
        exportWeather::account(u"WeatherForYou").ID = QStringLiteral("PWS1");
        exportWeather::account(u"Twitter").ID = QStringLiteral("tw");
        exportWeather::account(u"WeatherUnderground").password = wuPassword;
        exportWeather::account(u"WeatherForYou").password = pwsPassword;
        env.serviceNode(QStringLiteral("WeatherUnderground"))
            ->SetString(QStringLiteral("Password"), wuPassword);
        env.serviceNode(QStringLiteral("WeatherForYou"))
            ->SetString(QStringLiteral("Password"), pwsPassword);
    }
    QString filePassword(const char *node)
    {
        return env.serviceNode(QString::fromLatin1(node))
            ->GetString(QStringLiteral("Password"), QString());
    }
    void useFakeKeyring() { secrets.setKeyring(std::make_unique<FakeKeyring>(keyring)); }
    bool waitIdle()
    {
        return testsupport::waitUntil([this] { return secrets.idle(); });
    }
    // A start whose file holds no passwords, with a reading waiting for Weather Underground at the
    // server; true once the keyring reads have settled.
    bool startWithoutFilePasswords(const HttpServer &server)
    {
        loadSettings(QString(), QString());
        env.setServer(QStringLiteral("WeatherUnderground"), server.base());
        env.store(WeatherItem{});
        secrets.loadPasswords();
        return waitIdle();
    }

    UploadEnvironment env;
    LogCapture log;
    ServiceSecrets &secrets = ServiceSecrets::instance();
    FakeKeyring::Shared keyring;
};

} // namespace

// Without a Secret Service the passwords stay where they are, in the owner-only preferences file,
// and the log says so once; start-up does not wait for the keyring.
TEST_F(Secrets, WithoutSecretServiceThePasswordsStayInTheFile)
{
    const QString wuPassword = QStringLiteral("legacy pw&1");
    loadSettings(wuPassword, QStringLiteral("pws secret"));
    secrets.loadPasswords();
    // The file's password is known at once; the keyring is asked later, in the fiber.
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
              ServiceSecrets::State::Ready);
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherForYou")),
              ServiceSecrets::State::Ready);
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"Twitter")),
              ServiceSecrets::State::Loading);
    ASSERT_TRUE(waitIdle());

    EXPECT_TRUE(secrets.usesFileFallback());
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
              ServiceSecrets::State::Ready);
    // The file holds no status posts password, and no keyring told one.
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"Twitter")),
              ServiceSecrets::State::Unknown);
    EXPECT_EQ(exportWeather::account(u"WeatherUnderground").password, wuPassword);
    EXPECT_EQ(filePassword("WeatherUnderground"), wuPassword);
    EXPECT_EQ(log.count(kFallbackLine), 1);

    // A password typed later also goes to the file, and the log does not repeat itself.
    exportWeather::account(u"WeatherForYou").password = QStringLiteral("new pws secret");
    secrets.storePassword(exportWeather::serviceIndex(u"WeatherForYou"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(filePassword("WeatherForYou"), QStringLiteral("new pws secret"));
    EXPECT_EQ(log.count(kFallbackLine), 1);

    env.prefs->Save();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(env.prefs->savePath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const QString &password : {wuPassword, QStringLiteral("new pws secret")})
        EXPECT_TRUE(log.linesWith(password).isEmpty()) << password.toStdString();
}

// Without a Secret Service and with the file's keys empty (an earlier run moved the passwords
// into a keyring that is not there now), no password is known: the service sends nothing, says so
// once, and asks again at each upload, so a password typed later is sent.
TEST_F(Secrets, WithoutSecretServiceAndNoPasswordInTheFileNothingIsSent)
{
    HttpServer server;
    ASSERT_TRUE(startWithoutFilePasswords(server));
    EXPECT_TRUE(secrets.usesFileFallback());
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
              ServiceSecrets::State::Unknown);
    EXPECT_EQ(log.count(kFallbackLine), 0);

    NoPause<WUPWSUploadThread> upload;
    ASSERT_TRUE(env.runOnce(upload));
    ASSERT_TRUE(env.runOnce(upload));
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(log.count(kNoServiceNoPasswordLine), 1);
    EXPECT_EQ(log.lines.count(kNoServiceNoPasswordLine), 1);
    EXPECT_TRUE(exportWeather::account(u"WeatherUnderground").lastupdated == Account().lastupdated);

    exportWeather::account(u"WeatherUnderground").password = QStringLiteral("typed later");
    secrets.storePassword(exportWeather::serviceIndex(u"WeatherUnderground"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(filePassword("WeatherUnderground"), QStringLiteral("typed later"));
    EXPECT_EQ(log.count(kFallbackLine), 1);
    ASSERT_TRUE(env.runOnce(upload));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].query.startsWith("ID=KXX1&PASSWORD=typed%20later&"));
}

TEST_F(Secrets, APasswordLeftInTheFileMovesIntoTheKeyring)
{
    useFakeKeyring();
    const QString wuPassword = QStringLiteral("legacy pw&1");
    loadSettings(wuPassword, QString());
    keyring.entries[{QStringLiteral("com.Pelorant.cirrulon/WeatherForYou"), QStringLiteral("PWS1")}]
        = QStringLiteral("kept in keyring");
    secrets.loadPasswords();
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ((keyring.entries[{kWuService, QStringLiteral("KXX1")}]), wuPassword);
    EXPECT_EQ(filePassword("WeatherUnderground"), QString());
    EXPECT_EQ(exportWeather::account(u"WeatherUnderground").password, wuPassword);
    EXPECT_EQ(exportWeather::account(u"WeatherForYou").password, QStringLiteral("kept in keyring"));
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherForYou")),
              ServiceSecrets::State::Ready);
    EXPECT_FALSE(secrets.usesFileFallback());
    // The move reaches the disk at once, so the clear text does not wait for the next save.
    QFile file(env.prefs->savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("legacy pw"));
    EXPECT_TRUE(log.linesWith(wuPassword).isEmpty());
    EXPECT_TRUE(log.linesWith(QStringLiteral("kept in keyring")).isEmpty());
}

// An upload that starts while the keyring has not answered yet waits for its password and then
// sends it; start-up itself never waited.
TEST_F(Secrets, AnUploadWaitsForItsPassword)
{
    useFakeKeyring();
    loadSettings(QString(), QString());
    keyring.entries[{kWuService, QStringLiteral("KXX1")}] = QStringLiteral("from keyring");
    keyring.hold = true;
    HttpServer server;
    env.setServer(QStringLiteral("WeatherUnderground"), server.base());
    env.store(WeatherItem{});

    secrets.loadPasswords();
    NoPause<WUPWSUploadThread> upload;
    upload.Run();
    ASSERT_TRUE(testsupport::waitUntil([&] { return keyring.calls == 1; }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_NE(upload.State(), Thread::NotRunning);
    EXPECT_TRUE(server.requests.isEmpty());

    keyring.hold = false;
    ASSERT_TRUE(testsupport::waitUntil([&] { return upload.State() == Thread::NotRunning; }));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].query.startsWith("ID=KXX1&PASSWORD=from%20keyring&"));
    EXPECT_EQ(env.monitor.busy, 0);
}

// With no password in the keyring for an enabled service, the service sends nothing, records no
// upload time, and the log says so once, however often it runs.
TEST_F(Secrets, NoPasswordInTheKeyringSendsNothing)
{
    useFakeKeyring();
    HttpServer server;
    ASSERT_TRUE(startWithoutFilePasswords(server));
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
              ServiceSecrets::State::Missing);

    NoPause<WUPWSUploadThread> upload;
    ASSERT_TRUE(env.runOnce(upload));
    ASSERT_TRUE(env.runOnce(upload));
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(log.count(kMissingLine), 1);
    EXPECT_EQ(env.monitor.busy, 0);
    // A run that sends nothing records no upload time.
    EXPECT_TRUE(exportWeather::account(u"WeatherUnderground").lastupdated == Account().lastupdated);
}

// The settings' apply step: a typed password goes to the keyring and the file keeps an empty key;
// an emptied password removes the entry; a keyring that refuses leaves the password in the file.
TEST_F(Secrets, TypedPasswordsGoToTheKeyring)
{
    useFakeKeyring();
    loadSettings(QString(), QString());
    secrets.loadPasswords();
    ASSERT_TRUE(waitIdle());

    exportWeather::account(u"WeatherUnderground").password = QStringLiteral("typed pw");
    secrets.storePassword(exportWeather::serviceIndex(u"WeatherUnderground"));
    EXPECT_EQ(filePassword("WeatherUnderground"), QString());
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
              ServiceSecrets::State::Ready);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ((keyring.entries[{kWuService, QStringLiteral("KXX1")}]), QStringLiteral("typed pw"));

    exportWeather::account(u"WeatherUnderground").password.clear();
    secrets.storePassword(exportWeather::serviceIndex(u"WeatherUnderground"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(keyring.entries.count({kWuService, QStringLiteral("KXX1")}), 0u);
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
              ServiceSecrets::State::Missing);

    keyring.refuse = true;
    exportWeather::account(u"WeatherUnderground").password = QStringLiteral("refused pw");
    secrets.storePassword(exportWeather::serviceIndex(u"WeatherUnderground"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(filePassword("WeatherUnderground"), QStringLiteral("refused pw"));
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
              ServiceSecrets::State::Ready);
    for (const char *password : {"typed pw", "refused pw"})
        EXPECT_TRUE(log.linesWith(QString::fromLatin1(password)).isEmpty()) << password;
}

// A password typed while the start-up read is still waiting for the keyring is the one that stays.
TEST_F(Secrets, APasswordTypedDuringTheReadWins)
{
    useFakeKeyring();
    loadSettings(QString(), QString());
    keyring.entries[{kWuService, QStringLiteral("KXX1")}] = QStringLiteral("old pw");
    keyring.hold = true;
    secrets.loadPasswords();
    ASSERT_TRUE(testsupport::waitUntil([&] { return keyring.calls == 1; }));

    exportWeather::account(u"WeatherUnderground").password = QStringLiteral("typed pw");
    secrets.storePassword(exportWeather::serviceIndex(u"WeatherUnderground"));
    keyring.hold = false;
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(exportWeather::account(u"WeatherUnderground").password, QStringLiteral("typed pw"));
    EXPECT_EQ((keyring.entries[{kWuService, QStringLiteral("KXX1")}]), QStringLiteral("typed pw"));
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
              ServiceSecrets::State::Ready);
}

// A locked keyring: one unlock prompt for the three services, the cause said once as a warning
// (once also with the debug log on), nothing sent while the password is not known, and the
// password read and sent at the first upload after the keyring is unlocked.
TEST_F(Secrets, ALockedKeyringIsReadAgainAtTheNextUpload)
{
    const struct
    {
        const char *name;
        Keyring::Answer promptAnswer;
        QString line;
    } rows[] = {
        {"prompt not answered", Keyring::Answer::Locked, kUnansweredLine},
        {"unlock refused", Keyring::Answer::Refused, kUnlockRefusedLine},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        secrets.reset();
        log.lines.clear();
        log.trace.clear();
        keyring = FakeKeyring::Shared{};
        useFakeKeyring();
        keyring.entries[{kWuService, QStringLiteral("KXX1")}] = QStringLiteral("from keyring");
        keyring.locked = true;
        keyring.promptAnswer = row.promptAnswer;
        HttpServer server;
        ASSERT_TRUE(startWithoutFilePasswords(server));
        EXPECT_EQ(keyring.prompts, 1);
        EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
                  ServiceSecrets::State::Unknown);
        EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"Twitter")),
                  ServiceSecrets::State::Unknown);

        NoPause<WUPWSUploadThread> upload;
        ASSERT_TRUE(env.runOnce(upload));
        ASSERT_TRUE(env.runOnce(upload));
        EXPECT_TRUE(server.requests.isEmpty());
        EXPECT_EQ(log.count(row.line), 1);
        EXPECT_EQ(log.lines.count(row.line), 1);
        EXPECT_EQ(log.count(kMissingLine), 0);
        EXPECT_EQ(keyring.prompts, 1);

        keyring.locked = false;
        ASSERT_TRUE(env.runOnce(upload));
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_TRUE(server.requests[0].query.startsWith("ID=KXX1&PASSWORD=from%20keyring&"));
        EXPECT_EQ(keyring.prompts, 1);
    }
}

// A password typed while the keyring is locked is sent, and kept in the file until a start finds
// the keyring unlocked and moves it there.
TEST_F(Secrets, APasswordTypedWhileTheKeyringIsLockedStaysInTheFile)
{
    useFakeKeyring();
    keyring.locked = true;
    loadSettings(QString(), QString());
    secrets.loadPasswords();
    ASSERT_TRUE(waitIdle());

    exportWeather::account(u"WeatherUnderground").password = QStringLiteral("typed pw");
    secrets.storePassword(exportWeather::serviceIndex(u"WeatherUnderground"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
              ServiceSecrets::State::Ready);
    EXPECT_EQ(filePassword("WeatherUnderground"), QStringLiteral("typed pw"));
    EXPECT_EQ(log.count(kLockedKeepsLine), 1);
    EXPECT_EQ(keyring.prompts, 1);

    // The next start finds the keyring open.
    secrets.reset();
    useFakeKeyring();
    keyring.locked = false;
    exportWeather::account(u"WeatherUnderground").password.clear();
    secrets.loadPasswords();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(exportWeather::account(u"WeatherUnderground").password, QStringLiteral("typed pw"));
    EXPECT_EQ((keyring.entries[{kWuService, QStringLiteral("KXX1")}]), QStringLiteral("typed pw"));
    EXPECT_EQ(filePassword("WeatherUnderground"), QString());
}

// A station ID changed in the settings takes its password along to an entry under the new ID, and
// the old entry goes: at once when the password is known, at the next read when it is not.
TEST_F(Secrets, AChangedIdMovesThePasswordToTheNewEntry)
{
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "password known" : "keyring locked until after the change");
        secrets.reset();
        keyring = FakeKeyring::Shared{};
        useFakeKeyring();
        keyring.entries[{kWuService, QStringLiteral("KXX1")}] = QStringLiteral("station pw");
        keyring.locked = !known;
        HttpServer server;
        ASSERT_TRUE(startWithoutFilePasswords(server));

        exportWeather::account(u"WeatherUnderground").ID = QStringLiteral("KXX2");
        secrets.moveToNewId(exportWeather::serviceIndex(u"WeatherUnderground"),
                            QStringLiteral("KXX1"));
        ASSERT_TRUE(waitIdle());
        keyring.locked = false;
        NoPause<WUPWSUploadThread> upload;
        ASSERT_TRUE(env.runOnce(upload));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(keyring.entries.count({kWuService, QStringLiteral("KXX1")}), 0u);
        EXPECT_EQ((keyring.entries[{kWuService, QStringLiteral("KXX2")}]),
                  QStringLiteral("station pw"));
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_TRUE(server.requests[0].query.startsWith("ID=KXX2&PASSWORD=station%20pw&"));
    }
}

// Services without a station ID leave the keyring alone, locked or not: no call, no unlock prompt,
// at start-up and at their uploads. A service given its ID later in the settings then reads, or
// stores, its password, with the run's one unlock prompt.
TEST_F(Secrets, NothingAsksTheKeyringUntilAServiceHasAnId)
{
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "password typed with the ID" : "ID alone, the keyring holds one");
        secrets.reset();
        keyring = FakeKeyring::Shared{};
        useFakeKeyring();
        keyring.locked = true;
        keyring.promptAnswer = Keyring::Answer::Done;
        keyring.entries[{kWuService, QStringLiteral("KXX1")}] = QStringLiteral("from keyring");
        HttpServer server;
        loadSettings(QString(), QString());
        exportWeather::account(u"WeatherUnderground").ID.clear();
        exportWeather::account(u"WeatherForYou").ID.clear();
        exportWeather::account(u"Twitter").ID.clear();
        env.setServer(QStringLiteral("WeatherUnderground"), server.base());
        env.store(WeatherItem{});
        secrets.loadPasswords();
        ASSERT_TRUE(waitIdle());
        NoPause<WUPWSUploadThread> upload;
        ASSERT_TRUE(env.runOnce(upload));
        EXPECT_EQ(keyring.opens, 0);
        EXPECT_EQ(keyring.calls, 0);
        EXPECT_TRUE(server.requests.isEmpty());

        exportWeather::account(u"WeatherUnderground").ID = QStringLiteral("KXX1");
        if (typed) {
            exportWeather::account(u"WeatherUnderground").password = QStringLiteral("typed pw");
            secrets.storePassword(exportWeather::serviceIndex(u"WeatherUnderground"), QString());
        } else {
            secrets.moveToNewId(exportWeather::serviceIndex(u"WeatherUnderground"), QString());
        }
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(keyring.prompts, 1);
        const QString expected
            = typed ? QStringLiteral("typed pw") : QStringLiteral("from keyring");
        EXPECT_EQ((keyring.entries[{kWuService, QStringLiteral("KXX1")}]), expected);
        EXPECT_EQ(filePassword("WeatherUnderground"), QString());
        EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"WeatherUnderground")),
                  ServiceSecrets::State::Ready);
        ASSERT_TRUE(env.runOnce(upload));
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(keyring.prompts, 1);
        // The other services still have no ID: only Weather Underground's entry was asked for.
        EXPECT_EQ(secrets.state(exportWeather::serviceIndex(u"Twitter")),
                  ServiceSecrets::State::NotLoaded);
    }
}

// A password typed before its service's ID is kept in the owner-only file, and moves into the
// keyring once the ID is given.
TEST_F(Secrets, APasswordTypedBeforeItsIdWaitsInTheFile)
{
    useFakeKeyring();
    loadSettings(QString(), QString());
    exportWeather::account(u"WeatherUnderground").ID.clear();
    secrets.loadPasswords();
    ASSERT_TRUE(waitIdle());

    const int opensBefore = keyring.opens;
    exportWeather::account(u"WeatherUnderground").password = QStringLiteral("typed pw");
    secrets.storePassword(exportWeather::serviceIndex(u"WeatherUnderground"), QString());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(keyring.opens, opensBefore);
    EXPECT_EQ(filePassword("WeatherUnderground"), QStringLiteral("typed pw"));

    exportWeather::account(u"WeatherUnderground").ID = QStringLiteral("KXX1");
    secrets.moveToNewId(exportWeather::serviceIndex(u"WeatherUnderground"), QString());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ((keyring.entries[{kWuService, QStringLiteral("KXX1")}]), QStringLiteral("typed pw"));
    EXPECT_EQ(filePassword("WeatherUnderground"), QString());
    EXPECT_TRUE(log.linesWith(QStringLiteral("typed pw")).isEmpty());
}
