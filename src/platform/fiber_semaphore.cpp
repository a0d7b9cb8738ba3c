/*
 * Counts free units in m_count, capped at the starting count. Signal takes one, or queues a Waiter
 * held on the fiber's stack and parks until Release hands it a unit directly.
 */
#include "fiber_semaphore.h"

#include "debug_log.h"
#include "thread.h"

#include <algorithm>

Semaphore::Semaphore(int count) : m_count(count), m_capacity(count) { }

Semaphore::~Semaphore()
{
    if (!m_waiters.empty())
        qCWarning(lcFiber) << "semaphore destroyed with" << m_waiters.size() << "waiters";
}

bool Semaphore::TrySignal()
{
    if (m_count <= 0)
        return false;
    --m_count;
    return true;
}

bool Semaphore::Signal()
{
    if (TrySignal())
        return true;
    Thread *thread = Thread::current();
    if (!thread) {
        // The event loop must never wait; a lock that only non-waiting code holds is always free
        // there, so reaching this is a programming error.
        qCCritical(lcFiber) << "Semaphore::Signal on the event loop found no free unit";
        return false;
    }
    Waiter waiter{thread};
    m_waiters.push_back(&waiter);
    try {
        while (!waiter.granted)
            thread->park(Thread::Waiting);
    } catch (...) {
        // A unit granted just before the unwind is passed on rather than lost; an ungranted entry
        // must leave the queue, as it points into this unwinding stack.
        if (waiter.granted)
            Release();
        else
            forget(&waiter);
        throw;
    }
    return true;
}

void Semaphore::Release()
{
    // The unit goes straight to the waiter without touching m_count, so a TrySignal in between
    // cannot take it.
    if (!m_waiters.empty()) {
        Waiter *waiter = m_waiters.front();
        m_waiters.pop_front();
        waiter->granted = true;
        waiter->thread->scheduleResume(0, false);
        return;
    }
    if (m_count >= m_capacity) {
        qCWarning(lcFiber) << "Semaphore::Release without a matching Signal";
        return;
    }
    ++m_count;
}

void Semaphore::forget(Waiter *waiter)
{
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
}
