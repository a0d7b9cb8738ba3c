/*
 * Exercises WindowRegistry, which keeps at most one observer per window kind and delivers
 * announcements to plain listeners first and then to the open windows in the kinds' fixed order.
 * Listener stands in for a window: open and close register and unregister it under its kind, and
 * each notification appends its name to a list the fixture shares, so the order of hearing can be
 * compared. A close clears a kind only when the closing observer is the one registered, and an
 * export's busy and done marks pair up through the Reached value that announceExportBusy returns.
 */
#include "window_registry.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A window of one kind that writes down what it hears and may act on the registry meanwhile.
class Listener : public WindowObserver
{
public:
    // heard is held by reference, so it must outlive the listener; the fixture's list does.
    Listener(WindowRegistry &registry, WindowKind kind, QString name, QStringList &heard)
        : m_registry(registry), m_kind(kind), m_name(std::move(name)), m_heard(heard)
    { }
    void open() { m_registry.markOpen(m_kind, this); }
    void close() { m_registry.markClosed(m_kind, this); }

    std::function<void()> onReading;

    void readingStored() override
    {
        // The name is recorded before onReading runs, so a listener that changes the registry from
        // its callback is still heard itself.
        m_heard << m_name;
        if (onReading)
            onReading();
    }
    void exportBusy(bool busy) override
    {
        m_heard << m_name + (busy ? QStringLiteral(" busy") : QStringLiteral(" done"));
    }

private:
    WindowRegistry &m_registry;
    WindowKind m_kind;
    QString m_name;
    QStringList &m_heard;
};

class WindowRegistryTest : public ::testing::Test
{
protected:
    Listener &make(WindowKind kind, const char *name)
    {
        m_listeners.push_back(
            std::make_unique<Listener>(m_registry, kind, QString::fromLatin1(name), heard));
        return *m_listeners.back();
    }

    WindowRegistry m_registry;
    QStringList heard;
    // Owns every listener made; the registry holds only pointers, so the listeners stay alive for
    // the whole test, across the registry's reset in the loop below.
    std::vector<std::unique_ptr<Listener>> m_listeners;
};

TEST_F(WindowRegistryTest, AnnouncementsFollowTheKindsOrderNotTheOpeningOrder)
{
    Listener &history = make(WindowKind::historyWindow, "history");
    Listener &main = make(WindowKind::mainMonitor, "main");
    Listener &compact = make(WindowKind::CompactDisplay, "compact");
    history.open();
    compact.open();
    main.open();
    // A kind marked open without an observer counts as open but has no one to notify.
    m_registry.markOpen(WindowKind::Settings); // open, hears nothing
    m_registry.announce(&WindowObserver::readingStored);
    EXPECT_EQ(heard, QStringList({"main", "compact", "history"}));
    EXPECT_TRUE(m_registry.isOpen(WindowKind::Settings));

    heard.clear();
    compact.close();
    m_registry.announce(&WindowObserver::readingStored);
    EXPECT_EQ(heard, QStringList({"main", "history"}));
}

// A listener that is no window hears every announcement before the windows, once however often it
// is added, but not the export's busy marks, which are meant for the windows' wheels; once
// removed it hears nothing.
TEST_F(WindowRegistryTest, ListenersHearBeforeTheWindowsUntilRemoved)
{
    Listener &main = make(WindowKind::mainMonitor, "main");
    Listener &log = make(WindowKind::Settings, "log");
    main.open();
    m_registry.addListener(&log);
    m_registry.addListener(&log);
    m_registry.announce(&WindowObserver::readingStored);
    EXPECT_EQ(heard, QStringList({"log", "main"}));

    heard.clear();
    // The Reached value from the busy mark goes straight back, so the done mark reaches the same
    // opening of the main window.
    m_registry.announceExportDone(m_registry.announceExportBusy());
    EXPECT_EQ(heard, QStringList({"main busy", "main done"}));

    heard.clear();
    m_registry.removeListener(&log);
    m_registry.announce(&WindowObserver::readingStored);
    EXPECT_EQ(heard, QStringList({"main"}));
}

TEST_F(WindowRegistryTest, EachOpenStateIsReadAtItsTurn)
{
    Listener &main = make(WindowKind::mainMonitor, "main");
    Listener &inside = make(WindowKind::floatInside, "inside");
    Listener &history = make(WindowKind::historyWindow, "history");
    main.open();
    inside.open();
    history.open();
    // The first window closes a later one and itself; a window opened meanwhile further on is
    // reached in the same announcement.
    Listener &compact = make(WindowKind::CompactDisplay, "compact");
    // history is closed before its turn and is skipped; compact, a kind that comes after
    // floatInside, is opened before its turn and is heard; main has already heard and is now
    // closed.
    main.onReading = [&] {
        history.close();
        main.close();
        compact.open();
    };
    m_registry.announce(&WindowObserver::readingStored);
    EXPECT_EQ(heard, QStringList({"main", "inside", "compact"}));
    EXPECT_FALSE(m_registry.isOpen(WindowKind::mainMonitor));
}

TEST_F(WindowRegistryTest, OnlyTheRegisteredWindowClosesItsKind)
{
    Listener &first = make(WindowKind::mainMonitor, "first");
    Listener &second = make(WindowKind::mainMonitor, "second");
    first.open();
    second.open();
    // markClosed with the first window's pointer leaves the kind alone, because second has
    // replaced it.
    first.close(); // a late close of the window that was replaced
    EXPECT_TRUE(m_registry.isOpen(WindowKind::mainMonitor));
    EXPECT_EQ(m_registry.observer(WindowKind::mainMonitor), &second);
    // Without an observer argument, the kind is closed whoever holds it.
    m_registry.markClosed(WindowKind::mainMonitor);
    EXPECT_FALSE(m_registry.isOpen(WindowKind::mainMonitor));
    EXPECT_EQ(m_registry.observer(WindowKind::mainMonitor), nullptr);
}

// The end of a busy mark reaches a window only if the mark reached that same opening.
TEST_F(WindowRegistryTest, ExportDoneReachesOnlyTheWindowsTheMarkWasSetOn)
{
    enum class During { Nothing, Closed, Reopened, Replaced, Opened };
    const struct
    {
        const char *name;
        bool openAtStart;
        During during;
        QStringList expected;
    } cases[] = {
        {"open throughout", true, During::Nothing, {"first busy", "first done"}},
        {"closed throughout", false, During::Nothing, {}},
        {"closed meanwhile", true, During::Closed, {"first busy"}},
        {"closed and opened again", true, During::Reopened, {"first busy"}},
        {"another window of the kind", true, During::Replaced, {"first busy"}},
        {"opened meanwhile", false, During::Opened, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        // The cases share one fixture, so the registry is cleared and new listeners are made on
        // each round.
        m_registry.reset();
        Listener &first = make(WindowKind::mainMonitor, "first");
        Listener &second = make(WindowKind::mainMonitor, "second");
        if (c.openAtStart)
            first.open();
        // The busy mark records the openings it reached; the Reopened case expects no done mark,
        // so closing and opening the same window again counts as a new opening.
        const WindowRegistry::Reached reached = m_registry.announceExportBusy();
        switch (c.during) {
        case During::Nothing:
            break;
        case During::Closed:
            first.close();
            break;
        case During::Reopened:
            first.close();
            first.open();
            break;
        case During::Replaced:
        case During::Opened:
            second.open();
            break;
        }
        m_registry.announceExportDone(reached);
        EXPECT_EQ(heard, c.expected);
    }
}

TEST_F(WindowRegistryTest, AnInterposedListenerHearsInTheWindowsPlace)
{
    Listener &main = make(WindowKind::mainMonitor, "main");
    Listener &spy = make(WindowKind::mainMonitor, "spy");
    // With the kind not open there is no window to stand in for, so nullptr comes back; once main
    // is open, the window displaced from hearing is returned.
    EXPECT_EQ(m_registry.interpose(WindowKind::mainMonitor, &spy), nullptr);
    main.open();
    EXPECT_EQ(m_registry.interpose(WindowKind::mainMonitor, &spy), &main);
    m_registry.announce(&WindowObserver::readingStored);
    EXPECT_EQ(heard, QStringList({"spy"}));
    // The window still owns its registration.
    main.close();
    // main.close passes &main, not the spy, and still closes the kind.
    EXPECT_FALSE(m_registry.isOpen(WindowKind::mainMonitor));
}

} // namespace
