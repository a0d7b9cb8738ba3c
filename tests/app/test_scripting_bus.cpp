// The scripting interface on a private session bus of its own, with the desktop's own clients:
// gdbus and dbus-send for the wire form of every kind of reply, introspection, bad calls and a
// caller of another user; a second connection for a burst of calls that all get their replies.

#include "app.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "light_control_thread.h"
#include "process_state.h"
#include "scripting_interface.h"
#include "test_support.h"
#include "thread.h"
#include "weather_mod.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const QString kBusName = QStringLiteral("com.Pelorant.cirrulon");
const QString kPath = QStringLiteral("/com/Pelorant/cirrulon");
const QString kInterface = QStringLiteral("com.Pelorant.cirrulon.Scripting");
// The uid a foreign caller runs as.
constexpr uint kOtherUid = 65534;

struct ClientRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a client while this process's event loop keeps answering it.
ClientRun runClient(const QString &program, const QStringList &arguments, int boundMs = 30000)
{
    QProcess process;
    process.start(program, arguments);
    ClientRun run;
    if (!process.waitForStarted(10000))
        return run;
    if (!testsupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, boundMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

QStringList gdbusCall(const QString &eventClass, const QString &eventID)
{
    return {QStringLiteral("call"),
            QStringLiteral("--session"),
            QStringLiteral("--dest"),
            kBusName,
            QStringLiteral("--object-path"),
            kPath,
            QStringLiteral("--method"),
            kInterface + QStringLiteral(".HandleEvent"),
            eventClass,
            eventID};
}

// A bus daemon of the test's own, which any user of the machine may join, so that a caller of
// another user can be tried; the interface still refuses that caller itself.
class PrivateBus : public testing::Environment
{
public:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                + QStringLiteral("/cirrulon-bus-XXXXXX"));
        m_daemon = std::make_unique<QProcess>();
        ASSERT_TRUE(m_dir->isValid());
        // Others may enter the folder to reach the socket.
        QFile::setPermissions(m_dir->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                  | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                  | QFile::ExeGroup);
        const QString config = m_dir->filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>unix:dir=%1</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  // As the desktop's session bus allows.
                                  "  <limit name=\"max_replies_per_connection\">50000</limit>\n"
                                  "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
                                  "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
                                  "  <limit name=\"max_message_size\">1000000000</limit>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow user=\"*\"/>\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n")
                       .arg(m_dir->path())
                       .toUtf8());
        file.close();
        m_daemon->start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon->waitForStarted(10000));
        ASSERT_TRUE(testsupport::waitUntil([&] { return m_daemon->canReadLine(); }));
        const QByteArray address = m_daemon->readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }

    void TearDown() override
    {
        m_daemon->terminate();
        m_daemon->waitForFinished(5000);
        m_daemon.reset();
        m_dir.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
};

class ScriptingBusTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        testsupport::resetProcessState();
        weatherMod::setupWeatherThreads();
        app().updateUnitStrings();
        s_scripting = new ScriptingInterface;
        s_registered = s_scripting->registerOnSessionBus();
    }

    static void TearDownTestSuite()
    {
        delete s_scripting;
        s_scripting = nullptr;
        testsupport::waitUntil([] {
            return weatherMod::myGetWeatherThread->State() == Thread::NotRunning
                && weatherMod::myGetHighLowThread->State() == Thread::NotRunning
                && weatherMod::myLightControl->State() == Thread::NotRunning;
        });
        testsupport::resetProcessState();
    }

    void SetUp() override { ASSERT_TRUE(s_registered); }

    static ScriptingInterface *s_scripting;
    static bool s_registered;
};

ScriptingInterface *ScriptingBusTest::s_scripting = nullptr;
bool ScriptingBusTest::s_registered = false;

TEST_F(ScriptingBusTest, introspectionShowsTheInterface)
{
    const ClientRun run
        = runClient(QStringLiteral("gdbus"),
                    {QStringLiteral("introspect"), QStringLiteral("--session"),
                     QStringLiteral("--dest"), kBusName, QStringLiteral("--object-path"), kPath});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("interface com.Pelorant.cirrulon.Scripting {")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(
        QStringLiteral("HandleEvent\\(in\\s+s eventClass,\\s+in\\s+s eventID,\\s+out\\s+av"))))
        << run.out.toStdString();
}

TEST_F(ScriptingBusTest, everyKindOfReplyOnTheWire)
{
    struct Case
    {
        const char *eventClass;
        QString eventID;
        QString expected;
    };
    const Case cases[] = {
        {"Crln", "ping", "([<false>],)"},
        {"Crln", "RAll", "([<'OK'>],)"},
        {"Crln", "time", "([<'No Data Yet'>],)"},
        {"Crln", "GetU",
         QStringLiteral("([<[('uTmp', '\u00baF'), ('uRai', 'in'), ('uBar', 'in Hg'), "
                        "('uWnd', 'mph')]>],)")},
        {"Crln", "GetH", "([<'error'>],)"},
        {"Crln", "LiOn", "(@av [],)"},
        // The log export replies once its fiber is done.
        {"Crln", "ENow", "(@av [],)"},
        {"Crln", "nope", "([<'error'>],)"},
        {"Crln", QStringLiteral("p\u00efng"), "([<'error'>],)"},
        {"Crln", QString(64, QLatin1Char('x')), "([<'error'>],)"},
        {"pmgt", "wake", "([<'error'>],)"},
    };
    for (const Case &c : cases) {
        const ClientRun run = runClient(QStringLiteral("gdbus"),
                                        gdbusCall(QString::fromLatin1(c.eventClass), c.eventID));
        EXPECT_EQ(run.exitCode, 0) << c.eventID.left(8).toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out, c.expected) << c.eventID.left(8).toStdString();
    }
}

TEST_F(ScriptingBusTest, emptyCodesAndWrongArgumentsGetAnswers)
{
    const ClientRun empty = runClient(QStringLiteral("gdbus"), gdbusCall(QString(), QString()));
    EXPECT_EQ(empty.exitCode, 0) << empty.err.toStdString();
    EXPECT_EQ(empty.out, QStringLiteral("([<'error'>],)"));

    // Longer than any code: refused without an answer of the interface's own.
    for (const QString &code : {QString(65, QLatin1Char('x')), QString(5000, QLatin1Char('x'))}) {
        const ClientRun tooLong
            = runClient(QStringLiteral("gdbus"), gdbusCall(QStringLiteral("Crln"), code));
        EXPECT_NE(tooLong.exitCode, 0) << tooLong.out.toStdString();
        EXPECT_TRUE(tooLong.err.contains(QStringLiteral("InvalidArgs")))
            << tooLong.err.toStdString();
        const ClientRun longClass
            = runClient(QStringLiteral("gdbus"), gdbusCall(code, QStringLiteral("ping")));
        EXPECT_TRUE(longClass.err.contains(QStringLiteral("InvalidArgs")))
            << longClass.err.toStdString();
    }

    const QString method = QStringLiteral("%1.HandleEvent").arg(kInterface);
    const QString destination = QStringLiteral("--dest=") + kBusName;
    const ClientRun number
        = runClient(QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--print-reply"), destination,
                     kPath, method, QStringLiteral("int32:1"), QStringLiteral("int32:2")});
    EXPECT_NE(number.exitCode, 0);
    EXPECT_TRUE(number.err.contains(QStringLiteral("UnknownMethod"))) << number.err.toStdString();

    const ClientRun missing
        = runClient(QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--print-reply"), destination,
                     kPath, method, QStringLiteral("string:Crln")});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("UnknownMethod"))) << missing.err.toStdString();
}

TEST_F(ScriptingBusTest, callerOfAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "trying another user's call needs root";
    QStringList arguments
        = {QStringLiteral("--reuid=%1").arg(kOtherUid), QStringLiteral("--regid=%1").arg(kOtherUid),
           QStringLiteral("--clear-groups"), QStringLiteral("gdbus")};
    arguments += gdbusCall(QStringLiteral("Crln"), QStringLiteral("ping"));
    const ClientRun run = runClient(QStringLiteral("setpriv"), arguments);
    EXPECT_NE(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("AccessDenied"))) << run.err.toStdString();

    // The own user is still served after the refusal.
    const ClientRun own = runClient(QStringLiteral("gdbus"),
                                    gdbusCall(QStringLiteral("Crln"), QStringLiteral("ping")));
    EXPECT_EQ(own.out, QStringLiteral("([<false>],)")) << own.err.toStdString();
}

TEST_F(ScriptingBusTest, burstOfAThousandCallsAllAnswered)
{
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                           QStringLiteral("scripting-client"));
    ASSERT_TRUE(client.isConnected());

    struct Expected
    {
        const char *eventClass;
        const char *eventID;
        QVariant value; // invalid: no reply value
    };
    const Expected kinds[] = {
        {"Crln", "ping", QVariant(false)},
        {"Crln", "RAll", QVariant(QStringLiteral("OK"))},
        {"Crln", "GetW", QVariant()},
        {"Crln", "ENow", QVariant()},
        {"Crln", "LiOn", QVariant()},
        {"Crln", "", QVariant(QStringLiteral("error"))},
        {"Crln", "Fore", QVariant(QStringLiteral("Forecast not available."))},
    };
    constexpr int kCalls = 1000;
    int answered = 0;
    int wrong = 0;
    for (int i = 0; i < kCalls; ++i) {
        const Expected &e = kinds[i % std::size(kinds)];
        QDBusMessage call = QDBusMessage::createMethodCall(kBusName, kPath, kInterface,
                                                           QStringLiteral("HandleEvent"));
        call << QString::fromLatin1(e.eventClass) << QString::fromLatin1(e.eventID);
        auto *watcher = new QDBusPendingCallWatcher(client.asyncCall(call, 60000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [&answered, &wrong, e](QDBusPendingCallWatcher *w) {
                             QDBusPendingReply<QVariantList> reply = *w;
                             ++answered;
                             if (reply.isError()) {
                                 ++wrong;
                                 ADD_FAILURE()
                                     << e.eventID << ": " << reply.error().message().toStdString();
                             } else {
                                 const QVariantList values = reply.value();
                                 const bool ok = e.value.isValid()
                                     ? values.size() == 1 && values[0] == e.value
                                     : values.isEmpty();
                                 if (!ok) {
                                     ++wrong;
                                     ADD_FAILURE() << e.eventID << ": wrong reply";
                                 }
                             }
                             w->deleteLater();
                         });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered == kCalls; }, 90000))
        << answered << " of " << kCalls << " answered";
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(s_scripting->pendingCount(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("scripting-client"));
}

// A call with a 100 MiB argument, from our own user and from another, is refused without a look
// at its caller, and the calls after it, from a caller never seen before (whose user is looked
// up) and from a known one, are each answered within kAnswerBoundMs: the connection keeps
// reading, where a deaf one would leave them to the bus's 25 s time-out.
TEST_F(ScriptingBusTest, aHugeArgumentIsRefusedAndLaterCallsAreAnswered)
{
    constexpr qint64 kAnswerBoundMs = 5000;
    const QString client = QStringLiteral(CIRRULON_HUGE_CALL_SCRIPT);
    struct Caller
    {
        const char *name;
        QStringList command;
    };
    QList<Caller> callers{{"own user", {QStringLiteral(CIRRULON_PYTHON), client}}};
    // The other user may not read the source tree (a clone in a home only its owner enters): it
    // runs a copy in a folder of its own.
    QTemporaryDir otherUsersDir;
    if (::getuid() == 0) {
        ASSERT_TRUE(otherUsersDir.isValid());
        const QString copy = otherUsersDir.filePath(QStringLiteral("huge_scripting_call.py"));
        ASSERT_TRUE(QFile::copy(client, copy));
        for (const QString &path : {otherUsersDir.path(), copy})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOtherUid, kOtherUid), 0);
        callers.append(
            {"another user",
             {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kOtherUid),
              QStringLiteral("--regid=%1").arg(kOtherUid), QStringLiteral("--clear-groups"),
              QStringLiteral("/usr/bin/python3"), copy}});
    }

    QDBusConnection known = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                          QStringLiteral("known-client"));
    ASSERT_TRUE(known.isConnected());
    const auto knownPing = [&known] {
        QDBusMessage call = QDBusMessage::createMethodCall(kBusName, kPath, kInterface,
                                                           QStringLiteral("HandleEvent"));
        call << QStringLiteral("Crln") << QStringLiteral("ping");
        QDBusPendingCall pending = known.asyncCall(call, 60000);
        testsupport::waitUntil([&] { return pending.isFinished(); }, 60000);
        return pending.isFinished() && !pending.isError();
    };
    ASSERT_TRUE(knownPing());

    for (const Caller &caller : callers) {
        SCOPED_TRACE(caller.name);
        const ClientRun huge = runClient(caller.command.first(),
                                         caller.command.mid(1) + QStringList{"100", "120"}, 150000);
        EXPECT_EQ(huge.out, QStringLiteral("error org.freedesktop.DBus.Error.InvalidArgs"))
            << huge.err.toStdString();
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer took;
            took.start();
            const ClientRun fresh = runClient(
                QStringLiteral("gdbus"), gdbusCall(QStringLiteral("Crln"), QStringLiteral("ping")));
            EXPECT_EQ(fresh.out, QStringLiteral("([<false>],)")) << fresh.err.toStdString();
            EXPECT_LT(took.elapsed(), kAnswerBoundMs);
            took.restart();
            EXPECT_TRUE(knownPing());
            EXPECT_LT(took.elapsed(), kAnswerBoundMs);
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("known-client"));
}

TEST_F(ScriptingBusTest, secondInstanceCannotTakeTheName)
{
    ScriptingInterface second;
    EXPECT_FALSE(second.registerOnSessionBus());
    // The first one still answers.
    const ClientRun run = runClient(QStringLiteral("gdbus"),
                                    gdbusCall(QStringLiteral("Crln"), QStringLiteral("RfWr")));
    EXPECT_EQ(run.out, QStringLiteral("([<'OK'>],)")) << run.err.toStdString();
}

} // namespace

// Installed before any test touches the bus, so the process's session bus is the private one.
static testing::Environment *const privateBus = testing::AddGlobalTestEnvironment(new PrivateBus);
