/*
 * Drives the settings sheet's port test thread against the simulated console and checks what it
 * writes into the sheet, what goes out on the wire and how it handles the shared line lock.
 * RecordingFields stands in for the sheet: the thread reads the chosen rows from it, writes field
 * texts and the busy state into it, and finally hands back an outcome and a port. SettingsPortTest
 * points CIRRULON_SERIAL_PORTS at the simulator, opens the console's own port first and runs one
 * test to its end. The table tests at the end check the text helpers on their own: cleanString,
 * transmitterMap, consoleTimeText, stationTypeText and baudCodeForRow.
 */
#include "poll_harness.h"

#include "console_packets.h"
#include "settings_test_thread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <unistd.h>

namespace {

using Field = SettingsTestThread::Fields::Field;

// The sheet's side of the test: the fields' texts in order of writing, the busy state and the
// handed-back outcome, plus a check that the line is held while the sheet is busy.
class RecordingFields : public SettingsTestThread::Fields
{
public:
    // Row 5 is the 19200 bit/s row, as the slow-rate test shows. Tests change these rows before
    // runTest to choose a missing port or another rate.
    int port = 0;
    int baud = 5;
    // Holds only the latest text of each field, while testHistory keeps every non-empty Test text
    // in order, so the retries stay visible after the final text has replaced them.
    std::map<Field, QString> texts;
    QStringList testHistory;
    QStringList busy;
    // Starts true and is only ever cleared, so one moment of a free line while the sheet is busy
    // fails the check.
    bool lineHeldWhileBusy = true;
    // Stays empty when the thread never hands back an outcome, as after a kill. Tests tell that
    // apart from false with has_value or value_or(true).
    std::optional<bool> passed;
    std::shared_ptr<SerialPort> handedPort;

    int portRow() const override { return port; }
    int baudRow() const override { return baud; }
    void setTesting(bool testing) override
    {
        // The busy list lets a test check that a busy mark is always followed by an idle one,
        // including on failure and kill paths.
        busy << (testing ? QStringLiteral("busy") : QStringLiteral("idle"));
        // The controls come back only after the line is free again.
        if (!testing && app().portInUse.available() != 1)
            lineHeldWhileBusy = false;
    }
    QString fieldText(Field field) const override
    {
        // find keeps the const reader from adding an empty entry, as operator[] would.
        const auto it = texts.find(field);
        return it == texts.end() ? QString() : it->second;
    }
    void setFieldText(Field field, const QString &text) override
    {
        texts[field] = text;
        if (field == Field::Test && !text.isEmpty())
            testHistory << text;
    }
    void setTestOutcome(bool success, const std::shared_ptr<SerialPort> &port) override
    {
        passed = success;
        handedPort = port;
        // At hand-back the thread must still hold the line, so available() has to be 0 here.
        if (app().portInUse.available() != 0)
            lineHeldWhileBusy = false;
    }
};

class SettingsPortTest : public ConsoleLinkTest
{
protected:
    void SetUp() override
    {
        ConsoleLinkTest::SetUp();
        qputenv("CIRRULON_SERIAL_PORTS", m_sim.slavePath().toUtf8());
        // Opening the console port first shows whether the thread closes it on a normal end and
        // leaves it open when killed.
        ASSERT_TRUE(app().masterPort->Open());
        // The thread writes only through this pointer, and m_fields lives as long as the fixture,
        // so the pointer stays valid for every run.
        m_thread.setFields(&m_fields);
    }

    void TearDown() override
    {
        // Later tests must not inherit this fixture's port list.
        qunsetenv("CIRRULON_SERIAL_PORTS");
        ConsoleLinkTest::TearDown();
    }

    bool runTest()
    {
        m_thread.Run();
        // A thread still running after 30 s makes runTest return false, and every caller asserts
        // on that.
        return testsupport::waitUntil([&] { return m_thread.State() == Thread::NotRunning; },
                                      30000);
    }

    QString text(Field field) const { return m_fields.fieldText(field); }

    QStringList portTrace() const { return traceOf(QStringLiteral("Port test: ")); }

    RecordingFields m_fields;
    SettingsTestThread m_thread;
};

} // namespace

TEST_F(SettingsPortTest, ConsoleAnsweringEverything)
{
    ASSERT_TRUE(runTest());
    EXPECT_EQ(text(Field::Test), QStringLiteral("Passed"));
    EXPECT_EQ(text(Field::DevType), QStringLiteral("Vantage Pro"));
    EXPECT_EQ(text(Field::Ver), QStringLiteral("Apr 24 2002 - 1.73"));
    EXPECT_EQ(text(Field::Diag), QStringLiteral(" 21629 15 0 3204 128"));
    EXPECT_EQ(text(Field::Receivers), QStringLiteral("1_______"));
    // The simulator answers with its own clock; the text has the clock's form.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d  [A-Z][a-z]+ \\d{1,2}, "
                                                  "\\d{4}$"))
                    .match(text(Field::ConsoleTime))
                    .hasMatch())
        << text(Field::ConsoleTime).toStdString();
    // Each request is sent in this order after one wake-up return. A missing or reordered request
    // would show up here as well as in a field.
    EXPECT_EQ(m_sim.received(),
              QByteArray("\rTEST\rWRD\x12\x4D\rVER\rNVER\rRXCHECK\rRECEIVERS\r"
                         "GETTIME\r"));
    ASSERT_TRUE(m_fields.passed.has_value());
    EXPECT_TRUE(*m_fields.passed);
    ASSERT_TRUE(m_fields.handedPort);
    // The port handed back is the thread's own temptestport, already closed and set to 19200,
    // ready for OK to take over.
    EXPECT_EQ(m_fields.handedPort, m_thread.temptestport);
    EXPECT_EQ(m_fields.handedPort->portName(), m_sim.slavePath());
    EXPECT_EQ(m_fields.handedPort->baudCode(), SerialPort::Baud19200);
    EXPECT_FALSE(m_fields.handedPort->isOpen());
    EXPECT_EQ(m_fields.busy, QStringList({"busy", "idle"}));
    EXPECT_TRUE(m_fields.lineHeldWhileBusy);
    EXPECT_EQ(portTrace(),
              QStringList({"Port test: serial port opened", "Port test: Ping 1 acknowledged"}));
    // The console's own port is left closed for the next poll to open.
    EXPECT_FALSE(app().masterPort->isOpen());
}

TEST_F(SettingsPortTest, NoConsole)
{
    m_sim.setFault(ConsoleSimulator::Fault::NoAnswer);
    ASSERT_TRUE(runTest());
    // Each failed wake-up is shown in the Test field before the final text replaces it, three
    // tries in all.
    EXPECT_EQ(m_fields.testHistory,
              QStringList({"Attempt 1 failed", "Attempt 2 failed", "Attempt 3 failed",
                           "Connection Failure"}));
    for (Field field :
         {Field::DevType, Field::Ver, Field::Diag, Field::Receivers, Field::ConsoleTime})
        EXPECT_TRUE(text(field).isEmpty());
    EXPECT_EQ(m_sim.received(), QByteArray("\r\r\r"));
    ASSERT_TRUE(m_fields.passed.has_value());
    EXPECT_FALSE(*m_fields.passed);
    EXPECT_FALSE(m_fields.handedPort);
    EXPECT_FALSE(m_thread.temptestport->isOpen());
    EXPECT_EQ(
        portTrace(),
        QStringList({"Port test: serial port opened", "Port test: Ping 1 missed, retrying",
                     "Port test: Ping 2 missed, retrying", "Port test: Ping 3 missed, aborting"}));
    EXPECT_FALSE(app().masterPort->isOpen());
    EXPECT_TRUE(m_fields.lineHeldWhileBusy);
}

TEST_F(SettingsPortTest, ConsoleAnsweringTheSecondTry)
{
    m_sim.setFault(ConsoleSimulator::Fault::AnswerOnTry, 2);
    ASSERT_TRUE(runTest());
    EXPECT_EQ(m_fields.testHistory, QStringList({"Attempt 1 failed", "Passed"}));
    EXPECT_TRUE(m_fields.passed.value_or(false));
}

TEST_F(SettingsPortTest, RepliesWithoutAcknowledgement)
{
    // Only the WRD and GETTIME replies change: the text replies carry no acknowledgement byte.
    m_sim.setFault(ConsoleSimulator::Fault::NoAck);
    // The text fields still pass, so the outcome stays true. Only DevType and ConsoleTime fall
    // back to Unknown and Failed.
    ASSERT_TRUE(runTest());
    EXPECT_EQ(text(Field::Test), QStringLiteral("Passed"));
    EXPECT_EQ(text(Field::DevType), QStringLiteral("Unknown"));
    EXPECT_TRUE(portTrace().contains(QStringLiteral("Port test: Device type request failed")));
    EXPECT_EQ(text(Field::ConsoleTime), QStringLiteral("Failed"));
    EXPECT_TRUE(m_fields.passed.value_or(false));
}

TEST_F(SettingsPortTest, GarbledRepliesFailEachFieldButNotTheOutcome)
{
    // Every field fails on its own, but the ping was acknowledged, so the outcome is still a pass.
    m_sim.setFault(ConsoleSimulator::Fault::Garbage);
    ASSERT_TRUE(runTest());
    EXPECT_EQ(text(Field::Test), QStringLiteral("Failed"));
    EXPECT_EQ(text(Field::DevType), QStringLiteral("Unknown"));
    EXPECT_EQ(text(Field::Ver), QStringLiteral("Failed"));
    EXPECT_EQ(text(Field::Diag), QStringLiteral("Failed"));
    EXPECT_TRUE(m_fields.passed.value_or(false));
}

TEST_F(SettingsPortTest, RowNamingNoPortEndsAsConnectionFailure)
{
    // Row 10000 names no port. Baud row -1 falls back to code 10, as the table below shows, which
    // is the same 19200 rate as row 5.
    m_fields.port = 10000;
    m_fields.baud = -1;
    ASSERT_TRUE(runTest());
    EXPECT_EQ(text(Field::Test), QStringLiteral("Connection Failure: no such device"));
    EXPECT_EQ(portTrace().value(0), QStringLiteral("Port test: serial port could not be opened"));
    EXPECT_EQ(m_thread.temptestport->baudCode(), SerialPort::Baud19200);
    EXPECT_FALSE(m_fields.passed.value_or(true));
    EXPECT_EQ(m_fields.busy, QStringList({"busy", "idle"}));
}

// Text replies are read until the line falls quiet, bounded in real time, so a slow line gives
// the whole text also when the tick waits run ten times faster.
TEST_F(SettingsPortTest, EveryFieldAtSlowLineRatesUnderTheTickSpeedUp)
{
    // Rows 0, 1 and 5 map to codes 2, 4 and 10 in the table below, which the simulator sees as
    // 1200, 2400 and 19200 bit/s.
    for (const auto &[row, rate] : {std::pair{0, 1200}, std::pair{1, 2400}, std::pair{5, 19200}}) {
        SCOPED_TRACE(rate);
        // A fresh recorder each round keeps one rate's history and outcome out of the next round's
        // checks.
        m_fields = RecordingFields();
        m_fields.baud = row;
        m_sim.clearReceived();
        int lineRate = 0;
        const QMetaObject::Connection seen
            = QObject::connect(&m_sim, &ConsoleSimulator::requestHandled, &m_sim,
                               [&](const QByteArray &request, const QByteArray &) {
                                   if (request == "TEST")
                                       lineRate = m_sim.lineRate();
                               });
        ASSERT_TRUE(runTest());
        // Disconnecting before the loop goes on keeps the lambda, which captures the loop's locals
        // by reference, from firing after they are gone.
        QObject::disconnect(seen);
        EXPECT_EQ(lineRate, rate);
        EXPECT_EQ(text(Field::Test), QStringLiteral("Passed"));
        EXPECT_EQ(text(Field::DevType), QStringLiteral("Vantage Pro"));
        EXPECT_EQ(text(Field::Ver), QStringLiteral("Apr 24 2002 - 1.73"));
        EXPECT_EQ(text(Field::Diag), QStringLiteral(" 21629 15 0 3204 128"));
        EXPECT_EQ(text(Field::Receivers), QStringLiteral("1_______"));
        EXPECT_NE(text(Field::ConsoleTime), QStringLiteral("Failed"));
        EXPECT_FALSE(text(Field::ConsoleTime).isEmpty());
    }
}

// The usual texts stay; a port that does not open adds what the user can do about it.
TEST_F(SettingsPortTest, CauseOfAPortThatDoesNotOpen)
{
    // Closing the console's port leaves the holder as the only opener of the simulator's line in
    // the held case.
    app().masterPort->Close();
    SerialPort holder;
    holder.setPortName(m_sim.slavePath());
    const struct
    {
        const char *name;
        QString path;
        bool held;
        QString result;
    } cases[] = {
        {"missing", QStringLiteral("/nonexistent/ttyUSB9"), false,
         QStringLiteral("Connection Failure: no such device")},
        {"held by another program", m_sim.slavePath(), true,
         QStringLiteral("Connection Failure: busy (another program is using it)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_fields = RecordingFields();
        qputenv("CIRRULON_SERIAL_PORTS", c.path.toUtf8());
        if (c.held) {
            ASSERT_TRUE(holder.Open());
        }
        ASSERT_TRUE(runTest());
        // Releasing the device before the checks keeps a failed expectation from leaving it held
        // for the next case.
        holder.Close();
        EXPECT_EQ(
            m_fields.testHistory,
            QStringList({"Attempt 1 failed", "Attempt 2 failed", "Attempt 3 failed", c.result}));
        EXPECT_FALSE(m_fields.passed.value_or(true));
    }
}

// Root opens any device, so as root the test runs itself again as an unprivileged user; where
// that cannot be done it is skipped.
TEST_F(SettingsPortTest, CauseOfADeviceWithoutPermission)
{
    const QString testName = QStringLiteral("SettingsPortTest.CauseOfADeviceWithoutPermission");
    // Running as root, the test starts this same binary through setpriv, filtered to this one
    // test, as nobody.
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "no setpriv to run unprivileged";
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(setpriv,
                    {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=") + testName});
        if (!child.waitForStarted(10000))
            GTEST_SKIP() << "setpriv did not start";
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        // 126 and 127 are the usual codes for a program that could not be run or was not found. A
        // "setpriv:" line means setpriv itself refused.
        if (child.exitCode() == 126 || child.exitCode() == 127
            || output.contains(QStringLiteral("setpriv:")))
            GTEST_SKIP() << "cannot run unprivileged here: " << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The child's own gtest summary shows that the test passed and was not skipped.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    // A device node the user may not open, as /dev/ttyUSB0 is to a user outside its group.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile node(device);
    // An empty plain file with every permission removed stands in for the device node. The access
    // check below catches users the mode does not stop.
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    ASSERT_TRUE(node.setPermissions(QFileDevice::Permissions()));
    if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0)
        GTEST_SKIP() << "this user may open any file";
    qputenv("CIRRULON_SERIAL_PORTS", QFile::encodeName(device));
    ASSERT_TRUE(runTest());
    EXPECT_EQ(text(Field::Test),
              QStringLiteral("Connection Failure: permission denied (add the user to the dialout "
                             "group)"));
    EXPECT_FALSE(m_fields.passed.value_or(true));
}

TEST_F(SettingsPortTest, ChosenBaudRowSetsTheTestPortsRate)
{
    // Row 3 is code 8 in the table below, which the test port reports as 9600 bit/s.
    m_fields.baud = 3;
    ASSERT_TRUE(runTest());
    EXPECT_EQ(m_thread.temptestport->baudRate(), 9600);
    EXPECT_EQ(text(Field::Test), QStringLiteral("Passed"));
}

TEST_F(SettingsPortTest, PollAfterTheTestReopensTheConsolePort)
{
    // The settings test leaves the console's port closed, so the poll must open it again itself.
    ASSERT_TRUE(runTest());
    ASSERT_FALSE(app().masterPort->isOpen());
    ASSERT_TRUE(runPoll());
    EXPECT_TRUE(app().masterPort->isOpen());
    EXPECT_EQ(weatherMod::unloggedCount(), 1u);
}

TEST_F(SettingsPortTest, KillBeforeTheLineIsTakenReleasesEverything)
{
    // A poll holds the line, so the test parks waiting for it; the kill lands there.
    struct Holder : Thread
    {
        bool release = false;
        void Event_Run() override
        {
            // The lock is held until Event_Run returns, which is only after release is set.
            SemaphoreLock lock(app().portInUse);
            while (!release)
                waitTicks(1);
        }
    } holder;
    holder.Run();
    ASSERT_TRUE(testsupport::waitUntil([] { return app().portInUse.available() == 0; }, 5000));
    m_thread.Run();
    // One waiter on portInUse is the test thread, parked before it takes the line.
    ASSERT_TRUE(testsupport::waitUntil([&] { return app().portInUse.waiting() == 1; }, 5000));
    m_thread.Kill();
    holder.release = true;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return m_thread.State() == Thread::NotRunning && holder.State() == Thread::NotRunning;
        },
        5000));
    // Killed while parked, the thread still clears the busy mark, never hands back an outcome, and
    // leaves the console port as SetUp opened it.
    EXPECT_EQ(m_fields.busy, QStringList({"busy", "idle"}));
    EXPECT_FALSE(m_fields.passed.has_value());
    EXPECT_FALSE(m_thread.temptestport->isOpen());
    EXPECT_TRUE(app().masterPort->isOpen());
}

// removeOK drops OK tokens together with their line end, and trimEnd drops trailing line ends.
// Leading line ends always go.
struct CleanCase
{
    const char *name;
    QByteArray in;
    bool removeOK;
    bool trimEnd;
    QByteArray out;
};

TEST(CleanString, Table)
{
    // For example, "OKOK\rX" with removeOK loses both OKs and the return, leaving "X". Blanks
    // inside the text are never trimmed.
    const CleanCase cases[] = {
        {"empty", "", true, true, ""},
        {"leading line ends", "\n\r\n\rTEXT", false, false, "TEXT"},
        {"trailing kept without trimEnd", "\n\rTEXT\n\r", false, false, "TEXT\n\r"},
        {"trailing trimmed", "\n\rTEXT\n\r", false, true, "TEXT"},
        {"OK kept without removeOK", "\n\rOK\n\rApr\n\r", false, true, "OK\n\rApr"},
        {"OK and its line end removed", "\n\rOK\n\rApr\n\r", true, true, "Apr"},
        {"repeated OK", "OKOK\rX", true, false, "X"},
        {"blanks stay", "\r 1 2 \r", false, true, " 1 2 "},
        {"transmitter byte 10 is a line end", "\n\rOK\n\r\n", true, true, ""},
        {"only line ends", "\r\n\r\n", false, false, ""},
    };
    for (const CleanCase &c : cases)
        EXPECT_EQ(weatherMod::cleanString(c.in, c.removeOK, c.trimEnd), c.out) << c.name;
}

TEST(TransmitterMap, Table)
{
    // Each set bit n, counted from 0, shows the digit n+1 in its place, and each clear bit shows
    // an underscore. For example, 0x55 sets bits 0, 2, 4 and 6, giving "1_3_5_7_".
    const std::pair<int, const char *> cases[]
        = {{0, "________"},   {1, "1_______"},   {3, "12______"},
           {128, "_______8"}, {255, "12345678"}, {0x55, "1_3_5_7_"}};
    for (const auto &[value, map] : cases)
        EXPECT_EQ(weatherMod::transmitterMap(static_cast<unsigned char>(value)), QString(map))
            << value;
}

TEST(ConsoleTimeText, Table)
{
    // Builds an acknowledgement byte, then seconds, minutes, hours, day, month and years since
    // 1900, then two zero bytes to fill the nine.
    auto reply = [](int s, int m, int h, int d, int mo, int y) {
        QByteArray bytes(9, '\0');
        bytes[0] = '\x06';
        const int fields[] = {s, m, h, d, mo, y};
        for (int i = 0; i < 6; ++i)
            bytes[i + 1] = static_cast<char>(fields[i]);
        return bytes;
    };
    // A month of 0 or 13 has no name, so the text leaves it out and keeps the day and year.
    const std::pair<QByteArray, const char *> cases[] = {
        {reply(7, 5, 9, 3, 4, 108), "9:05:07  April 3, 2008"},
        {reply(0, 0, 0, 31, 12, 125), "0:00:00  December 31, 2025"},
        {reply(59, 59, 23, 1, 1, 100), "23:59:59  January 1, 2000"},
        {reply(1, 2, 3, 4, 0, 108), "3:02:01  4, 2008"},
        {reply(1, 2, 3, 4, 13, 108), "3:02:01  4, 2008"},
    };
    for (const auto &[bytes, expected] : cases)
        EXPECT_EQ(weatherMod::consoleTimeText(bytes), QString(expected));
    // The simulator's packet, built by its own encoder, reads back as the clock it encodes.
    const QDateTime moment(QDate(2008, 4, 3), QTime(9, 5, 7));
    // The time packet comes from the simulator's own encoder rather than from hand-built bytes, so
    // encoder and parser must agree.
    EXPECT_EQ(weatherMod::consoleTimeText(QByteArray(1, '\x06') + consolepackets::getTime(moment)),
              QStringLiteral("9:05:07  April 3, 2008"));
}

TEST(StationTypeAndBaud, Tables)
{
    // Codes 7 to 15 and anything above 16 have no name. The 7 and 255 cases check that both fall
    // to Unknown.
    const std::pair<int, const char *> types[] = {{0, "Wizard 3"},
                                                  {1, "Wizard 2"},
                                                  {2, "Monitor"},
                                                  {3, "Perception"},
                                                  {4, "GroWeather"},
                                                  {5, "Energy Enviromonitor"},
                                                  {6, "Health Enviromonitor"},
                                                  {16, "Vantage Pro"},
                                                  {7, "Unknown"},
                                                  {255, "Unknown"}};
    for (const auto &[value, name] : types)
        EXPECT_EQ(weatherMod::stationTypeText(value), QString(name)) << value;
    const std::pair<int, int> rows[]
        = {{0, 2}, {1, 4}, {2, 6}, {3, 8}, {4, 9}, {5, 10}, {-1, 10}, {6, 10}};
    for (const auto &[row, code] : rows)
        EXPECT_EQ(weatherMod::baudCodeForRow(row), code) << row;
}
