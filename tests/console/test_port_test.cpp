#include "poll_harness.h"

#include "quick_port_test_thread.h"

namespace {

const QString Q = QStringLiteral("Quick Port test: ");

class StartUpPortTest : public ConsoleLinkTest
{
protected:
    void SetUp() override
    {
        ConsoleLinkTest::SetUp();
        app().haveSerialPort = false;
    }

    bool runPortTest()
    {
        quickPortTestThread thread;
        thread.Run();
        return testsupport::waitUntil([&] { return thread.State() == Thread::NotRunning; }, 30000);
    }

    QStringList quickTrace() const
    {
        QStringList lines = traceOf(Q);
        for (QString &line : lines)
            line.remove(0, Q.size());
        return lines;
    }
};

} // namespace

TEST_F(StartUpPortTest, ConsoleFoundGetsExactlyOneRefresh)
{
    ASSERT_TRUE(runPortTest());
    EXPECT_TRUE(app().haveSerialPort);
    EXPECT_EQ(quickTrace(),
              QStringList({"Thread Starting", "serial port opened", "Ping 1 acknowledged",
                           "Initial Refresh All Windows", "Thread Ending"}));
    EXPECT_EQ(m_hooks.calls, QStringList({"updateOpenWindows"}));
    EXPECT_EQ(m_sim.received(), QByteArray("\r"));
    EXPECT_TRUE(app().masterPort->isOpen());
}

TEST_F(StartUpPortTest, ConsoleAnsweringTheThirdTry)
{
    m_sim.setFault(ConsoleSimulator::Fault::AnswerOnTry, 3);
    ASSERT_TRUE(runPortTest());
    EXPECT_TRUE(app().haveSerialPort);
    EXPECT_EQ(quickTrace(),
              QStringList({"Thread Starting", "serial port opened", "Ping 1 missed, retrying",
                           "Ping 2 missed, retrying", "Ping 3 acknowledged",
                           "Initial Refresh All Windows", "Thread Ending"}));
    EXPECT_EQ(m_hooks.calls.count(QStringLiteral("updateOpenWindows")), 1);
}

TEST_F(StartUpPortTest, NoConsoleThreeTriesAndNoRefresh)
{
    m_sim.setFault(ConsoleSimulator::Fault::NoAnswer);
    app().haveSerialPort = true; // a False outcome also clears the flag
    ASSERT_TRUE(runPortTest());
    EXPECT_FALSE(app().haveSerialPort);
    EXPECT_EQ(quickTrace(),
              QStringList({"Thread Starting", "serial port opened", "Ping 1 missed, retrying",
                           "Ping 2 missed, retrying", "Ping 3 missed, aborting", "Thread Ending"}));
    EXPECT_EQ(m_sim.received(), QByteArray("\r\r\r"));
    EXPECT_TRUE(m_hooks.calls.isEmpty());
    // Closed: a device that is not a console must not keep talking into the program.
    EXPECT_FALSE(app().masterPort->isOpen());
}

// No tries on a port that did not open: the test ends at once and says why.
TEST_F(StartUpPortTest, PortThatDoesNotOpen)
{
    app().haveSerialPort = true;
    app().masterPort->setPortName(QStringLiteral("/nonexistent/cirrulon-tty"));
    ASSERT_TRUE(runPortTest());
    EXPECT_FALSE(app().haveSerialPort);
    const QStringList trace = quickTrace();
    ASSERT_EQ(trace.size(), 4) << trace.join(u'|').toStdString();
    EXPECT_EQ(trace[0], QStringLiteral("Thread Starting"));
    EXPECT_EQ(trace[1], QStringLiteral("serial port could not be opened"));
    EXPECT_TRUE(trace[2].startsWith(
        QStringLiteral("Could not open /nonexistent/cirrulon-tty: no such device")))
        << trace[2].toStdString();
    EXPECT_EQ(trace[3], QStringLiteral("Thread Ending"));
    EXPECT_TRUE(m_hooks.calls.isEmpty());
}
