#pragma once

#include "app.h"
#include "app_hooks.h"
#include "console_simulator.h"
#include "get_weather_packet_thread.h"
#include "process_state.h"
#include "recording_window.h"
#include "serial_port.h"
#include "test_support.h"
#include "thread.h"
#include "trace_capture.h"
#include "weather_mod.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Records the console's calls of the hooks; the open windows' calls go into the same list.
class RecordingHooks : public AppHooks
{
public:
    QStringList calls;

    void updateOpenWindows() override { calls << QStringLiteral("updateOpenWindows"); }
};

// A console simulator on a pty, the application's port on its slave side at 19200 bit/s, the
// console threads made, trace lines and up-calls recorded. Tick waits run ten times faster; the
// serial pacing and the read-on allowance stay in real time.
class ConsoleLinkTest : public ::testing::Test
{
protected:
    static constexpr double kTickScale = 10;

    void SetUp() override
    {
        testsupport::resetProcessState();
        setTickScale(kTickScale);
        ASSERT_TRUE(m_sim.start()) << m_sim.errorString().toStdString();
        App &a = app();
        a.masterPort = std::make_unique<SerialPort>();
        a.masterPort->setPortName(m_sim.slavePath());
        a.masterPort->setBaudRate(19200);
        a.haveSerialPort = true;
        a.setHooks(&m_hooks);
        testsupport::captureTrace([this](const QString &line) { m_trace << line; });
        weatherMod::setupWeatherThreads();
    }

    void TearDown() override
    {
        App &a = app();
        EXPECT_EQ(a.portInUse.available(), 1);
        EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
        EXPECT_EQ(weatherMod::historyArrayInUse().available(), 1);
        m_windows.closeAll();
        testsupport::resetProcessState();
        m_sim.stop();
    }

    // Starts a poll and runs the event loop until it has ended.
    bool runPoll()
    {
        weatherMod::getWeather();
        return waitForPollEnd();
    }

    bool waitForPollEnd()
    {
        return testsupport::waitUntil(
            [] { return weatherMod::myGetWeatherThread->State() == Thread::NotRunning; }, 20000);
    }

    // The trace lines that start with `prefix`.
    QStringList traceOf(const QString &prefix) const
    {
        QStringList lines;
        for (const QString &line : m_trace) {
            if (line.startsWith(prefix))
                lines << line;
        }
        return lines;
    }

    ConsoleSimulator m_sim;
    RecordingHooks m_hooks;
    RecordingWindows m_windows{m_hooks.calls};
    QStringList m_trace;
};
