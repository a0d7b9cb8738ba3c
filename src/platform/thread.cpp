#include "thread.h"

#include "debug_log.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <cmath>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace ctx = boost::context;

namespace {

// Lazily committed by the kernel; the guard page below it turns an overflow into a fault
// instead of silent corruption.
constexpr std::size_t kFiberStackSize = 512 * 1024;

Thread *g_current = nullptr;

// Every poll runs its work in a fresh fiber; mapping, guarding and faulting in a new stack each
// time cost more than the work itself, so finished fibers hand their stacks on to the next ones.
class StackPool
{
public:
    ctx::stack_context take()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                ctx::stack_context stack = m_free.back();
                m_free.pop_back();
#if defined(__SANITIZE_ADDRESS__)
                // A fiber unwound by Kill may leave its frames' redzones behind.
                ASAN_UNPOISON_MEMORY_REGION(static_cast<char *>(stack.sp) - stack.size, stack.size);
#endif
                return stack;
            }
        }
        return ctx::protected_fixedsize_stack(kFiberStackSize).allocate();
    }

    void give(ctx::stack_context &stack) noexcept
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_free.size() < kKept) {
                m_free.push_back(stack);
                return;
            }
        }
        ctx::protected_fixedsize_stack(kFiberStackSize).deallocate(stack);
    }

private:
    // Enough for the fibers that run at once in a busy poll; more are mapped and unmapped.
    static constexpr std::size_t kKept = 4;
    std::mutex m_mutex;
    std::vector<ctx::stack_context> m_free;
};

StackPool &stackPool()
{
    // Never destroyed: a fiber that outlives static destruction still returns its stack.
    static StackPool *pool = new StackPool;
    return *pool;
}

struct PooledStack
{
    ctx::stack_context allocate() { return stackPool().take(); }
    void deallocate(ctx::stack_context &stack) noexcept { stackPool().give(stack); }
};

struct TickClock
{
    QElapsedTimer elapsed;
    double scale = 1.0;
    // Ticks counted before the last change of scale, and the clock reading at that change.
    double baseTicks = 0.0;
    qint64 baseNanos = 0;

    TickClock()
    {
        elapsed.start();
        bool ok = false;
        const double fromEnv = qEnvironmentVariable("CIRRULON_TICK_SCALE").toDouble(&ok);
        if (ok && fromEnv > 0 && std::isfinite(fromEnv))
            scale = fromEnv;
    }

    double ticksNow() const
    {
        const qint64 nanos = elapsed.nsecsElapsed();
        return baseTicks + double(nanos - baseNanos) * 60.0 * scale / 1e9;
    }
};

TickClock &tickClock()
{
    static TickClock clock;
    return clock;
}

} // namespace

struct Thread::Fiber
{
    ctx::fiber fiber;
    ctx::fiber caller;
    bool finished = false;
};

Thread::Thread(QObject *parent) : QObject(parent)
{
    m_resumeTimer.setSingleShot(true);
    connect(&m_resumeTimer, &QTimer::timeout, this, [this] { resume(m_timerToken); });
}

Thread::~Thread()
{
    Q_ASSERT_X(g_current != this, "Thread", "a thread cannot destroy itself");
    Q_ASSERT_X(!m_fiber || m_fiber->finished, "Thread",
               "a subclass's destructor must call stopFiber() first");
    stopFiber();
    // A fiber that is still not finished is unwound by boost's forced unwind here.
    m_fiber.reset();
}

void Thread::stopFiber()
{
    if (!m_fiber || m_fiber->finished || g_current == this)
        return;
    // Unwind the parked fiber now so that its guards release what it holds.
    m_killRequested = true;
    m_parked = true;
    resume(m_wakeToken);
}

Thread *Thread::current()
{
    return g_current;
}

void Thread::Run()
{
    if (m_state != NotRunning)
        return;
    m_killRequested = false;
    m_fiber = std::make_unique<Fiber>();
    Fiber *f = m_fiber.get();
    f->fiber = ctx::fiber(std::allocator_arg, PooledStack(), [this, f](ctx::fiber &&caller) {
        f->caller = std::move(caller);
        try {
            if (!m_killRequested)
                Event_Run();
        } catch (const ThreadKilled &) {
            qCDebug(lcFiber) << "thread unwound after Kill";
        } catch (const std::exception &e) {
            qCCritical(lcFiber) << "thread ended by an exception:" << e.what();
        }
        f->finished = true;
        return std::move(f->caller);
    });
    m_state = Running;
    m_parked = true;
    scheduleResume(0, false);
}

int Thread::State() const
{
    return m_state;
}

void Thread::Kill()
{
    if (!m_fiber || m_fiber->finished)
        return;
    m_killRequested = true;
    if (m_parked && g_current != this)
        scheduleResume(0, false);
}

void Thread::scheduleResume(int delayMs, bool precise)
{
    const std::uint64_t token = ++m_wakeToken;
    // Any earlier timed resume is spent: only the newest token resumes the fiber.
    m_resumeTimer.stop();
    if (delayMs <= 0) {
        QMetaObject::invokeMethod(
            this, [this, token] { resume(token); }, Qt::QueuedConnection);
        return;
    }
    m_timerToken = token;
    m_resumeTimer.setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer);
    m_resumeTimer.start(delayMs);
}

void Thread::wakeEarly()
{
    if (!m_wakeable || !m_parked || m_wokenEarly)
        return;
    m_wokenEarly = true;
    scheduleResume(0, false);
}

bool Thread::sleepRealMsOrWake(int ms)
{
    Thread *thread = Thread::current();
    Q_ASSERT_X(thread, "sleepRealMsOrWake", "called outside a fiber");
    if (!thread) {
        qCCritical(lcFiber) << "sleepRealMsOrWake called outside a fiber";
        return false;
    }
    thread->m_wokenEarly = false;
    if (ms <= 0) {
        thread->checkKilled();
        return false;
    }
    thread->m_wakeable = true;
    thread->scheduleResume(ms, true);
    try {
        thread->park(Thread::Sleeping);
    } catch (...) {
        thread->m_wakeable = false;
        throw;
    }
    thread->m_wakeable = false;
    return std::exchange(thread->m_wokenEarly, false);
}

void Thread::resume(std::uint64_t token)
{
    if (!m_fiber || !m_parked || token != m_wakeToken)
        return;
    // Only the event loop resumes fibers; a fiber never resumes another.
    if (g_current) {
        QMetaObject::invokeMethod(
            this, [this, token] { resume(token); }, Qt::QueuedConnection);
        return;
    }
    m_parked = false;
    m_state = Running;
    g_current = this;
    m_fiber->fiber = std::move(m_fiber->fiber).resume();
    g_current = nullptr;
    if (m_fiber->finished) {
        m_fiber.reset();
        m_state = NotRunning;
        m_parked = false;
        emit finished();
    }
}

void Thread::park(int state)
{
    Q_ASSERT(g_current == this);
    m_state = state;
    m_parked = true;
    m_fiber->caller = std::move(m_fiber->caller).resume();
    checkKilled();
}

void Thread::checkKilled()
{
    if (m_killRequested)
        throw ThreadKilled{};
}

std::int32_t Ticks()
{
    const double ticks = tickClock().ticksNow();
    // Wraps like the framework's counter; callers compare differences.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks)));
}

double tickScale()
{
    return tickClock().scale;
}

void setTickScale(double scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    TickClock &clock = tickClock();
    clock.baseTicks = clock.ticksNow();
    clock.baseNanos = clock.elapsed.nsecsElapsed();
    clock.scale = scale;
}

bool inFiber()
{
    return g_current != nullptr;
}

void waitTicks(int ticks)
{
    if (ticks <= 0)
        return;
    Thread *thread = Thread::current();
    Q_ASSERT_X(thread, "waitTicks", "called outside a fiber");
    if (!thread) {
        qCCritical(lcFiber) << "waitTicks called outside a fiber";
        return;
    }
    const std::int32_t start = Ticks();
    for (;;) {
        const std::int32_t passed = static_cast<std::int32_t>(static_cast<std::uint32_t>(Ticks())
                                                              - static_cast<std::uint32_t>(start));
        if (passed >= ticks)
            break;
        const double remaining = double(ticks - passed);
        const int ms = std::max(1, int(std::ceil(remaining * 1000.0 / 60.0 / tickScale())));
        // Precise also for long waits: a coarse timer may wake 5 % late.
        thread->scheduleResume(ms, true);
        thread->park(Thread::Sleeping);
    }
    thread->checkKilled();
}

void yieldNow()
{
    Thread *thread = Thread::current();
    if (!thread)
        return;
    thread->scheduleResume(0, false);
    thread->park(Thread::Running);
}

void sleepRealMs(int ms)
{
    Thread *thread = Thread::current();
    Q_ASSERT_X(thread, "sleepRealMs", "called outside a fiber");
    if (!thread) {
        qCCritical(lcFiber) << "sleepRealMs called outside a fiber";
        return;
    }
    if (ms <= 0) {
        thread->checkKilled();
        return;
    }
    thread->scheduleResume(ms, true);
    thread->park(Thread::Sleeping);
}
