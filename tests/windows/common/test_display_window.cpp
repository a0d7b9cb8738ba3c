/*
 * Checks the conventions a DisplayWindow subclass gets from SharedInstance and its descriptor: a
 * single window opened on request, the app's history flag and the window menu item's text
 * following whether it is open and on screen, and the ways it can be closed. ConventionWindow
 * counts its openings in a static and can refuse a close through another static. The fixture
 * resets the window state and both statics before each test. Afterwards it closes any window left
 * open, runs the deferred deletions and drops the menu bar installer, so no test sees another's
 * window. The BusyWheel tests check that the wheel spins only while it is both shown and set
 * turning.
 */
#include "app.h"
#include "busy_wheel.h"
#include "display_window.h"
#include "shared_instance.h"
#include "test_support.h"
#include "window_menu.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>

namespace {

// The smallest window that follows the conventions: the history window's flag and menu item.
class ConventionWindow : public DisplayWindow, public SharedInstance<ConventionWindow>
{
public:
    // Static so a test can refuse closes on a window it already holds; TearDown clears it before
    // its own close so that close goes through.
    static inline bool refuseClose = false;
    // Reset in SetUp, so the accessor test can expect 1 after the first instance() and 2 after
    // reopening, and not 2 after a repeat request.
    static inline int opened = 0;

    void Event_Open()
    {
        ++opened;
        markOpen();
    }

protected:
    // Returning true cancels the close: RefusedCloseKeepsEverything expects close() to return
    // false and the flag, the menu text and the instance to stay as they were.
    bool Event_CancelClose(bool) override { return refuseClose; }

private:
    // Lets SharedInstance reach the private constructor, so instance() is the only way to get a
    // window.
    friend class SharedInstance<ConventionWindow>;
    ConventionWindow()
        : DisplayWindow({WindowKind::historyWindow, QStringLiteral("menu_window_showHistory"),
                         QStringLiteral("Hide History"), QStringLiteral("Show History")})
    {
        // The 200 by 100 design size is what the menu bar test expects the content area to keep.
        Layout(QStringLiteral("Conventions"), 200, 100);
        AddMenuHandlers();
    }
};

using windowtest::flushDeletes;

class DisplayWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windowtest::resetWindowState();
        ConventionWindow::refuseClose = false;
        ConventionWindow::opened = 0;
    }
    void TearDown() override
    {
        ConventionWindow::refuseClose = false;
        // With refuseClose already cleared, this close cannot be cancelled.
        if (ConventionWindow *w = ConventionWindow::existing())
            w->close();
        // Closed windows are deleted later, not at once; running those deletions here keeps a dead
        // window from reaching the next test.
        flushDeletes();
        // An empty installer, so windows built by later tests get no menu bar.
        DisplayWindow::setMenuBarInstaller({});
    }
    static QString menuText() { return WindowMenu::instance().text("menu_window_showHistory"); }
};

TEST_F(DisplayWindowTest, AccessorOpensOnceAndFlagAndMenuFollowTheWindow)
{
    EXPECT_EQ(ConventionWindow::existing(), nullptr);
    EXPECT_EQ(menuText(), "Show History");

    ConventionWindow *w = ConventionWindow::instance();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(app().isOpen_historyWindow());
    EXPECT_EQ(menuText(), "Hide History");
    EXPECT_EQ(ConventionWindow::instance(), w);
    EXPECT_EQ(ConventionWindow::opened, 1);

    // A QPointer becomes null only once the window is destroyed, showing that the close deletes
    // the window and does not just hide it.
    QPointer<ConventionWindow> closed(w);
    EXPECT_TRUE(w->handleMenuCommand("FileClose"));
    EXPECT_FALSE(app().isOpen_historyWindow());
    EXPECT_EQ(menuText(), "Show History");
    EXPECT_EQ(ConventionWindow::existing(), nullptr);
    flushDeletes();
    EXPECT_TRUE(closed.isNull());

    // A fresh window after the close, so Event_Open runs a second time.
    ConventionWindow *again = ConventionWindow::instance();
    EXPECT_EQ(ConventionWindow::opened, 2);
    EXPECT_TRUE(app().isOpen_historyWindow());
    EXPECT_EQ(menuText(), "Hide History");
    EXPECT_EQ(ConventionWindow::existing(), again);
}

TEST_F(DisplayWindowTest, CloseBoxAndFileCloseHaveTheSameEffect)
{
    ConventionWindow::instance()->close();
    EXPECT_FALSE(app().isOpen_historyWindow());
    EXPECT_EQ(menuText(), "Show History");
    EXPECT_EQ(ConventionWindow::existing(), nullptr);
}

TEST_F(DisplayWindowTest, MinimizeKeepsTheWindowOpenAndUnknownCommandsAreNotHandled)
{
    ConventionWindow *w = ConventionWindow::instance();
    EXPECT_TRUE(w->handleMenuCommand("WindowMinimize"));
    EXPECT_TRUE(w->isMinimized());
    EXPECT_TRUE(app().isOpen_historyWindow());
    // Out of sight, the window's item offers to show it; back on screen, to hide it.
    EXPECT_EQ(menuText(), "Show History");
    w->showNormal();
    EXPECT_EQ(menuText(), "Hide History");
    EXPECT_FALSE(w->handleMenuCommand("EditCopy"));
}

TEST_F(DisplayWindowTest, RefusedCloseKeepsEverything)
{
    ConventionWindow *w = ConventionWindow::instance();
    ConventionWindow::refuseClose = true;
    // close() reports the refusal as false.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(app().isOpen_historyWindow());
    EXPECT_EQ(menuText(), "Hide History");
    EXPECT_EQ(ConventionWindow::existing(), w);
}

TEST_F(DisplayWindowTest, MenuBarLeavesTheClientAreaAtItsDesignSize)
{
    // The spy's second argument is the item's new text; exactly one change is expected, to "Hide
    // History".
    QSignalSpy changes(&WindowMenu::instance(), &WindowMenu::textChanged);
    // The installer runs on each window built after it is set.
    DisplayWindow::setMenuBarInstaller([](QMainWindow *window) {
        window->setMenuBar(new QMenuBar(window));
        window->menuBar()->addMenu(QStringLiteral("Window"));
    });
    ConventionWindow *w = ConventionWindow::instance();
    ASSERT_NE(w->menuWidget(), nullptr);
    EXPECT_EQ(w->content()->size(), QSize(200, 100));
    // Equal minimum and maximum sizes make the window fixed in size.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(1).toString(), "Hide History");
}

TEST(BusyWheel, TurnsOnlyWhileShown)
{
    QWidget window;
    auto *wheel = new BusyWheel(&window);
    // Hidden before the parent is shown, so showing the window does not also show the wheel.
    wheel->hide();
    window.show();
    EXPECT_FALSE(wheel->isSpinning());
    wheel->show();
    EXPECT_TRUE(wheel->isSpinning());
    wheel->hide();
    EXPECT_FALSE(wheel->isSpinning());
}

// A wheel left shown turns only while set turning; idle, its square shows what lies under it,
// exactly as if it were hidden.
TEST(BusyWheel, AShownWheelTurnsOnlyWhileSetTurningAndIdleShowsWhatLiesUnderIt)
{
    QWidget window;
    window.setFixedSize(60, 40);
    auto *under = new QLabel(QStringLiteral("88.8"), &window);
    under->setGeometry(0, 0, 60, 40);
    auto *wheel = new BusyWheel(&window);
    wheel->setGeometry(10, 10, 16, 16);
    wheel->hide();
    window.show();
    const QImage uncovered = window.grab().toImage();
    wheel->setTurning(false);
    wheel->show();
    EXPECT_FALSE(wheel->isSpinning());
    EXPECT_FALSE(wheel->isTurning());
    // An idle wheel leaves the window's pixels exactly as they were without it.
    EXPECT_EQ(window.grab().toImage(), uncovered);
    wheel->setTurning(true);
    EXPECT_TRUE(wheel->isSpinning());
    EXPECT_TRUE(wheel->isTurning());
    EXPECT_NE(window.grab().toImage(), uncovered);
    wheel->setTurning(false);
    EXPECT_FALSE(wheel->isSpinning());
    EXPECT_EQ(window.grab().toImage(), uncovered);
    // Hidden, it stays idle or turning as set, and turns once shown again when set turning.
    wheel->hide();
    // While hidden, neither query reports turning even after setTurning(true), yet show() below
    // starts the spin, so the request is kept.
    wheel->setTurning(true);
    EXPECT_FALSE(wheel->isSpinning());
    EXPECT_FALSE(wheel->isTurning());
    wheel->show();
    EXPECT_TRUE(wheel->isSpinning());
}

} // namespace
