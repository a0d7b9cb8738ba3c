/*
 * Keeps one slot per window kind, indexed by the kind's enum value. Each slot records whether the
 * window is open, who registered it, who hears its news and how many times the kind has opened.
 * markOpen raises that count, so announceExportBusy can remember which opening it reached.
 * announceExportDone then skips a window that closed and reopened in between.
 */
#include "window_registry.h"

#include <algorithm>

void WindowRegistry::markOpen(WindowKind kind, WindowObserver *observer)
{
    Slot &s = slot(kind);
    // Opening again by the same owner while open changes nothing, so the count and any interposed
    // listener stay; any other observer takes the slot and starts a new opening.
    if (s.open && s.owner == observer)
        return;
    s.open = true;
    s.observer = observer;
    s.owner = observer;
    ++s.opening;
}

void WindowRegistry::markClosed(WindowKind kind, const WindowObserver *observer)
{
    Slot &s = slot(kind);
    if (observer && s.owner != observer)
        return;
    s.open = false;
    s.observer = nullptr;
    s.owner = nullptr;
}

WindowObserver *WindowRegistry::interpose(WindowKind kind, WindowObserver *listener)
{
    Slot &s = slot(kind);
    if (!s.open)
        return nullptr;
    WindowObserver *window = s.observer;
    s.observer = listener;
    return window;
}

void WindowRegistry::addListener(WindowObserver *listener)
{
    if (listener
        && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void WindowRegistry::removeListener(const WindowObserver *listener)
{
    std::erase(m_listeners, listener);
}

WindowRegistry::Reached WindowRegistry::announceExportBusy()
{
    Reached reached;
    for (std::size_t i = 0; i < kWindowKindCount; ++i) {
        const Slot &s = m_slots[i];
        if (!s.open || !s.observer)
            continue;
        reached.openings[i] = s.opening;
        s.observer->exportBusy(true);
    }
    return reached;
}

void WindowRegistry::announceExportDone(const Reached &reached)
{
    for (std::size_t i = 0; i < kWindowKindCount; ++i) {
        const Slot &s = m_slots[i];
        // A zero entry means the kind was closed or silent when busy was announced. Example: busy
        // reached opening 3, the window closed and reopened as 4, so it hears no false.
        if (reached.openings[i] != 0 && s.open && s.observer && s.opening == reached.openings[i])
            s.observer->exportBusy(false);
    }
}

void WindowRegistry::reset()
{
    for (Slot &s : m_slots) {
        s.open = false;
        s.observer = nullptr;
        s.owner = nullptr;
    }
    m_listeners.clear();
}
