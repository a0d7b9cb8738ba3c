/*
 * Times each tick wait on a fiber thread against its nominal length, then, once that thread
 * signals finished, enables a single-shot Timer, times its period the same way and quits the event
 * loop.
 */
#include "thread.h"
#include "timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

// How long the start-up's tick waits really take: the 600-tick start-up wait and a poll's two
// 100-tick waits, 800 ticks in all, then one 10 s Timer period. Run: build/bench/tick_wait
namespace {

class StartupWaits : public Thread
{
protected:
    void Event_Run() override
    {
        QElapsedTimer total;
        total.start();
        for (const int ticks : {600, 100, 100}) {
            QElapsedTimer one;
            one.start();
            waitTicks(ticks);
            // A tick counts as 1/60 s divided by tickScale(): with a scale of 1, 600 ticks mandate
            // 10,000 ms.
            report("wait", ticks * 1000.0 / 60.0 / tickScale(), one.nsecsElapsed() / 1e6);
        }
        report("start-up waits", 800 * 1000.0 / 60.0 / tickScale(), total.nsecsElapsed() / 1e6);
    }

public:
    static void report(const char *what, double mandatedMs, double tookMs)
    {
        // The last column is the relative overrun: 10,050 ms taken against 10,000 mandated prints
        // +0.50 %.
        std::printf("%-16s mandated %8.1f ms  took %8.1f ms  %+6.2f %%\n", what, mandatedMs, tookMs,
                    (tookMs / mandatedMs - 1) * 100);
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    StartupWaits waits;
    Timer period;
    QElapsedTimer sincePeriodStart;
    // Left disabled until the waits finish, so the period is timed from the start set in the
    // finished handler.
    period.setEnabled(false);
    period.setMode(Timer::ModeSingle);
    period.setPeriod(10000);
    period.setAction([&] {
        StartupWaits::report("Timer period", 10000 / tickScale(),
                             sincePeriodStart.nsecsElapsed() / 1e6);
        application.quit();
    });
    QObject::connect(&waits, &Thread::finished, &application, [&] {
        sincePeriodStart.start();
        period.setEnabled(true);
    });
    waits.Run();
    return application.exec();
}
