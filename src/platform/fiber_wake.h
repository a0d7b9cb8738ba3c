#pragma once

#include "fiber_semaphore.h"

// One wake for a parked fiber, given from a signal on the event loop. A wake that comes before
// the fiber parks is kept, so the fiber then does not park at all.
class FiberWake
{
public:
    void wake()
    {
        if (m_woken)
            return;
        m_woken = true;
        if (m_parked)
            m_semaphore.Release();
    }
    void wait()
    {
        if (m_woken)
            return;
        m_parked = true;
        try {
            m_semaphore.Signal();
        } catch (...) {
            m_parked = false;
            throw;
        }
    }

private:
    Semaphore m_semaphore{0};
    bool m_woken = false;
    bool m_parked = false;
};
