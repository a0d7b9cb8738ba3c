#pragma once

#include "window_kinds.h"

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

// What the console and export layers announce to the open windows. A window overrides what it
// shows; the rest does nothing.
class WindowObserver
{
public:
    virtual ~WindowObserver() = default;

    // The current-conditions poll has begun its exchange with the console.
    virtual void readingPollBusy() { }
    // The current-conditions poll is over (with a new reading or the previous one).
    virtual void readingStored() { }
    // The highs-and-lows poll has begun its exchange.
    virtual void highLowsPollBusy() { }
    // The highs-and-lows poll is over.
    virtual void highLowsStored() { }
    // A lamp command holds the line, then lets it go.
    virtual void lampBusy(bool /*busy*/) { }
    // A refresh request is starting the polls, then has started them.
    virtual void pollsStarting(bool /*starting*/) { }
    // An upload has begun, then ended.
    virtual void exportBusy(bool /*busy*/) { }
    // Whether a console answered on the line, at each tick of the button enabler.
    virtual void consoleFound(bool /*found*/) { }
};

// The open windows and what they observe, and the listeners that are no window (the log export).
// Windows register when they open and leave when they close; an announcement visits the listeners
// in the order they came, then the kinds in their order, and reads each window's open state at its
// own turn, since a window may close while an earlier one handles the news.
class WindowRegistry
{
public:
    // The window of this kind is open; `observer` (may be null) hears the announcements.
    void markOpen(WindowKind kind, WindowObserver *observer = nullptr);
    // The window of this kind has closed. With an observer given, only when it is the one that
    // registered: a window that closes after another of its kind opened leaves that one alone.
    void markClosed(WindowKind kind, const WindowObserver *observer = nullptr);
    bool isOpen(WindowKind kind) const { return slot(kind).open; }
    // Lets `listener` hear the announcements to the open window of this kind in its place (a
    // test's spy that hands them on); the window still owns its registration. Returns the
    // window's observer, or null while the kind is closed (nothing is changed then).
    WindowObserver *interpose(WindowKind kind, WindowObserver *listener);
    WindowObserver *observer(WindowKind kind) const { return slot(kind).observer; }

    // `listener` hears every announcement, before the windows, until it is removed.
    void addListener(WindowObserver *listener);
    void removeListener(const WindowObserver *listener);

    template<typename... Params, typename... Args>
    void announce(void (WindowObserver::*event)(Params...), Args... args)
    {
        // A copy: a listener may leave while it hears the news.
        const std::vector<WindowObserver *> listeners = m_listeners;
        for (WindowObserver *listener : listeners)
            (listener->*event)(args...);
        for (std::size_t i = 0; i < kWindowKindCount; ++i) {
            const Slot &s = m_slots[i];
            if (s.open && s.observer)
                (s.observer->*event)(args...);
        }
    }

    // The windows an announcement reached, each by the opening it was announced to: what ends a
    // busy mark reaches only the windows the mark was set on, and only while they are still open
    // since then.
    struct Reached
    {
        std::array<quint64, kWindowKindCount> openings{};
    };
    Reached announceExportBusy();
    void announceExportDone(const Reached &reached);

    // Closes every kind and drops the listeners; for a test process between cases.
    void reset();

private:
    struct Slot
    {
        bool open = false;
        WindowObserver *observer = nullptr; // hears the announcements
        const WindowObserver *owner = nullptr; // registered the kind as open
        quint64 opening = 0; // counts the openings of this kind
    };
    const Slot &slot(WindowKind kind) const { return m_slots[static_cast<std::size_t>(kind)]; }
    Slot &slot(WindowKind kind) { return m_slots[static_cast<std::size_t>(kind)]; }

    std::array<Slot, kWindowKindCount> m_slots{};
    std::vector<WindowObserver *> m_listeners;
};
