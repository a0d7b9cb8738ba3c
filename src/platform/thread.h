#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>

// Cooperative threads run as fibers on the GUI thread. A fiber switches only where it waits
// (waitTicks, Semaphore::Signal, sleepRealMs) or yields, and it is resumed only by the scheduler
// from the Qt event loop, so program code never runs on two threads at the same instant.
class Thread : public QObject
{
    Q_OBJECT
public:
    // The framework's thread states; 4 means not running (before the first run and after each).
    enum StateCode { Running = 0, Waiting = 1, Suspended = 2, Sleeping = 3, NotRunning = 4 };

    explicit Thread(QObject *parent = nullptr);
    ~Thread() override;

    // Starts Event_Run on a new fiber at the next turn of the event loop and returns at once.
    // Does nothing while the thread is running.
    void Run();
    int State() const;
    // Asks the thread to stop: it unwinds at its next park (at once when parked now), releasing
    // what its RAII guards hold.
    void Kill();
    bool isKilled() const { return m_killRequested; }

    // The thread whose fiber is running now, or null on the event loop.
    static Thread *current();

    // Parks the running fiber for up to `ms` real milliseconds, or until wakeEarly() ends the
    // wait sooner; true when it did. Must be called in a fiber.
    static bool sleepRealMsOrWake(int ms);
    // Ends a sleepRealMsOrWake of this thread at the next turn of the event loop; does nothing
    // when the thread is not parked there.
    void wakeEarly();

signals:
    void finished();

protected:
    virtual void Event_Run() = 0;
    // Unwinds a parked fiber now, so its guards run while the object is still whole. Every
    // subclass's destructor calls it first: by the time ~Thread runs, the subclass's members
    // that the fiber's frames refer to are already gone.
    void stopFiber();

private:
    struct Fiber;

    void resume(std::uint64_t token);
    void park(int state);
    void scheduleResume(int delayMs, bool precise);
    void checkKilled();

    std::unique_ptr<Fiber> m_fiber;
    int m_state = NotRunning;
    bool m_killRequested = false;
    bool m_parked = false;
    std::uint64_t m_wakeToken = 0;
    // One timer per thread for its timed resumes, so a wait that ends early leaves no stray
    // timer behind to wake the event loop later.
    QTimer m_resumeTimer;
    std::uint64_t m_timerToken = 0;
    bool m_wakeable = false;
    bool m_wokenEarly = false;

    friend void waitTicks(int ticks);
    friend void yieldNow();
    friend void sleepRealMs(int ms);
    friend class Semaphore;
};

// Ticks of 1/60 s since the program started, counted from one monotonic clock and sped up by
// the tick scale.
std::int32_t Ticks();
// The speed-up of tick waits and timer periods: CIRRULON_TICK_SCALE, default 1.
double tickScale();
// Test hook: changes the speed-up for the rest of the process.
void setTickScale(double scale);

// Parks the running fiber until Ticks() has moved on by n; n <= 0 returns at once.
// Must be called in a fiber.
void waitTicks(int ticks);
// Gives the event loop one turn; outside a fiber it does nothing.
void yieldNow();
// Parks the running fiber for a real-time span that the tick speed-up never shortens (line
// allowances, network time-outs). Must be called in a fiber.
void sleepRealMs(int ms);
// True while code runs in a fiber.
bool inFiber();

// Thrown inside a fiber to unwind it after Kill. Code that catches everything must rethrow it.
struct ThreadKilled
{
};
