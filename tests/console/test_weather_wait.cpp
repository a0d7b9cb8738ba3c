/*
 * Checks that weatherMod::wait returns at once for zero or negative durations but otherwise lets
 * ticks pass and queued events run. It also checks that a single-shot refresh timer asks the app
 * hooks once for a window refresh and traces it.
 */
#include "app.h"
#include "lambda_thread.h"
#include "my_refresh_timer.h"
#include "test_support.h"
#include "thread.h"
#include "trace_capture.h"
#include "weather_mod.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>

namespace {

using testsupport::LambdaThread;

class CountingHooks : public AppHooks
{
public:
    int refreshes = 0;
    void updateOpenWindows() override { ++refreshes; }
};

} // namespace

TEST(WeatherModWait, ZeroOrLessReturnsWithoutYielding)
{
    bool eventLoopRan = false;
    bool yieldedOnZero = true;
    std::int32_t ticksMoved = 0;
    LambdaThread thread([&] {
        // This is queued before the waits; if wait(0) or wait(-5) ran the event loop, the flag
        // would already be set when yieldedOnZero is read.
        QTimer::singleShot(0, [&] { eventLoopRan = true; });
        weatherMod::wait(0);
        weatherMod::wait(-5);
        yieldedOnZero = eventLoopRan;
        const std::int32_t start = Ticks();
        weatherMod::wait(1);
        ticksMoved = Ticks() - start;
    });
    thread.Run();
    ASSERT_TRUE(testsupport::waitUntil([&] { return thread.State() == Thread::NotRunning; }));
    EXPECT_FALSE(yieldedOnZero);
    EXPECT_GE(ticksMoved, 1);
    EXPECT_TRUE(eventLoopRan);
}

TEST(RefreshTimer, FiringAsksForARefresh)
{
    CountingHooks hooks;
    QStringList trace;
    app().setHooks(&hooks);
    testsupport::captureTrace([&](const QString &line) { trace << line; });

    weatherMod::myRefreshTimer timer;
    timer.setMode(Timer::ModeSingle);
    timer.setPeriod(10);
    timer.setEnabled(true);
    const bool fired = testsupport::waitUntil([&] { return hooks.refreshes > 0; });

    // The hooks and the trace sink are cleared before the assertion, so an early return leaves
    // nothing pointing at the local hooks or trace list.
    app().setHooks(nullptr);
    testsupport::captureTrace(nullptr);
    ASSERT_TRUE(fired);
    EXPECT_EQ(hooks.refreshes, 1);
    EXPECT_EQ(trace, QStringList({QStringLiteral("Timer Refresh")}));
}
