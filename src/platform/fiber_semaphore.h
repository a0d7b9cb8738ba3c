#pragma once

#include <deque>

class Thread;

// A counting semaphore for fibers. Signal parks the calling fiber while no unit is free; Release
// hands the unit to the longest waiter (FIFO) and posts its wake. The event loop never waits: there
// Signal refuses when no unit is free, and says so, instead of parking or pretending it took one.
class Semaphore
{
public:
    explicit Semaphore(int count = 1);
    ~Semaphore();

    Semaphore(const Semaphore &) = delete;
    Semaphore &operator=(const Semaphore &) = delete;

    // True when the caller now holds a unit; false only on the event loop with none free.
    bool Signal();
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
    explicit SemaphoreLock(Semaphore &semaphore)
        : m_semaphore(semaphore.Signal() ? &semaphore : nullptr)
    { }
    // Takes charge of a unit the caller has already taken (by TrySignal, say): it is given back
    // on every way out.
    struct Adopt
    {
    };
    static constexpr Adopt adopt{};
    SemaphoreLock(Semaphore &semaphore, Adopt) : m_semaphore(&semaphore) { }
    ~SemaphoreLock() { unlock(); }
    SemaphoreLock(const SemaphoreLock &) = delete;
    SemaphoreLock &operator=(const SemaphoreLock &) = delete;

    // False when the unit was refused: the guarded work must not go on.
    bool owns() const { return m_semaphore != nullptr; }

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
