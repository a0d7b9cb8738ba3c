#include "test_high_low_line.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace weatherMod;
using highlowtest::ConsoleLine;

namespace {

class LampCommand : public ConsoleLine
{
protected:
    void SetUp() override
    {
        ConsoleLine::SetUp();
        // The lamp command uses the port as the last conversation left it: open.
        ASSERT_TRUE(app().masterPort->Open());
    }
};

} // namespace

TEST_F(LampCommand, BytesOnTheWire)
{
    setTickScale(10);
    const struct
    {
        int state;
        QByteArray wire;
        int lamps;
        const char *trace;
    } cases[] = {
        {1, "\rLAMPS 1\r", 1, "weatherMod: controlLight: on"},
        {0, "\rLAMPS 0\r", 0, "weatherMod: controlLight: off"},
        {2, "\rLAMPS 0\r", 0, "weatherMod: controlLight: off"},
        {-1, "\rLAMPS 0\r", 0, "weatherMod: controlLight: off"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        sim.clearReceived();
        traces.clear();
        controlLight(c.state);
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(wireIs(c.wire)) << sim.received().toHex().toStdString();
        EXPECT_EQ(sim.lampState(), c.lamps);
        EXPECT_EQ(traces,
                  QStringList({QString::fromLatin1(c.trace), "weatherMod: controlLight: try 1",
                               "weatherMod: controlLight: success 1"}));
        EXPECT_EQ(app().portInUse.available(), 1);
    }
    // The light window is closed: it is neither marked busy nor created.
    EXPECT_TRUE(calls.isEmpty());
}

// Real tick waits: a lamp command that blocked the event loop would stall it for 100 ticks or
// more at a time. Requests made while the line is busy collapse into the one asked for last: a
// burst of scripted requests must not pile up conversations that hold the polls back.
TEST_F(LampCommand, RequestsBehindAPollCollapseToTheLastWhileTheEventLoopRuns)
{
    windows.open(WindowKind::LightControl);
    qint64 longestGapMs = 0;
    int turns = 0;
    QElapsedTimer sinceLastTurn;
    sinceLastTurn.start();
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceLastTurn.restart());
        ++turns;
    });
    heartbeat.start();
    QElapsedTimer whole;
    whole.start();

    GetHighLows();
    ASSERT_TRUE(testsupport::waitUntil([] { return app().portInUse.available() == 0; }));
    for (int i = 0; i < 143; ++i) {
        controlLight(1);
        controlLight(0);
    }
    controlLight(1);
    controlLight(0);
    // Every call returned at once; the lamp fiber waits its turn on the line.
    EXPECT_FALSE(sim.received().contains("LAMPS"));
    ASSERT_TRUE(testsupport::waitUntil([] { return app().portInUse.waiting() == 1; }));
    EXPECT_EQ(myLightControl->State() == Thread::NotRunning, false);
    EXPECT_LE(myLightControl->pendingCount(), 1);

    ASSERT_TRUE(waitIdle());
    heartbeat.stop();
    EXPECT_TRUE(wireIs("\rHILOWS\r\rLAMPS 0\r")) << sim.received().toHex().toStdString();
    EXPECT_EQ(sim.lampState(), 0);
    EXPECT_TRUE(WeatherHighLows);
    // The command found the console at its first try: the poll's reply did not spoil it.
    EXPECT_EQ(tracesStartingWith(QStringLiteral("weatherMod: controlLight")),
              QStringList({"weatherMod: controlLight: off", "weatherMod: controlLight: try 1",
                           "weatherMod: controlLight: success 1"}));
    EXPECT_EQ(calls.filter(QStringLiteral("lightWindow")),
              QStringList({"lightWindow.Refreshing True", "lightWindow.Refreshing False"}));
    // The loop kept beating all along: at least a quarter of its beats, on a loaded machine too.
    EXPECT_GE(turns, whole.elapsed() / 40);
    EXPECT_LT(longestGapMs, 1000);
}

TEST_F(LampCommand, NoConsoleWritesNothing)
{
    app().haveSerialPort = false;
    windows.open(WindowKind::LightControl);
    controlLight(1);
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_TRUE(sim.received().isEmpty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(traces.isEmpty());
    EXPECT_EQ(app().portInUse.available(), 1);
}

TEST_F(LampCommand, UnansweredWakeUpSendsNoCommand)
{
    setTickScale(10);
    sim.setFault(ConsoleSimulator::Fault::NoAnswer);
    windows.open(WindowKind::LightControl);
    controlLight(1);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(wireIs("\r\r\r")) << sim.received().toHex().toStdString();
    EXPECT_EQ(traces.last(), QStringLiteral("weatherMod: controlLight: portSuccess=False (1)"));
    EXPECT_EQ(app().portInUse.available(), 1);
    EXPECT_EQ(calls, QStringList({"lightWindow.Refreshing True", "lightWindow.Refreshing False"}));
}

TEST_F(LampCommand, SecondTryTracesInTheirOrder)
{
    setTickScale(10);
    sim.setFault(ConsoleSimulator::Fault::AnswerOnTry, 2);
    controlLight(1);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(wireIs("\r\rLAMPS 1\r")) << sim.received().toHex().toStdString();
    EXPECT_EQ(traces,
              QStringList({"weatherMod: controlLight: on", "weatherMod: controlLight: try 1",
                           "weatherMod: controlLight: try 2", "weatherMod: controlLight: try 3",
                           "weatherMod: controlLight: success 2"}));
}

// After the settings port test has closed the port, the lamp command does not reopen it.
TEST_F(LampCommand, ClosedPortStaysClosed)
{
    setTickScale(10);
    app().masterPort->Close();
    controlLight(1);
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_FALSE(app().masterPort->isOpen());
    EXPECT_TRUE(sim.received().isEmpty());
    EXPECT_EQ(traces.last(), QStringLiteral("weatherMod: controlLight: portSuccess=False (1)"));
    EXPECT_EQ(app().portInUse.available(), 1);
}

TEST_F(LampCommand, WithoutItsThreadNothingHappens)
{
    myLightControl.reset();
    controlLight(1);
    settle();
    EXPECT_TRUE(sim.received().isEmpty());
}
