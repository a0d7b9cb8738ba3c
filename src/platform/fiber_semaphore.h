#pragma once

#include <deque>

class Thread;

// A counting semaphore for fibers. Signal parks the calling fiber while no unit is free; Release
// hands the unit to the longest waiter (FIFO) and posts its wake. On the event loop Signal must
// find a unit free: the event loop never waits.
class Semaphore
{
public:
    explicit Semaphore(int count = 1);
    ~Semaphore();

    Semaphore(const Semaphore &) = delete;
    Semaphore &operator=(const Semaphore &) = delete;

    void Signal();
    // Takes a unit only when one is free now; never parks.
    bool TrySignal();
    void Release();

    int available() const { return m_count; }
    int waiting() const { return static_cast<int>(m_waiters.size()); }

private:
    // A parked fiber's entry; it lives on that fiber's stack.
    struct Waiter
    {
        Thread *thread;
        bool granted = false;
    };
    void forget(Waiter *waiter);

    int m_count;
    int m_capacity;
    std::deque<Waiter *> m_waiters;
};

// Holds one unit for a scope, also while a killed fiber unwinds.
class SemaphoreLock
{
public:
    explicit SemaphoreLock(Semaphore &semaphore) : m_semaphore(&semaphore)
    {
        m_semaphore->Signal();
    }
    ~SemaphoreLock() { unlock(); }
    SemaphoreLock(const SemaphoreLock &) = delete;
    SemaphoreLock &operator=(const SemaphoreLock &) = delete;

    void unlock()
    {
        if (m_semaphore) {
            m_semaphore->Release();
            m_semaphore = nullptr;
        }
    }

private:
    Semaphore *m_semaphore;
};
