// The menu bar: its items, shortcuts and enabling, the commands offered to the front window and to
// the application's handlers, the Window-menu toggles on the real main monitor and highs-and-lows
// window, and what happens when the last window closes.

#include "app.h"
#include "compact_window.h"
#include "extended_window.h"
#include "float_inside.h"
#include "float_outside.h"
#include "high_low_window.h"
#include "history_window.h"
#include "light_window.h"
#include "main_window.h"
#include "menu_bar.h"
#include "process_state.h"
#include "splash_window.h"
#include "test_support.h"
#include "timer.h"
#include "window_menu.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

// Counts the refresh requests that the Refresh item and Ctrl+R pass to the application's hooks, so
// a test can check them without any poll starting; SetUp installs it with app().setHooks.
class CountingHooks : public AppHooks
{
public:
    // Stays 0 unless a refresh request arrives; the refresh tests expect exactly 1 after a single
    // command or key.
    int refreshRequests = 0;
    void updateOpenWindows() override { ++refreshRequests; }
};

using windowtest::flushDeletes;

// Clears the main monitor's busy mark first because a busy monitor refuses to close (see
// BusyMainMonitorRefusesTheToggleUntilItsPollEnds); without this a test that left it busy would
// keep a window open into the next test. The final processEvents lets the queued close work run
// before state is reset.
void closeAllWindows()
{
    if (mainWindow *monitor = mainWindow::existing())
        monitor->refreshing(false);
    windowtest::closeShownWindows();
    QCoreApplication::processEvents();
}

// Each test gets reset process state, a freshly installed menu bar whose quit callback only
// counts, a tray reported as unavailable, and the counting hooks. Tests that need the tray
// override the check after SetUp.
class MenuBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset runs before the bar is installed, so the bar and the hooks are attached to a
        // cleared app() rather than to state left by an earlier test.
        testsupport::resetProcessState();
        quitRequests = 0;
        // install() takes the quit callback; the tests read quitRequests to see whether FileQuit
        // or the last window closing asked the shell to quit.
        bar = &MenuBar1::install([this] { ++quitRequests; });
        // With no tray, closing the last window asks to quit, as
        // LastWindowClosingQuitsWhereNoTrayExists expects; the tray tests set this to true.
        MenuBar1::setTrayAvailableCheck([] { return false; });
        // Without these hooks the Refresh item's request would go to the application's own hooks
        // and the tests could not count it.
        app().setHooks(&hooks);
    }
    void TearDown() override
    {
        // Windows close before the reset because closing them still touches app() (the open-window
        // marks).
        closeAllWindows();
        testsupport::resetProcessState();
        // Clears the opener one test may have set, so Preferences does nothing again in the next
        // test.
        MenuBar1::setPreferencesOpener(nullptr);
        // Let the bar see that no window is left before the next test starts counting.
        waitUntil([] { return MenuBar1::WindowCount() == 0; });
        QCoreApplication::processEvents();
    }

    // Caption of a named item; the caller must pass a name that the bar knows, since item() is
    // dereferenced unchecked.
    QString text(const char *name) const { return bar->item(QString::fromLatin1(name))->text(); }

    MenuBar1 *bar = nullptr;
    CountingHooks hooks;
    int quitRequests = 0;
};

// One expected entry of a menu; an empty caption marks a separator.
struct ItemRow
{
    const char *name;
    const char *caption;
    const char *shortcut; // as this platform writes it
};

// One top-level menu, its title with the mnemonic ampersand, and its entries in display order.
struct MenuRow
{
    const char *name;
    const char *caption;
    std::vector<ItemRow> items;
};

// Built once; the order of the menus and of their entries must match bar->menus() and each menu's
// actions(), because the comparison is by position.
const std::vector<MenuRow> &menuTable()
{
    static const std::vector<MenuRow> table{
        {"FileMenu",
         "&File",
         {{"FileExport", "Export Weather...", ""},
          {"FileClose", "Close Window", "Ctrl+W"},
          {"FileQuit", "Quit", "Ctrl+Q"}}},
        {"EditMenu",
         "&Edit",
         {{"EditUndo", "Undo", "Ctrl+Z"},
          {"UntitledMenu0", "", ""},
          {"EditCut", "Cut", "Ctrl+X"},
          {"EditCopy", "Copy", "Ctrl+C"},
          {"EditPaste", "Paste", "Ctrl+V"},
          {"EditClear", "Clear", ""},
          {"Preferences", "Preferences...", ""}}},
        {"ControlMenu",
         "Control",
         {{"menu_control_refresh", "Refresh Weather", "Ctrl+R"},
          {"menu_control_light", "Light", ""}}},
        {"WindowMenu",
         "Window",
         {{"WindowMinimize", "Minimize", "Ctrl+M"},
          {"menu_window_alltofront", "Bring All to Front", ""},
          {"UntitledSeparator2", "", ""},
          {"menu_window_showMain", "Show Main Monitor", "Ctrl+1"},
          {"menu_window_extended", "Show Extended Monitor", "Ctrl+2"},
          {"menu_window_showCompact", "Show Compact Monitor", "Ctrl+3"},
          {"UntitledSeparator1", "", ""},
          {"menu_window_alarms", "Show Alarms", "Ctrl+Alt+A"},
          {"menu_window_showHistory", "Show History", "Ctrl+H"},
          {"menu_window_highlows", "Show Highs/Lows", "Ctrl+L"},
          {"UntitledSeparator0", "", ""},
          {"menu_window_inside", "Show Indoor Info", "Ctrl+I"},
          {"menu_window_outside", "Show Outdoor Info", "Ctrl+Alt+I"},
          {"menu_Window_Light", "Show Light Control", ""},
          {"UntitledSeparator", "", ""},
          {"menu_about", "About Cirrulon...", ""}}},
    };
    return table;
}

// Checks a menu's actions against the rows one by one; the size is asserted first so that indexing
// rows[i] and actions[i] stays in range. The ASSERT returns only from this helper, not from the
// calling test.
void expectItems(const QList<QAction *> &actions, const std::vector<ItemRow> &rows,
                 const QString &where)
{
    ASSERT_EQ(actions.size(), qsizetype(rows.size())) << where.toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ItemRow &row = rows[i];
        QAction *action = actions[qsizetype(i)];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(action->objectName(), QLatin1String(row.name));
        // An empty caption stands for a separator, so for example the "UntitledSeparator2" row
        // must be a separator and "Minimize" must not.
        EXPECT_EQ(action->isSeparator(), row.caption[0] == '\0');
        if (!action->isSeparator()) {
            EXPECT_EQ(action->text(), QString::fromUtf8(row.caption));
        }
        // PortableText writes Control as "Ctrl" on every platform, so the table's strings compare
        // the same wherever the test runs.
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText),
                  QLatin1String(row.shortcut));
    }
}

// Top-level menus are compared with the table by position; the Light entries sit in the submenu of
// menu_control_light, so they are checked separately afterwards.
TEST_F(MenuBarTest, MenusHoldTheirItemsInOrderWithCaptionsAndShortcuts)
{
    const QList<QMenu *> menus = bar->menus();
    ASSERT_EQ(menus.size(), qsizetype(menuTable().size()));
    for (size_t m = 0; m < menuTable().size(); ++m) {
        const MenuRow &row = menuTable()[m];
        QMenu *menu = menus[qsizetype(m)];
        EXPECT_EQ(menu->objectName(), QLatin1String(row.name));
        EXPECT_EQ(menu->title(), QString::fromUtf8(row.caption));
        expectItems(menu->actions(), row.items, menu->objectName());
    }
    QMenu *light = bar->item(QStringLiteral("menu_control_light"))->menu();
    ASSERT_NE(light, nullptr);
    expectItems(light->actions(),
                {{"menu_control_light_on", "Turn Light On", "Ctrl+["},
                 {"menu_control_light_off", "Turn Light Off", "Ctrl+]"}},
                QStringLiteral("menu_control_light"));
}

// Qt uses these roles to place Quit, Preferences and About where the platform expects them; Export
// must keep NoRole so it stays in the File menu.
TEST_F(MenuBarTest, SpecialItemsCarryTheirRoles)
{
    EXPECT_EQ(bar->item(QStringLiteral("FileQuit"))->menuRole(), QAction::QuitRole);
    EXPECT_EQ(bar->item(QStringLiteral("Preferences"))->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(bar->item(QStringLiteral("menu_about"))->menuRole(), QAction::AboutRole);
    EXPECT_EQ(bar->item(QStringLiteral("FileExport"))->menuRole(), QAction::NoRole);
}

// keySequenceFor converts shortcut text written with Cmd and Option into Ctrl and Alt; "Cmd++"
// keeps the plus key, an empty string gives an empty sequence, and an unknown modifier such as
// Hyper also yields an empty sequence.
TEST(MenuShortcuts, CommandAndOptionBecomeControlAndAlt)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Cmd+W", "Ctrl+W"},
        {"Cmd+Option+A", "Ctrl+Alt+A"},
        {"Cmd+[", "Ctrl+["},
        {"Cmd+]", "Ctrl+]"},
        {"Cmd+1", "Ctrl+1"},
        {"Cmd++", "Ctrl++"},
        {"Cmd+Shift+S", "Ctrl+Shift+S"},
        {"", ""},
        {"Hyper+X", ""},
    };
    for (const auto &[mac, expected] : cases) {
        EXPECT_EQ(
            MenuBar1::keySequenceFor(QString::fromLatin1(mac)).toString(QKeySequence::PortableText),
            QLatin1String(expected))
            << mac;
    }
}

// The registered handler names are compared as sorted sets, so registration order does not matter.
// "Minimize" has a handler but no item of that name (the item is WindowMinimize); runHandler
// answers true for it and false for FileQuit and FileExport, and the quit callback never runs.
TEST_F(MenuBarTest, HandlersAreRegisteredAndNoItemReachesMinimize)
{
    QStringList expected{
        "Preferences",
        "menu_window_showMain",
        "menu_about",
        "FileQuit",
        "menu_window_inside",
        "menu_window_outside",
        "menu_Window_Light",
        "menu_control_light_on",
        "menu_control_light_off",
        "menu_control_refresh",
        "menu_window_extended",
        "menu_window_showHistory",
        "menu_window_highlows",
        "menu_window_alltofront",
        "menu_window_showCompact",
        "Minimize",
    };
    QStringList names = MenuBar1::handlerNames();
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(bar->item(QStringLiteral("Minimize")), nullptr);
    EXPECT_TRUE(bar->runHandler(QStringLiteral("Minimize")));
    EXPECT_FALSE(bar->runHandler(QStringLiteral("FileQuit")));
    EXPECT_FALSE(bar->runHandler(QStringLiteral("FileExport")));
    EXPECT_EQ(quitRequests, 0);
}

// With no window open, Close and Minimize are disabled. Any open window enables them, including a
// plain tool window that has no handlers.
TEST_F(MenuBarTest, CloseAndMinimizeAreEnabledOnlyWhileAWindowIsOpen)
{
    QAction *close = bar->item(QStringLiteral("FileClose"));
    QAction *minimize = bar->item(QStringLiteral("WindowMinimize"));
    bar->Event_EnableMenuItems();
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(minimize->isEnabled());

    // A window with no handlers of its own: the items are enabled and choosing them does nothing.
    auto *floating = new QWidget(nullptr, Qt::Tool);
    // Delete-on-close makes close() destroy the window; the QPointer below notices if a menu
    // command destroyed or hid it instead.
    floating->setAttribute(Qt::WA_DeleteOnClose);
    floating->show();
    floating->activateWindow();
    bar->Event_EnableMenuItems();
    EXPECT_TRUE(close->isEnabled());
    EXPECT_TRUE(minimize->isEnabled());
    QPointer<QWidget> watched(floating);
    bar->choose(QStringLiteral("FileClose"));
    bar->choose(QStringLiteral("WindowMinimize"));
    // The pointer is tested first so that a deleted window fails the check instead of crashing it.
    EXPECT_TRUE(watched && watched->isVisible() && !watched->isMinimized());

    // The enabling also follows windows opening and closing without a menu being opened.
    floating->close();
    // Polled, since the enabling is updated from window events rather than from this call.
    EXPECT_TRUE(waitUntil([&] { return !close->isEnabled() && !minimize->isEnabled(); }));
    mainWindow::instance();
    EXPECT_TRUE(waitUntil([&] { return close->isEnabled() && minimize->isEnabled(); }));
}

// Each row is taken through four steps: show, minimise, show again, then hide. The caption must
// flip between Show and Hide at each step.
TEST_F(MenuBarTest, WindowItemsToggleTheirWindowsAndTexts)
{
    struct Row
    {
        const char *item;
        WindowKind kind;
        std::function<QWidget *()> existing;
        const char *showText;
        const char *hideText;
        // The floating windows and the light window carry no menu bar of their own.
        bool hasMenuBar = true;
    };
    // hasMenuBar defaults to true, so only the last three rows set it to false.
    const Row rows[] = {
        {"menu_window_showMain", WindowKind::mainMonitor, [] { return mainWindow::existing(); },
         "Show Main Monitor", "Hide Main Monitor"},
        {"menu_window_highlows", WindowKind::HighLows, [] { return highlowWindow::existing(); },
         "Show Highs/Lows", "Hide Highs/Lows"},
        {"menu_window_extended", WindowKind::extendedMonitor,
         [] { return extendedWindow::existing(); }, "Show Extended Monitor",
         "Hide Extended Monitor"},
        {"menu_window_showCompact", WindowKind::CompactDisplay,
         [] { return compactWindow::existing(); }, "Show Compact Monitor", "Hide Compact Monitor"},
        {"menu_window_showHistory", WindowKind::historyWindow,
         [] { return historyWindow::existing(); }, "Show History", "Hide History"},
        {"menu_window_inside", WindowKind::floatInside, [] { return float_inside::existing(); },
         "Show Indoor Info", "Hide Indoor Info", false},
        {"menu_window_outside", WindowKind::floatOutside, [] { return float_outside::existing(); },
         "Show Outdoor Info", "Hide Outdoor Info", false},
        {"menu_Window_Light", WindowKind::LightControl, [] { return lightWindow::existing(); },
         "Show Light Control", "Hide Light Control", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item);
        const QString item = QString::fromLatin1(row.item);
        EXPECT_EQ(bar->item(item)->text(), QLatin1String(row.showText));

        bar->choose(item);
        QWidget *window = row.existing();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(app().windows().isOpen(row.kind));
        EXPECT_EQ(bar->item(item)->text(), QLatin1String(row.hideText));
        // Every window's bar shows the same items.
        if (row.hasMenuBar) {
            auto *windowBar = window->findChild<QMenuBar *>(QStringLiteral("MenuBar1"));
            ASSERT_NE(windowBar, nullptr);
            // Every window's bar holds the same Window-menu action object (the last menu in the
            // table) rather than a copy, so a caption change shows in all of them at once.
            EXPECT_TRUE(windowBar->actions().contains(bar->menus().last()->menuAction()));
        }

        // Minimised (by the window manager, say) the window is out of sight: the item offers to
        // show it, and choosing it brings the window back instead of closing it.
        window->showMinimized();
        EXPECT_EQ(bar->item(item)->text(), QLatin1String(row.showText));
        bar->choose(item);
        EXPECT_EQ(row.existing(), window);
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(bar->item(item)->text(), QLatin1String(row.hideText));

        bar->choose(item);
        EXPECT_EQ(row.existing(), nullptr);
        EXPECT_FALSE(app().windows().isOpen(row.kind));
        EXPECT_EQ(bar->item(item)->text(), QLatin1String(row.showText));
        // Destroys the closed window before the next row, so existing() for the next kind cannot
        // see an object left from this row.
        flushDeletes();
    }
}

// Driven by the kinds and the Window menu's items, so a kind added to them is checked without a
// word here: its item sits in the Window menu with its shortcut and handler, and choosing it opens
// the window of that kind (and no other) and closes it again.
TEST_F(MenuBarTest, EveryWindowKindRowTogglesTheWindowItNames)
{
    // The Window menu is the last one in the table's order.
    QMenu *windowMenu = bar->menus().last();
    const QStringList handlers = MenuBar1::handlerNames();
    // Lists the kinds currently marked open, in kWindowKinds order. It lets a check catch an item
    // that opens a second kind as well as its own.
    const auto openKinds = [] {
        QList<WindowKind> open;
        for (WindowKind kind : kWindowKinds) {
            if (app().windows().isOpen(kind))
                open << kind;
        }
        return open;
    };
    for (WindowKind kind : kWindowKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        const WindowItem *row = WindowMenu::itemOf(kind);
        // A kind with no Window-menu row must also have no window that windowFor can reach, and it
        // is skipped.
        if (!row) {
            EXPECT_EQ(MenuBar1::windowFor(kind), nullptr);
            continue;
        }
        const QString name = QString::fromLatin1(row->name);
        const QString noun = QString::fromUtf8(row->noun);
        QAction *action = bar->item(name);
        ASSERT_NE(action, nullptr) << row->name;
        EXPECT_TRUE(windowMenu->actions().contains(action));
        // The expected shortcut comes from the row's Cmd-style text through the same conversion
        // that MenuShortcuts tests.
        EXPECT_EQ(action->shortcut(), MenuBar1::keySequenceFor(QString::fromLatin1(row->shortcut)));
        EXPECT_TRUE(handlers.contains(name));
        EXPECT_EQ(action->text(), QStringLiteral("Show ") + noun);
        // Asserting that nothing is open before each choose makes the single-kind check after it
        // meaningful; a window left by the previous kind stops the loop here.
        ASSERT_TRUE(openKinds().isEmpty());

        bar->choose(name);
        QWidget *window = MenuBar1::windowFor(kind, WindowReach::existing);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(openKinds(), QList<WindowKind>{kind});
        EXPECT_EQ(action->text(), QStringLiteral("Hide ") + noun);

        bar->choose(name);
        EXPECT_EQ(MenuBar1::windowFor(kind, WindowReach::existing), nullptr);
        EXPECT_TRUE(openKinds().isEmpty());
        EXPECT_EQ(action->text(), QStringLiteral("Show ") + noun);
        flushDeletes();
    }
}

// refreshing(true) sets the monitor's busy mark, and its close is then declined: the window and
// its open mark stay, and the caption stays Hide. Once the mark is cleared, the same command
// closes it.
TEST_F(MenuBarTest, BusyMainMonitorRefusesTheToggleUntilItsPollEnds)
{
    const QString item = QStringLiteral("menu_window_showMain");
    bar->choose(item);
    mainWindow *monitor = mainWindow::existing();
    ASSERT_NE(monitor, nullptr);
    monitor->refreshing(true);
    bar->choose(item);
    EXPECT_EQ(mainWindow::existing(), monitor);
    EXPECT_TRUE(app().isOpen_mainMonitor());
    EXPECT_EQ(text("menu_window_showMain"), QLatin1String("Hide Main Monitor"));

    monitor->refreshing(false);
    bar->choose(item);
    EXPECT_EQ(mainWindow::existing(), nullptr);
    EXPECT_EQ(text("menu_window_showMain"), QLatin1String("Show Main Monitor"));
}

// Minimise and Close go to the active window only: highs/lows is minimised and then closed, and
// the main monitor is left as it was.
TEST_F(MenuBarTest, FrontMonitorAnswersCloseAndMinimize)
{
    mainWindow *monitor = mainWindow::instance();
    highlowWindow *highLows = highlowWindow::instance();
    QApplication::setActiveWindow(highLows);
    ASSERT_EQ(QApplication::activeWindow(), highLows);

    bar->choose(QStringLiteral("WindowMinimize"));
    EXPECT_TRUE(highLows->isMinimized());
    bar->choose(QStringLiteral("FileClose"));
    EXPECT_EQ(highlowWindow::existing(), nullptr);
    EXPECT_EQ(mainWindow::existing(), monitor);
}

// The minimised highs/lows window is restored, and the main monitor ends up active even though
// highs/lows was active before. Activation is polled because it arrives asynchronously.
TEST_F(MenuBarTest, BringAllToFrontEndsWithTheMainMonitorInFront)
{
    mainWindow *monitor = mainWindow::instance();
    highlowWindow *highLows = highlowWindow::instance();
    highLows->showMinimized();
    QApplication::setActiveWindow(highLows);

    bar->choose(QStringLiteral("menu_window_alltofront"));
    EXPECT_FALSE(highLows->isMinimized());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == monitor; }));
}

// Exactly one request reaches the hooks; the menu itself starts nothing.
TEST_F(MenuBarTest, RefreshAsksTheApplicationForOneRefresh)
{
    bar->choose(QStringLiteral("menu_control_refresh"));
    EXPECT_EQ(hooks.refreshRequests, 1);
}

// The opener receives the main monitor as parent and whether that monitor was open before the
// command. The first choose creates the monitor (false), the second finds it open (true), and a
// Settings window already marked open stops the opener from being called.
TEST_F(MenuBarTest, PreferencesOpensTheSheetOverTheMainMonitorUnlessOpen)
{
    // Nothing to show until the settings window exists.
    bar->choose(QStringLiteral("Preferences"));
    EXPECT_EQ(mainWindow::existing(), nullptr);

    QList<std::pair<QWidget *, bool>> calls;
    MenuBar1::setPreferencesOpener([&](QWidget *parent, bool wasMainOpen) {
        calls.append({parent, wasMainOpen});
    });
    bar->choose(QStringLiteral("Preferences"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_NE(calls[0].first, nullptr);
    EXPECT_EQ(calls[0].first, mainWindow::existing());
    EXPECT_FALSE(calls[0].second);

    bar->choose(QStringLiteral("Preferences"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[1].second);

    app().windows().markOpen(WindowKind::Settings);
    bar->choose(QStringLiteral("Preferences"));
    EXPECT_EQ(calls.size(), 2);
}

// FileQuit only calls the callback given to install(); the test checks it is called once.
TEST_F(MenuBarTest, QuitAsksTheShellToQuit)
{
    bar->choose(QStringLiteral("FileQuit"));
    EXPECT_EQ(quitRequests, 1);
}

// About shows the splash and marks it open, but leaves its Timer1 disabled.
TEST_F(MenuBarTest, AboutShowsTheSplashWithItsTimerStopped)
{
    bar->choose(QStringLiteral("menu_about"));
    splash *about = splash::existing();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(app().isOpen_Splash());
    EXPECT_FALSE(about->Timer1()->Enabled());
}

// The tray is unavailable, so closing the only window through its Window item asks to quit. The
// count is polled because the request follows the window count dropping.
TEST_F(MenuBarTest, LastWindowClosingQuitsWhereNoTrayExists)
{
    mainWindow::instance();
    ASSERT_TRUE(waitUntil([] { return MenuBar1::WindowCount() == 1; }));
    bar->choose(QStringLiteral("menu_window_showMain"));
    EXPECT_TRUE(waitUntil([&] { return quitRequests == 1; }));
}

// With a tray, closing the last window shows the tray icon, whose context menu holds the bar's own
// menu actions in the same order. Close is disabled because no window is left.
TEST_F(MenuBarTest, LastWindowClosingShowsTheMenusOnTheTray)
{
    MenuBar1::setTrayAvailableCheck([] { return true; });
    mainWindow::instance();
    ASSERT_TRUE(waitUntil([] { return MenuBar1::WindowCount() == 1; }));
    bar->choose(QStringLiteral("menu_window_showMain"));
    ASSERT_TRUE(waitUntil([&] { return bar->trayIcon() && bar->trayIcon()->isVisible(); }));
    EXPECT_EQ(quitRequests, 0);
    QMenu *trayMenu = bar->trayIcon()->contextMenu();
    ASSERT_NE(trayMenu, nullptr);
    QList<QAction *> expected;
    for (QMenu *menu : bar->menus())
        expected << menu->menuAction();
    EXPECT_EQ(trayMenu->actions(), expected);
    EXPECT_FALSE(bar->item(QStringLiteral("FileClose"))->isEnabled());

    // The tray's Window menu opens the monitor again, and the tray steps back.
    bar->item(QStringLiteral("menu_window_showMain"))->trigger();
    EXPECT_NE(mainWindow::existing(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !bar->trayIcon()->isVisible(); }));
}

// While app().quitting is set, closing the last window does not call the quit callback again. The
// flag is cleared before the check so later code sees it off.
TEST_F(MenuBarTest, QuittingLeavesTheLastWindowClosingAlone)
{
    mainWindow::instance();
    ASSERT_TRUE(waitUntil([] { return MenuBar1::WindowCount() == 1; }));
    app().quitting = true;
    mainWindow::existing()->close();
    ASSERT_TRUE(waitUntil([] { return MenuBar1::WindowCount() == 0; }));
    QCoreApplication::processEvents();
    app().quitting = false;
    EXPECT_EQ(quitRequests, 0);
}

// Edit items act on the focused field. Selecting 0..4 of "barometer" and copying puts "baro" on
// the clipboard; Clear deletes the selection, leaving "meter"; paste at the end gives "meterbaro";
// Undo reverts only the paste.
TEST_F(MenuBarTest, EditItemsWorkOnTheFocusedField)
{
    auto *field = new QLineEdit(QStringLiteral("barometer"));
    field->setAttribute(Qt::WA_DeleteOnClose);
    field->show();
    QApplication::setActiveWindow(field);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));

    field->setSelection(0, 4);
    bar->choose(QStringLiteral("EditCopy"));
    EXPECT_EQ(QApplication::clipboard()->text(), QLatin1String("baro"));
    bar->choose(QStringLiteral("EditClear"));
    EXPECT_EQ(field->text(), QLatin1String("meter"));
    field->setCursorPosition(field->text().size());
    bar->choose(QStringLiteral("EditPaste"));
    EXPECT_EQ(field->text(), QLatin1String("meterbaro"));
    bar->choose(QStringLiteral("EditUndo"));
    EXPECT_EQ(field->text(), QLatin1String("meter"));
}

} // namespace

namespace {

// Shortcuts work from any window's bar: Ctrl+L on the monitor opens highs/lows, Ctrl+R there makes
// one refresh request, and Ctrl+W closes only the active highs/lows window.
TEST_F(MenuBarTest, ShortcutsReachTheCommandsFromAnyWindowsBar)
{
    mainWindow *monitor = mainWindow::instance();
    QApplication::setActiveWindow(monitor);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == monitor; }));
    QTest::keyClick(monitor, Qt::Key_L, Qt::ControlModifier);
    highlowWindow *highLows = highlowWindow::existing();
    ASSERT_NE(highLows, nullptr);

    QApplication::setActiveWindow(highLows);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == highLows; }));
    QTest::keyClick(highLows, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(hooks.refreshRequests, 1);
    QTest::keyClick(highLows, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(highlowWindow::existing(), nullptr);
    EXPECT_EQ(mainWindow::existing(), monitor);
}

// A float has no bar of its own, yet Ctrl+2 from it still toggles the extended monitor open and
// then closed. The float is made active again before the second key so the shortcut comes from it,
// and Ctrl+W leaves the float open.
TEST_F(MenuBarTest, ShortcutsWorkWithAFloatingWindowInFront)
{
    float_outside *floating = float_outside::instance();
    floating->show();
    ASSERT_TRUE(floating->findChildren<QMenuBar *>().isEmpty());
    QApplication::setActiveWindow(floating);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == floating; }));
    QTest::keyClick(floating, Qt::Key_2, Qt::ControlModifier);
    ASSERT_NE(extendedWindow::existing(), nullptr);
    EXPECT_TRUE(app().isOpen_extendedMonitor());

    QApplication::setActiveWindow(floating);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == floating; }));
    QTest::keyClick(floating, Qt::Key_2, Qt::ControlModifier);
    flushDeletes();
    EXPECT_EQ(extendedWindow::existing(), nullptr);
    EXPECT_FALSE(app().isOpen_extendedMonitor());
    // Close stays with the front window, and a float answers no menu command.
    QTest::keyClick(floating, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(float_outside::existing(), floating);
}

// The tray stays hidden or absent while at least one open window shows the menu bar. Once only the
// barless float is left, the tray appears and no quit is requested; a Context activation opens
// nothing, and a Trigger opens the main monitor, after which the tray hides.
TEST_F(MenuBarTest, TheTrayStandsInWhileNoWindowShowsTheMenuBar)
{
    MenuBar1::setTrayAvailableCheck([] { return true; });
    mainWindow::instance();
    float_inside::instance()->show();
    ASSERT_TRUE(waitUntil([] { return MenuBar1::WindowCount() == 2; }));
    EXPECT_EQ(MenuBar1::MenuBarWindowCount(), 1);
    EXPECT_TRUE(waitUntil([&] { return !bar->trayIcon() || !bar->trayIcon()->isVisible(); }));

    // Only the float is left: it carries no menus, so the tray does.
    bar->choose(QStringLiteral("menu_window_showMain"));
    ASSERT_TRUE(waitUntil([&] { return bar->trayIcon() && bar->trayIcon()->isVisible(); }));
    EXPECT_EQ(MenuBar1::MenuBarWindowCount(), 0);
    EXPECT_NE(float_inside::existing(), nullptr);
    EXPECT_EQ(quitRequests, 0);

    // A left click opens the main monitor, and with its bar back the tray steps aside.
    bar->trayActivated(QSystemTrayIcon::Context);
    EXPECT_EQ(mainWindow::existing(), nullptr);
    bar->trayActivated(QSystemTrayIcon::Trigger);
    ASSERT_NE(mainWindow::existing(), nullptr);
    EXPECT_TRUE(mainWindow::existing()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !bar->trayIcon()->isVisible(); }));
}

// Export and Alarms have no registered handler, so they stay disabled both with no window and with
// the main monitor open. A handled item such as Show History is enabled once a window exists.
TEST_F(MenuBarTest, ItemsWithoutAHandlerAreDisabled)
{
    for (const char *name : {"FileExport", "menu_window_alarms"}) {
        bar->Event_EnableMenuItems();
        EXPECT_FALSE(bar->item(QString::fromLatin1(name))->isEnabled()) << name;
    }
    mainWindow::instance();
    ASSERT_TRUE(waitUntil([] { return MenuBar1::WindowCount() == 1; }));
    bar->Event_EnableMenuItems();
    EXPECT_FALSE(bar->item(QStringLiteral("FileExport"))->isEnabled());
    EXPECT_FALSE(bar->item(QStringLiteral("menu_window_alarms"))->isEnabled());
    EXPECT_TRUE(bar->item(QStringLiteral("menu_window_showHistory"))->isEnabled());
}

} // namespace
