/*
 * Tests cooperative fibers: a LambdaThread runs a lambda as a Thread, and the tests wait for the
 * end with waitUntil, then check in what order bodies ran, that they switched only at yieldNow,
 * waitTicks or a semaphore wait, and how they stopped. Semaphore and SemaphoreLock are checked for
 * FIFO handover, adopted units, refusal of a taken unit outside a fiber, and release when a parked
 * fiber is killed or destroyed. Stack reuse is checked by filling deep frames with a pattern.
 * Timer modes and a real-time sleep that wakeEarly can end close the tests.
 */
#include "fiber_semaphore.h"
#include "lambda_thread.h"
#include "test_support.h"
#include "thread.h"
#include "timer.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using testsupport::waitUntil;

namespace {

using testsupport::LambdaThread;

// True when every listed thread is NotRunning; an empty list gives true.
bool allStopped(std::initializer_list<Thread *> threads)
{
    for (Thread *t : threads)
        if (t->State() != Thread::NotRunning)
            return false;
    return true;
}

// Its destructor sets the flag, which shows that the fiber's frame was unwound and not just left.
struct ReleaseProbe
{
    bool *destroyed;
    // Writes through the pointer, so the flag must outlive the probe.
    ~ReleaseProbe() { *destroyed = true; }
};

} // namespace

TEST(Fibers, SwitchOnlyAtYieldsAndWaits)
{
    QStringList log;
    LambdaThread a([&] {
        log << "a1";
        yieldNow();
        log << "a2";
        waitTicks(1);
        log << "a3";
    });
    LambdaThread b([&] {
        log << "b1";
        log << "b2";
        yieldNow();
        log << "b3";
    });
    a.Run();
    b.Run();
    // Both bodies are only scheduled by Run; nothing has been logged yet.
    EXPECT_TRUE(log.isEmpty()) << "Run must not start the body before the event loop turns";
    ASSERT_TRUE(waitUntil([&] { return allStopped({&a, &b}); }));
    // a1, a yields; b1, b2, b yields; a2, a waits a tick; b3, b ends; a3 after the tick.
    EXPECT_EQ(log, QStringList({"a1", "b1", "b2", "a2", "b3", "a3"}));
}

TEST(Fibers, NonPositiveWaitDoesNotSwitch)
{
    QStringList log;
    LambdaThread a([&] {
        log << "a1";
        // Zero and negative tick counts return without yielding, so a2 comes before b1.
        waitTicks(0);
        waitTicks(-5);
        log << "a2";
    });
    LambdaThread b([&] { log << "b1"; });
    a.Run();
    b.Run();
    ASSERT_TRUE(waitUntil([&] { return allStopped({&a, &b}); }));
    EXPECT_EQ(log, QStringList({"a1", "a2", "b1"}));
}

TEST(Fibers, WaitOfOneTickLetsTheCounterMove)
{
    std::int32_t before = 0;
    std::int32_t after = 0;
    LambdaThread a([&] {
        before = Ticks();
        waitTicks(1);
        after = Ticks();
    });
    a.Run();
    ASSERT_TRUE(waitUntil([&] { return a.State() == Thread::NotRunning; }));
    // A wait of one tick lets the tick counter move by at least 1.
    EXPECT_GE(after - before, 1);
}

TEST(Fibers, SemaphoreHandsOverInFifoOrder)
{
    Semaphore sem(1);
    QStringList order;
    LambdaThread holder([&] {
        SemaphoreLock lock(sem);
        order << "holder";
        waitTicks(3);
    });
    auto waiterBody = [&](const QString &name) {
        // name is captured by value because the parameter is gone once waiterBody returns; sem and
        // order are the test's own locals.
        return [&, name] {
            SemaphoreLock lock(sem);
            order << name;
            yieldNow();
        };
    };
    LambdaThread w1(waiterBody("w1"));
    LambdaThread w2(waiterBody("w2"));
    LambdaThread w3(waiterBody("w3"));
    // The holder takes the unit and waits 3 ticks, while w1, w2 and w3 queue in the order of their
    // Run calls.
    holder.Run();
    w1.Run();
    w2.Run();
    w3.Run();
    ASSERT_TRUE(waitUntil([&] { return allStopped({&holder, &w1, &w2, &w3}); }));
    EXPECT_EQ(order, QStringList({"holder", "w1", "w2", "w3"}));
    // After the last waiter ends, the one unit is free again and the queue is empty.
    EXPECT_EQ(sem.available(), 1);
    EXPECT_EQ(sem.waiting(), 0);
}

// A unit taken without waiting and handed to a lock is given back when the lock goes, also when an
// exception leaves the scope.
TEST(Fibers, AnAdoptedUnitIsGivenBackOnEveryWayOut)
{
    Semaphore sem(1);
    // TrySignal takes the free unit without waiting, and the lock below adopts it instead of
    // taking another.
    ASSERT_TRUE(sem.TrySignal());
    {
        const SemaphoreLock lock(sem, SemaphoreLock::adopt);
        EXPECT_TRUE(lock.owns());
        EXPECT_EQ(sem.available(), 0);
    }
    EXPECT_EQ(sem.available(), 1);

    ASSERT_TRUE(sem.TrySignal());
    try {
        const SemaphoreLock lock(sem, SemaphoreLock::adopt);
        // The lock's destructor runs while the exception leaves the scope and gives the unit back.
        throw std::runtime_error("write failed");
    } catch (const std::runtime_error &) { }
    EXPECT_EQ(sem.available(), 1);
}

TEST(Fibers, KillUnwindsAParkedThreadAndReleasesItsLock)
{
    Semaphore sem(1);
    bool unwound = false;
    bool reachedEnd = false;
    LambdaThread sleeper([&] {
        ReleaseProbe probe{&unwound};
        SemaphoreLock lock(sem);
        // A wait of this many ticks does not end during the test, so only Kill can end the body.
        waitTicks(60 * 3600);
        reachedEnd = true;
    });
    sleeper.Run();
    ASSERT_TRUE(waitUntil([&] { return sleeper.State() == Thread::Sleeping; }));
    EXPECT_EQ(sem.available(), 0);
    sleeper.Kill();
    ASSERT_TRUE(waitUntil([&] { return sleeper.State() == Thread::NotRunning; }));
    // Kill ran the destructors of the parked frame: the probe was destroyed, the lock released,
    // and the line after the wait never ran.
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(reachedEnd);
    EXPECT_EQ(sem.available(), 1);

    // A killed thread can run again.
    sleeper.Run();
    ASSERT_TRUE(waitUntil([&] { return sleeper.State() == Thread::Sleeping; }));
    sleeper.Kill();
    ASSERT_TRUE(waitUntil([&] { return sleeper.State() == Thread::NotRunning; }));
}

TEST(Fibers, KillOfAWaiterLeavesTheQueueInOrder)
{
    Semaphore sem(1);
    QStringList order;
    LambdaThread holder([&] {
        SemaphoreLock lock(sem);
        waitTicks(2);
    });
    LambdaThread doomed([&] {
        SemaphoreLock lock(sem);
        order << "doomed";
    });
    LambdaThread next([&] {
        SemaphoreLock lock(sem);
        order << "next";
    });
    holder.Run();
    doomed.Run();
    next.Run();
    // Both later threads are queued behind the holder before one of them is killed.
    ASSERT_TRUE(waitUntil([&] { return sem.waiting() == 2; }));
    doomed.Kill();
    ASSERT_TRUE(waitUntil([&] { return allStopped({&holder, &doomed, &next}); }));
    // The killed waiter leaves the queue without ever taking the unit, and the next in line gets
    // it.
    EXPECT_EQ(order, QStringList({"next"}));
    EXPECT_EQ(sem.available(), 1);
}

TEST(Fibers, KillAfterTheUnitWasHandedOverPassesItOn)
{
    Semaphore sem(1);
    QStringList order;
    LambdaThread doomed([&] {
        SemaphoreLock lock(sem);
        order << "doomed";
    });
    LambdaThread next([&] {
        SemaphoreLock lock(sem);
        order << "next";
    });
    LambdaThread holder([&] {
        // The holder runs in a fiber, takes the free unit, then starts the two others so they
        // queue behind it during its one-tick wait.
        sem.Signal();
        doomed.Run();
        next.Run();
        waitTicks(1);
        // The unit goes to doomed, which is killed before it wakes.
        sem.Release();
        doomed.Kill();
    });
    holder.Run();
    ASSERT_TRUE(waitUntil([&] { return allStopped({&holder, &doomed, &next}); }));
    EXPECT_EQ(order, QStringList({"next"}));
    // The unit handed to the killed fiber passed on to next and came back afterwards.
    EXPECT_EQ(sem.available(), 1);
}

TEST(Fibers, RunWhileRunningDoesNothing)
{
    LambdaThread a([&] { waitTicks(2); });
    a.Run();
    // A second Run before the first body has ended starts nothing.
    a.Run();
    ASSERT_TRUE(waitUntil([&] { return a.State() != Thread::NotRunning && a.runs == 1; }));
    a.Run();
    ASSERT_TRUE(waitUntil([&] { return a.State() == Thread::NotRunning; }));
    // The runs counter shows that only one run took place; a Run after the end starts a second
    // one.
    EXPECT_EQ(a.runs, 1);
    a.Run();
    ASSERT_TRUE(waitUntil([&] { return a.runs == 2 && a.State() == Thread::NotRunning; }));
}

TEST(Fibers, DestroyingAParkedThreadReleasesItsLock)
{
    Semaphore sem(1);
    bool unwound = false;
    {
        LambdaThread sleeper([&] {
            ReleaseProbe probe{&unwound};
            SemaphoreLock lock(sem);
            waitTicks(60 * 3600);
        });
        sleeper.Run();
        ASSERT_TRUE(waitUntil([&] { return sleeper.State() == Thread::Sleeping; }));
    }
    EXPECT_TRUE(unwound);
    EXPECT_EQ(sem.available(), 1);
}

namespace {

// Fills most of a fiber's stack with a pattern in nested frames and checks it on the way back.
std::uint64_t fillDeepFrames(int depth, std::uint64_t seed)
{
    // 512 values of 8 bytes, 4 KiB per frame; volatile keeps the stores and the later reads in
    // memory.
    volatile std::uint64_t frame[512];
    for (std::size_t i = 0; i < std::size(frame); ++i)
        frame[i] = seed + i;
    // Deeper frames run between the fill and the check, so any overlap of frames would change this
    // frame's values.
    const std::uint64_t below = depth > 0 ? fillDeepFrames(depth - 1, seed + 1) : 0;
    std::uint64_t sum = below;
    for (std::size_t i = 0; i < std::size(frame); ++i)
        sum += frame[i] - (seed + i);
    // The sum is 0 only when every value in every frame came back as written.
    return sum;
}

} // namespace

// Stacks go on from finished fibers to new ones: a stack that a killed fiber left deep inside
// its frames, and every stack when more fibers end than are kept, must serve the next fibers
// whole, to their full depth.
TEST(Fibers, StacksLeftByFinishedAndKilledFibersServeTheNextOnes)
{
    constexpr int kDepth = 90; // about 370 KiB of the 512 KiB stack
    {
        LambdaThread doomed([&] {
            // The killed fiber leaves its stack used about halfway down.
            fillDeepFrames(kDepth / 2, 1);
            waitTicks(60 * 3600);
        });
        doomed.Run();
        ASSERT_TRUE(waitUntil([&] { return doomed.State() == Thread::Sleeping; }));
        doomed.Kill();
        ASSERT_TRUE(waitUntil([&] { return doomed.State() == Thread::NotRunning; }));
    }
    std::vector<std::unique_ptr<LambdaThread>> threads;
    // Starting at 1, a fiber whose body never ran cannot pass the check for 0.
    std::vector<std::uint64_t> sums(8, 1);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        threads.push_back(std::make_unique<LambdaThread>([&sums, i] {
            // Yielding first keeps all eight fibers alive at once before any of them goes deep.
            yieldNow();
            sums[i] = fillDeepFrames(kDepth, i * 1000);
        }));
        threads.back()->Run();
    }
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &t : threads)
            if (t->State() != Thread::NotRunning)
                return false;
        return true;
    }));
    for (std::size_t i = 0; i < sums.size(); ++i)
        EXPECT_EQ(sums[i], 0u) << "fiber " << i;
    // Destroying all eight fibers frees their stacks before one more fiber runs to full depth.
    threads.clear();
    LambdaThread again([&] { sums[0] = fillDeepFrames(kDepth, 7); });
    again.Run();
    ASSERT_TRUE(waitUntil([&] { return again.State() == Thread::NotRunning && again.runs == 1; }));
    EXPECT_EQ(sums[0], 0u);
}

TEST(Fibers, EventLoopTakesAFreeUnitWithoutWaiting)
{
    Semaphore sem(1);
    // Outside a fiber, TrySignal takes a free unit and returns false once it is taken.
    EXPECT_TRUE(sem.TrySignal());
    EXPECT_FALSE(sem.TrySignal());
    sem.Release();
    // Signal outside a fiber also takes a free unit without waiting.
    sem.Signal();
    EXPECT_EQ(sem.available(), 0);
    sem.Release();
    sem.Release(); // an unmatched release does not raise the count past its start
    EXPECT_EQ(sem.available(), 1);
}

TEST(Fibers, EventLoopIsRefusedATakenUnitAndItsLockHoldsNothing)
{
    Semaphore sem(1);
    ASSERT_TRUE(sem.Signal());
    // Outside a fiber a taken unit is refused instead of waited for.
    EXPECT_FALSE(sem.Signal());
    {
        SemaphoreLock refused(sem);
        EXPECT_FALSE(refused.owns());
    }
    // The refused lock released nothing: the first holder still has the unit.
    EXPECT_EQ(sem.available(), 0);
    sem.Release();
    EXPECT_EQ(sem.available(), 1);
    SemaphoreLock taken(sem);
    EXPECT_TRUE(taken.owns());
}

TEST(Timers, SingleShotFiresOnceAndCanBeEnabledAgain)
{
    Timer timer;
    int fired = 0;
    timer.setAction([&] { ++fired; });
    // A single-shot timer turns itself off after firing; enabling it again gives one more firing.
    timer.setMode(Timer::ModeSingle);
    timer.setPeriod(10);
    timer.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
    EXPECT_FALSE(timer.Enabled());
    timer.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return fired == 2; }));
}

TEST(Timers, RepeatingFiresUntilDisabled)
{
    Timer timer;
    int fired = 0;
    timer.setAction([&] {
        if (++fired == 3)
            timer.setEnabled(false);
    });
    timer.setMode(Timer::ModeMultiple);
    timer.setPeriod(5);
    timer.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return fired == 3; }));
    EXPECT_FALSE(timer.Enabled());
}

TEST(Timers, DisabledTimerNeverFires)
{
    Timer timer;
    int fired = 0;
    timer.setAction([&] { ++fired; });
    timer.setEnabled(false);
    timer.setPeriod(1);
    Timer probe;
    bool probeFired = false;
    probe.setAction([&] { probeFired = true; });
    probe.setMode(Timer::ModeSingle);
    // The probe's 50 ms is many times the disabled timer's period of 1, so an enabled timer would
    // have fired by then.
    probe.setPeriod(50);
    ASSERT_TRUE(waitUntil([&] { return probeFired; }));
    EXPECT_EQ(fired, 0);
}

// A timed wait that may be ended early: wakeEarly ends it at once, a later wait of the same fiber
// takes its whole time, a wake for a fiber that is not in such a wait is dropped, and Kill
// unwinds the wait.
TEST(Fibers, ATimedWaitEndsEarlyOnlyWhenWoken)
{
    std::vector<bool> woken;
    std::vector<qint64> waitedMs;
    LambdaThread sleeper([&] {
        for (int ms : {60000, 300}) {
            QElapsedTimer waited;
            waited.start();
            // The first wait of 60 s can end early only through wakeEarly; the second, of 300 ms,
            // must run its full time.
            woken.push_back(Thread::sleepRealMsOrWake(ms));
            waitedMs.push_back(waited.elapsed());
        }
    });
    // Not parked yet: nothing to wake, and nothing kept for later.
    sleeper.wakeEarly();
    sleeper.Run();
    ASSERT_TRUE(waitUntil([&] { return sleeper.State() == Thread::Sleeping; }));
    // Waking the parked sleeper ends its first wait; the earlier wake before Run was not kept for
    // it.
    sleeper.wakeEarly();
    // The longer limit still lies far below the 60 s the first wait would take unwoken.
    ASSERT_TRUE(waitUntil([&] { return sleeper.State() == Thread::NotRunning; }, 15000));
    ASSERT_EQ(woken.size(), 2u);
    EXPECT_TRUE(woken[0]);
    EXPECT_LT(waitedMs[0], 15000);
    EXPECT_FALSE(woken[1]);
    // A precise timer may fire a millisecond early; a stray wake would be far sooner.
    EXPECT_GE(waitedMs[1], 290);

    bool reachedEnd = false;
    LambdaThread doomed([&] {
        // Kill unwinds this wait too, so the flag is never set.
        Thread::sleepRealMsOrWake(60000);
        reachedEnd = true;
    });
    doomed.Run();
    ASSERT_TRUE(waitUntil([&] { return doomed.State() == Thread::Sleeping; }));
    doomed.Kill();
    ASSERT_TRUE(waitUntil([&] { return doomed.State() == Thread::NotRunning; }));
    EXPECT_FALSE(reachedEnd);
}
