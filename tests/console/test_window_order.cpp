// The order in which the console's news reaches the open windows, one table for the reading, the
// highs and lows and the lamp command. A window may close while an earlier one is refreshed: its
// open state is read at its own turn.
#include "get_high_low_thread.h"
#include "light_control_thread.h"
#include "poll_harness.h"

#include <QHash>

#include <map>
#include <optional>

namespace {

// Names a recorded call and the window that closes while that call is being recorded, so later
// windows see the close at their own turn.
struct Closing
{
    QString whenCalled; // the recorded call during which...
    QString window; // ...this window closes
};

// Reading is delivered by a direct poll, while HighLows and Lamp start worker threads that deliver
// waits for.
enum class News { Reading, HighLows, Lamp };

// One table row: the windows open before delivery, an optional close during delivery, and the
// calls expected in order.
struct OrderCase
{
    const char *name;
    News news;
    QStringList open;
    std::optional<Closing> closing;
    QStringList expected;
};

const QStringList kAllWindows{"main",    "inside", "outside",  "extended", "compact",
                              "history", "light",  "highlows", "drawer"};

WindowKind kindOf(const QString &window)
{
    static const QHash<QString, WindowKind> kinds{
        {"main", WindowKind::mainMonitor},       {"inside", WindowKind::floatInside},
        {"outside", WindowKind::floatOutside},   {"extended", WindowKind::extendedMonitor},
        {"compact", WindowKind::CompactDisplay}, {"history", WindowKind::historyWindow},
        {"light", WindowKind::LightControl},     {"highlows", WindowKind::HighLows},
        {"drawer", WindowKind::highLowDrawer},
    };
    // A name missing from the table gives a default-constructed WindowKind; every name in
    // kAllWindows is listed.
    return kinds.value(window);
}

// Stand-ins for the open windows that write down what they hear and close a window during one
// of those calls when a case asks for it.
class OrderWindow : public WindowObserver
{
public:
    OrderWindow(const QString &name, class WindowOrder &test) : m_name(name), m_test(test) { }
    // On destruction the window marks its own kind closed, passing itself as the observer.
    ~OrderWindow() override { app().windows().markClosed(kindOf(m_name), this); }

    void readingPollBusy() override { recordIf("main", "busy"); }
    // Main records the reading and the end of its busy mark in the same call; light, highlows and
    // drawer ignore readings, and every other window records only the reading.
    void readingStored() override
    {
        if (m_name == "main") {
            record("reading");
            record("done");
        } else if (m_name != "light" && m_name != "highlows" && m_name != "drawer") {
            record("reading");
        }
    }
    void highLowsPollBusy() override { recordIf("highlows", "busy"); }
    // Every open window gets this call, but only highlows records done then record, and only
    // drawer records its record.
    void highLowsStored() override
    {
        if (m_name == "highlows") {
            record("done");
            record("record");
        }
        recordIf("drawer", "record");
    }
    // Only the light window records lamp news: busy for true and done for false.
    void lampBusy(bool busy) override { recordIf("light", busy ? "busy" : "done"); }

private:
    void recordIf(const char *name, const char *what)
    {
        if (m_name == QLatin1String(name))
            record(what);
    }
    void record(const char *what);

    QString m_name;
    class WindowOrder &m_test;
};

class WindowOrder : public ConsoleLinkTest
{
protected:
    void SetUp() override
    {
        ConsoleLinkTest::SetUp();
        // One observer per window name lives for the whole test; opening and closing only change
        // its registration.
        for (const QString &window : kAllWindows)
            m_windows[window] = std::make_unique<OrderWindow>(window, *this);
    }

    void TearDown() override
    {
        for (const QString &window : kAllWindows)
            closeWindow(window);
        ConsoleLinkTest::TearDown();
    }

public:
    void openWindow(const QString &window)
    {
        app().windows().markOpen(kindOf(window), m_windows.at(window).get());
    }
    void closeWindow(const QString &window) { app().windows().markClosed(kindOf(window)); }

    void record(const QString &call)
    {
        // The call is logged before any close it triggers, so the closing call itself still
        // appears in the list.
        calls << call;
        if (closing && closing->whenCalled == call)
            closeWindow(closing->window);
    }

protected:
    bool deliver(News news)
    {
        using namespace weatherMod;
        // A thread that was never created counts as idle.
        const auto idle
            = [](const Thread *thread) { return !thread || thread->State() == Thread::NotRunning; };
        switch (news) {
        case News::Reading:
            // The reading poll runs here and its result is the outcome; the other news is waited
            // on below.
            return runPoll();
        case News::HighLows:
            refreshHighLows();
            break;
        case News::Lamp:
            controlLight(1);
            break;
        }
        // Waits, with a limit of 20000, until the high/low, light control and weather threads have
        // all stopped, so every notice is recorded before the calls are compared.
        return testsupport::waitUntil(
            [&] {
                return idle(myGetHighLowThread.get()) && idle(myLightControl.get())
                    && idle(myGetWeatherThread.get());
            },
            20000);
    }

    QStringList calls;
    std::optional<Closing> closing;
    std::map<QString, std::unique_ptr<OrderWindow>> m_windows;
};

// Defined after WindowOrder because it calls a member of that class, which must be complete here.
void OrderWindow::record(const char *what)
{
    m_test.record(m_name + QLatin1Char(' ') + QLatin1String(what));
}

TEST_F(WindowOrder, OpenWindowsHearTheNewsInTheirOrder)
{
    const QStringList readingAll{"main busy",       "main reading",    "main done",
                                 "inside reading",  "outside reading", "extended reading",
                                 "compact reading", "history reading"};
    // In the case where a later window closes, history closes during inside's reading and so
    // misses its own; in the poll-busy case, compact closes before any reading goes out.
    const OrderCase cases[] = {
        {"every window, reading", News::Reading, kAllWindows, std::nullopt, readingAll},
        {"no window, reading", News::Reading, {}, std::nullopt, {}},
        {"some windows, reading",
         News::Reading,
         {"inside", "extended", "history"},
         std::nullopt,
         {"inside reading", "extended reading", "history reading"}},
        // The main monitor drops its busy mark with the reading it shows.
        {"main closes while it shows the reading",
         News::Reading,
         {"main", "inside"},
         Closing{"main reading", "main"},
         {"main busy", "main reading", "main done", "inside reading"}},
        {"a later window closes while an earlier one refreshes",
         News::Reading,
         {"main", "inside", "outside", "history"},
         Closing{"inside reading", "history"},
         {"main busy", "main reading", "main done", "inside reading", "outside reading"}},
        {"a window closes while the poll is busy",
         News::Reading,
         {"main", "compact"},
         Closing{"main busy", "compact"},
         {"main busy", "main reading", "main done"}},
        {"every window, highs and lows",
         News::HighLows,
         kAllWindows,
         std::nullopt,
         {"highlows busy", "highlows done", "highlows record", "drawer record"}},
        {"the drawer alone, highs and lows",
         News::HighLows,
         {"drawer"},
         std::nullopt,
         {"drawer record"}},
        {"the drawer closes with its window",
         News::HighLows,
         {"highlows", "drawer"},
         Closing{"highlows record", "drawer"},
         {"highlows busy", "highlows done", "highlows record"}},
        // The window shows the record with the end of its busy mark.
        {"the window closes once its poll is done",
         News::HighLows,
         {"highlows", "drawer"},
         Closing{"highlows done", "highlows"},
         {"highlows busy", "highlows done", "highlows record", "drawer record"}},
        {"every window, lamp", News::Lamp, kAllWindows, std::nullopt, {"light busy", "light done"}},
        {"light window closed, lamp", News::Lamp, {"main", "highlows"}, std::nullopt, {}},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every window is closed before each case so that only the case's own open list is
        // registered.
        for (const QString &window : kAllWindows)
            closeWindow(window);
        for (const QString &window : c.open)
            openWindow(window);
        calls.clear();
        // The close request holds for this delivery only and is reset after the comparison.
        closing = c.closing;
        ASSERT_TRUE(deliver(c.news));
        EXPECT_EQ(calls, c.expected);
        closing.reset();
    }
}

} // namespace
