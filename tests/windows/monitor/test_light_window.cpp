/*
 * Tests the light control window: its fixed-size tool window layout, where it opens clear of the
 * floating temperature windows, how its two buttons and busy wheel follow the console's presence
 * and the busy mark, and its refusal to close while busy. The fixture's WindowSpy records, at each
 * "lampBusy" event, the window's state and whether a close was refused. A subclass adds the
 * console simulator on a pseudo-terminal, so button presses and a direct controlLight call go
 * through the lamp thread and serial port to the wire.
 */
#include "busy_wheel.h"
#include "console_simulator.h"
#include "control_placer.h"
#include "float_window.h"
#include "light_control_thread.h"
#include "light_window.h"
#include "serial_port.h"
#include "test_support.h"
#include "thread.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace {

using namespace windowtest;

QString stateOf(lightWindow *w)
{
    const bool wheel = !w->findChild<QWidget *>("chasingArrows_Lights")->isHidden();
    const bool on = w->findChild<QWidget *>("btn_LightOn")->isEnabled();
    const bool off = w->findChild<QWidget *>("btn_LightOff")->isEnabled();
    // Gives each flag as 0 or 1, e.g. "wheel 1 on 0 off 0" for a busy window.
    return QStringLiteral("wheel %1 on %2 off %3").arg(wheel).arg(on).arg(off);
}

class LightWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { resetWindowState(); }

    void TearDown() override
    {
        if (lightWindow *w = lightWindow::existing()) {
            // Clears the busy mark first, because a busy window refuses to close.
            w->Refreshing(false);
            w->close();
        }
        flushDeletes();
        resetWindowState();
    }

    // The open light window's state after each lamp busy mark, and whether a close was refused
    // while it was busy.
    QStringList calls;
    bool closeRefusedWhileBusy = false;
    WindowSpy m_spy{[this](const QString &event, bool busy) {
        lightWindow *w = lightWindow::existing();
        // Only lamp busy marks are recorded, and only while a light window exists.
        if (!w || event != QLatin1String("lampBusy"))
            return;
        calls << QStringLiteral("Refreshing %1: ").arg(busy) + stateOf(w);
        if (busy)
            closeRefusedWhileBusy = !w->close() && !w->isClosed();
    }};
};

TEST_F(LightWindowTest, ControlsSitAtTheirDesignPlaces)
{
    lightWindow *w = lightWindow::instance();
    EXPECT_EQ(w->windowTitle(), "Light Control");
    EXPECT_EQ(w->content()->size(), QSize(110, 70));
    // Equal minimum and maximum sizes keep the window at its design size.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w->menuWidget(), nullptr);
    // Returns false because the light window does not handle this command.
    EXPECT_FALSE(w->handleMenuCommand("FileClose"));

    struct Place
    {
        const char *name;
        const char *caption;
        QRect rect;
    };
    const Place places[] = {
        {"btn_LightOn", "Turn Light On", {2, 3, 106, 20}},
        {"btn_LightOff", "Turn Light Off", {2, 47, 106, 20}},
    };
    for (const Place &p : places) {
        auto *button = w->findChild<QPushButton *>(p.name);
        ASSERT_NE(button, nullptr) << p.name;
        EXPECT_EQ(button->text(), p.caption);
        EXPECT_EQ(ControlPlacer::windowRect(button, w->content()), p.rect) << p.name;
        EXPECT_EQ(button->font().pixelSize(), 12);
        EXPECT_FALSE(button->isDefault());
    }
    auto *wheel = w->findChild<BusyWheel *>("chasingArrows_Lights");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(ControlPlacer::windowRect(wheel, w->content()), QRect(47, 28, 16, 16));
    EXPECT_TRUE(wheel->isHidden());
    // Tab order goes from the On button to the Off button.
    EXPECT_EQ(w->findChild<QWidget *>("btn_LightOn")->nextInFocusChain(),
              w->findChild<QWidget *>("btn_LightOff"));
}

// The temperature windows stay above the light window: it opens where none of them covers it.
TEST(LightWindowPlace, ClearOfTheFloatsBelowOrAboveThem)
{
    const QRect area(0, 0, 1280, 800);
    // A 112 by 91 frame at (100, 300) in a 1280 by 800 area.
    const QRect frame(100, 300, 112, 91);
    struct Case
    {
        const char *name;
        QList<QRect> floats;
        QRect frame;
        QPoint expected;
    };
    const Case cases[] = {
        {"no float", {}, frame, frame.topLeft()},
        {"a float elsewhere", {QRect(600, 300, 92, 45)}, frame, frame.topLeft()},
        {"a float over its middle", {QRect(110, 320, 92, 45)}, frame, QPoint(100, 373)},
        {"two floats, one under the other",
         {QRect(110, 320, 92, 45), QRect(90, 380, 82, 45)},
         frame,
         QPoint(100, 433)},
        {"no room below", {QRect(110, 720, 92, 45)}, QRect(100, 700, 112, 91), QPoint(100, 621)},
    };
    for (const Case &c : cases) {
        const QPoint place = FloatWindow::clearOfFloats(c.frame, c.floats, area);
        EXPECT_EQ(place, c.expected) << c.name;
        for (const QRect &floating : c.floats)
            EXPECT_FALSE(QRect(place, c.frame.size()).intersects(floating)) << c.name;
    }
}

TEST_F(LightWindowTest, OpensWithTheButtonsFollowingWhetherAConsoleWasFound)
{
    lightWindow *w = lightWindow::instance();
    EXPECT_TRUE(app().isOpen_LightControl());
    EXPECT_EQ(WindowMenu::instance().text("menu_Window_Light"), "Hide Light Control");
    // The window opens with both buttons off, until ButtonEnabler turns them on.
    EXPECT_EQ(stateOf(w), "wheel 0 on 0 off 0");
    w->ButtonEnabler(true);
    EXPECT_EQ(stateOf(w), "wheel 0 on 1 off 1");
    w->close();
    flushDeletes();

    app().haveSerialPort = true;
    // With a serial port already present, a newly opened window starts with both buttons enabled.
    EXPECT_EQ(stateOf(lightWindow::instance()), "wheel 0 on 1 off 1");
}

TEST_F(LightWindowTest, BusyMarkRefusesTheCloseUntilItEnds)
{
    lightWindow *w = lightWindow::instance();
    const struct
    {
        bool busy;
        const char *state;
    } steps[] = {
        {true, "wheel 1 on 0 off 0"},
        {true, "wheel 1 on 0 off 0"},
        {false, "wheel 0 on 1 off 1"},
    };
    for (const auto &step : steps) {
        w->Refreshing(step.busy);
        EXPECT_EQ(stateOf(w), step.state);
    }

    w->Refreshing(true);
    // Even with the app quitting, the busy window stays open.
    app().quitting = true;
    EXPECT_FALSE(w->close());
    app().quitting = false;
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(app().isOpen_LightControl());
    EXPECT_EQ(lightWindow::existing(), w);

    w->Refreshing(false);
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(app().isOpen_LightControl());
    EXPECT_EQ(WindowMenu::instance().text("menu_Window_Light"), "Show Light Control");
}

TEST_F(LightWindowTest, WithoutAConsoleAPressDoesNothing)
{
    weatherMod::setupWeatherThreads();
    lightWindow *w = lightWindow::instance();
    // The spy attaches after instance(), so it sees only events from the press on.
    m_spy.attach(WindowKind::LightControl);
    w->ButtonEnabler(true);
    w->findChild<QPushButton *>("btn_LightOn")->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return weatherMod::myLightControl->State() == Thread::NotRunning; }));
    // With no console, the press never marks the window busy, and the buttons stay on.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(stateOf(w), "wheel 0 on 1 off 1");
}

// The lamp command from the buttons, through the real lamp fiber and serial stack, against the
// console simulator on a pty.
class LightWindowConsoleTest : public LightWindowTest
{
protected:
    void SetUp() override
    {
        LightWindowTest::SetUp();
        setTickScale(10);
        ASSERT_TRUE(m_sim.start()) << m_sim.errorString().toStdString();
        App &a = app();
        a.masterPort = std::make_unique<SerialPort>();
        a.masterPort->setPortName(m_sim.slavePath());
        a.masterPort->setBaudRate(19200);
        // The port is opened here, before the threads are set up.
        ASSERT_TRUE(a.masterPort->Open());
        a.haveSerialPort = true;
        weatherMod::setupWeatherThreads();
    }

    void TearDown() override
    {
        LightWindowTest::TearDown();
        m_sim.stop();
    }

    // True once the lamp thread has finished its run.
    bool lampIdle() const { return weatherMod::myLightControl->State() == Thread::NotRunning; }

    ConsoleSimulator m_sim;
};

TEST_F(LightWindowConsoleTest, ButtonsPutTheLampCommandOnTheWireWhileTheWindowIsBusy)
{
    lightWindow *w = lightWindow::instance();
    m_spy.attach(WindowKind::LightControl);
    ASSERT_EQ(stateOf(w), "wheel 0 on 1 off 1");

    w->findChild<QPushButton *>("btn_LightOn")->click();
    // Done only when the simulator's lamp is on and the thread is idle, so the recorded calls are
    // complete.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_sim.lampState() == 1 && lampIdle(); }));
    EXPECT_TRUE(m_sim.received().endsWith("LAMPS 1\r")) << m_sim.received().toStdString();
    // Exactly one busy mark and one clear: the buttons are off and the wheel shows while the
    // command runs.
    EXPECT_EQ(
        calls,
        QStringList({"Refreshing 1: wheel 1 on 0 off 0", "Refreshing 0: wheel 0 on 1 off 1"}));
    // The spy's close attempt during the busy mark was refused.
    EXPECT_TRUE(closeRefusedWhileBusy);
    // The port lock is released once the command finishes.
    EXPECT_EQ(app().portInUse.available(), 1);

    calls.clear();
    m_sim.clearReceived();
    w->findChild<QPushButton *>("btn_LightOff")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_sim.lampState() == 0 && lampIdle(); }));
    EXPECT_TRUE(m_sim.received().endsWith("LAMPS 0\r")) << m_sim.received().toStdString();
    // Turning the lamp off gives the same busy-then-clear pair.
    EXPECT_EQ(calls.size(), 2);
    EXPECT_TRUE(w->close());
}

TEST_F(LightWindowConsoleTest, ACommandStartedElsewhereMarksTheOpenWindowBusy)
{
    lightWindow *w = lightWindow::instance();
    m_spy.attach(WindowKind::LightControl);
    // The Control menu's lamp item calls the command directly.
    weatherMod::controlLight(1);
    // The first busy mark shows the open window was marked busy by a command it did not start.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_TRUE(w->isBusy());
    // Refused while the command is still running.
    EXPECT_FALSE(w->close());
    ASSERT_TRUE(testsupport::waitUntil([&] { return lampIdle(); }));
    EXPECT_EQ(m_sim.lampState(), 1);
    // Once the thread is idle, the wheel hides and both buttons come back.
    EXPECT_EQ(stateOf(w), "wheel 0 on 1 off 1");
    EXPECT_TRUE(w->close());
}

} // namespace
