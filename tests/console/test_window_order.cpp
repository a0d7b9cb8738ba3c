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

struct Closing
{
    QString whenCalled; // the recorded call during which...
    QString window; // ...this window closes
};

enum class News { Reading, HighLows, Lamp };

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

// Records the up-calls and closes a window during one of them when a case asks for it.
class OrderHooks : public AppHooks
{
public:
    QStringList calls;
    std::optional<Closing> closing;
    std::function<void(const QString &)> close;

    void record(const QString &call)
    {
        calls << call;
        if (closing && closing->whenCalled == call)
            close(closing->window);
    }

    void mainWindow_refreshing(bool busy) override
    {
        record(busy ? QStringLiteral("main busy") : QStringLiteral("main done"));
    }
    void mainWindow_updateDisplay() override { record(QStringLiteral("main reading")); }
    void float_inside_refreshTemp() override { record(QStringLiteral("inside reading")); }
    void float_outside_refreshTemp() override { record(QStringLiteral("outside reading")); }
    void extendedWindow_updateDisplay() override { record(QStringLiteral("extended reading")); }
    void compactWindow_updateDisplay() override { record(QStringLiteral("compact reading")); }
    void historyWindow_refreshHistory() override { record(QStringLiteral("history reading")); }
    void lightWindow_Refreshing(bool busy) override
    {
        record(busy ? QStringLiteral("light busy") : QStringLiteral("light done"));
    }
    void highlowWindow_refreshing(bool busy) override
    {
        record(busy ? QStringLiteral("highlows busy") : QStringLiteral("highlows done"));
    }
    void highlowWindow_updateDisplay() override { record(QStringLiteral("highlows record")); }
    void highlowDrawer_refreshHighLowDrawer() override { record(QStringLiteral("drawer record")); }
};

bool App::*flagOf(const QString &window)
{
    static const QHash<QString, bool App::*> flags{
        {"main", &App::isOpen_mainMonitor},       {"inside", &App::isOpen_floatInside},
        {"outside", &App::isOpen_floatOutside},   {"extended", &App::isOpen_extendedMonitor},
        {"compact", &App::isOpen_CompactDisplay}, {"history", &App::isOpen_historyWindow},
        {"light", &App::isOpen_LightControl},     {"highlows", &App::isOpen_HighLows},
        {"drawer", &App::isOpen_highLowDrawer},
    };
    return flags.value(window);
}

class WindowOrder : public ConsoleLinkTest
{
protected:
    void SetUp() override
    {
        ConsoleLinkTest::SetUp();
        m_order.close = [this](const QString &window) { closeWindow(window); };
        app().setHooks(&m_order);
    }

    void TearDown() override
    {
        for (const QString &window : kAllWindows)
            closeWindow(window);
        ConsoleLinkTest::TearDown();
    }

    void openWindow(const QString &window) { app().*flagOf(window) = true; }
    void closeWindow(const QString &window) { app().*flagOf(window) = false; }

    bool deliver(News news)
    {
        using namespace weatherMod;
        const auto idle
            = [](const Thread *thread) { return !thread || thread->State() == Thread::NotRunning; };
        switch (news) {
        case News::Reading:
            return runPoll();
        case News::HighLows:
            refreshHighLows();
            break;
        case News::Lamp:
            controlLight(1);
            break;
        }
        return testsupport::waitUntil(
            [&] {
                return idle(myGetHighLowThread.get()) && idle(myLightControl.get())
                    && idle(myGetWeatherThread.get());
            },
            20000);
    }

    OrderHooks m_order;
};

TEST_F(WindowOrder, OpenWindowsHearTheNewsInTheirOrder)
{
    const QStringList readingAll{"main busy",       "main reading",    "main done",
                                 "inside reading",  "outside reading", "extended reading",
                                 "compact reading", "history reading"};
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
        for (const QString &window : kAllWindows)
            closeWindow(window);
        for (const QString &window : c.open)
            openWindow(window);
        m_order.calls.clear();
        m_order.closing = c.closing;
        ASSERT_TRUE(deliver(c.news));
        EXPECT_EQ(m_order.calls, c.expected);
        m_order.closing.reset();
    }
}

} // namespace
