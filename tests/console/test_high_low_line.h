#pragma once

// A console simulator on a pty wired to app().masterPort, with recording stand-in windows, for the
// highs-and-lows poll and lamp command tests.

#include "app.h"
#include "console_simulator.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "light_control_thread.h"
#include "process_state.h"
#include "recording_window.h"
#include "serial_port.h"
#include "test_support.h"
#include "thread.h"
#include "trace_capture.h"
#include "weather_mod.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace highlowtest {

class ConsoleLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::resetProcessState();
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        app().masterPort = std::make_unique<SerialPort>();
        app().masterPort->setPortName(sim.slavePath());
        app().masterPort->setBaudRate(19200);
        app().haveSerialPort = true;
        windows.closeAll();
        testsupport::captureTrace([this](const QString &line) { traces << line; });
        weatherMod::setupWeatherThreads();
    }

    void TearDown() override
    {
        EXPECT_TRUE(waitIdle());
        windows.closeAll();
        app().masterPort->Close();
        testsupport::resetProcessState();
        sim.stop();
    }

    // The line is given to this rate by the next Open.
    void setRate(int bitsPerSecond) { app().masterPort->setBaudRate(bitsPerSecond); }

    static bool threadsIdle()
    {
        using namespace weatherMod;
        const auto idle
            = [](const Thread *thread) { return !thread || thread->State() == Thread::NotRunning; };
        return idle(myGetHighLowThread.get()) && idle(myLightControl.get())
            && idle(myGetWeatherThread.get());
    }

    bool waitIdle(int timeoutMs = 30000) { return testsupport::waitUntil(threadsIdle, timeoutMs); }

    // True once the simulator has received exactly `expected` (the bytes reach it through the
    // event loop, after the writing fiber has finished).
    bool wireIs(const QByteArray &expected)
    {
        return testsupport::waitUntil([&] { return sim.received() == expected; }, 3000);
    }

    // For "nothing more arrives": lets the event loop run a bounded while.
    static void settle()
    {
        testsupport::waitUntil([] { return false; }, 200);
    }

    QStringList tracesStartingWith(const QString &prefix) const
    {
        QStringList lines;
        for (const QString &line : traces) {
            if (line.startsWith(prefix))
                lines << line;
        }
        return lines;
    }

    ConsoleSimulator sim;
    QStringList calls;
    RecordingWindows windows{calls};
    QStringList traces;
};

} // namespace highlowtest
