/*
 * Google Test checks for the two small temperature windows, float_inside and float_outside, both
 * used as FloatWindow. The tests cover their fixed design and flags, where their frames open, how
 * FloatWindow::temperatureText rounds and labels a reading, how refreshTemp follows the newest
 * stored reading, and how opening and closing each window updates the app's open flag and the
 * window menu. The fixture resets shared window state before each test and closes any window still
 * open after it. Readings enter through weatherMod::storeReading, and units are switched with
 * chooseUnits.
 */
#include "control_placer.h"
#include "float_inside.h"
#include "float_outside.h"
#include "missing_values.h"
#include "store_support.h"
#include "value_recipes.h"
#include "weather_item.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest/QTest>

#include <memory>

namespace {

using namespace windowtest;

// Builds a reading that sets only the two temperatures the windows show, then stores it as the
// newest reading refreshTemp will pick up.
void storeNewest(float inside, float outside)
{
    WeatherItem r;
    r.Temp_Inside = inside;
    r.Temp_Outside = outside;
    weatherMod::storeReading(r);
}

class FloatWindowTest : public ::testing::Test
{
protected:
    // Resetting first keeps a window or unit choice left by an earlier test from leaking into this
    // one.
    void SetUp() override { resetWindowState(); }

    // Closing goes through existing() rather than instance(), which would create a window only to
    // close it; flushDeletes then processes pending deletions before state is reset again.
    void TearDown() override
    {
        if (float_inside *w = float_inside::existing())
            w->close();
        if (float_outside *w = float_outside::existing())
            w->close();
        flushDeletes();
        resetWindowState();
    }
};

// A missing label fails the test with its name but still yields an empty string, so the caller's
// own comparison runs instead of crashing.
QString valueOf(QWidget *window, const char *name)
{
    auto *label = window->findChild<QLabel *>(name);
    EXPECT_NE(label, nullptr) << name;
    return label ? label->text() : QString();
}

TEST_F(FloatWindowTest, BothWindowsFollowTheirDesign)
{
    // One row per window: expected client size, caption text and rectangle, and value label name
    // and rectangle, all in content() coordinates.
    struct Design
    {
        FloatWindow *window;
        QSize size;
        QString caption;
        QRect captionRect;
        const char *valueName;
        QRect valueRect;
    };
    const Design designs[] = {
        {float_inside::instance(),
         {80, 24},
         "Inside:",
         {4, 2, 44, 20},
         "lbl_temp_inside",
         {46, 2, 30, 20}},
        {float_outside::instance(),
         {90, 24},
         "Outside:",
         {4, 2, 53, 20},
         "lbl_temp_outside",
         {56, 2, 30, 20}},
    };
    for (const Design &d : designs) {
        FloatWindow *w = d.window;
        EXPECT_EQ(w->windowTitle(), "");
        EXPECT_EQ(w->content()->size(), d.size);
        // Equal minimum and maximum sizes mean the window cannot be resized.
        EXPECT_EQ(w->minimumSize(), w->maximumSize());
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(w->menuWidget(), nullptr);
        // False from handleMenuCommand shows neither window handles these menu commands itself.
        EXPECT_FALSE(w->handleMenuCommand("FileClose"));
        EXPECT_FALSE(w->handleMenuCommand("WindowMinimize"));

        auto *caption = w->findChild<QLabel *>("StaticText1");
        auto *value = w->findChild<QLabel *>(d.valueName);
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(caption->text(), d.caption);
        // windowRect maps each label into content() coordinates, so the rectangles compare with
        // the design whatever the frame or title height.
        EXPECT_EQ(ControlPlacer::windowRect(caption, w->content()), d.captionRect);
        EXPECT_EQ(ControlPlacer::windowRect(value, w->content()), d.valueRect) << d.valueName;
        // This test stores no reading, so the value label starts blank.
        EXPECT_EQ(value->text(), "") << "empty before the first reading";
        for (QLabel *label : {caption, value}) {
            EXPECT_EQ(label->font().pixelSize(), 12);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

// Whatever the window manager does with the front window, the second temperature window opens
// clear of the first: here both would otherwise centre on the same screen.
TEST_F(FloatWindowTest, TheSecondWindowOpensClearOfTheFirst)
{
    // Both opening orders are tried; each pass closes both windows and flushes deletes so the next
    // pass starts with none open.
    for (bool insideFirst : {true, false}) {
        FloatWindow *first = insideFirst ? static_cast<FloatWindow *>(float_inside::instance())
                                         : float_outside::instance();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
        FloatWindow *second = insideFirst ? static_cast<FloatWindow *>(float_outside::instance())
                                          : float_inside::instance();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
        EXPECT_FALSE(first->frameGeometry().intersects(second->frameGeometry()))
            << (insideFirst ? "inside first" : "outside first");
        // Besides not overlapping, the second frame must fit inside the available area of the
        // first window's screen.
        EXPECT_TRUE(first->screen()->availableGeometry().contains(second->frameGeometry()));
        // openFloatFrames(second) is expected to report exactly the first window's frame, the one
        // the second window keeps clear of.
        EXPECT_EQ(FloatWindow::openFloatFrames(second), QList<QRect>{first->frameGeometry()});
        first->close();
        second->close();
        flushDeletes();
    }
}

// Each window's frame, not its client area, stands where its rule puts it: the indoor one centred
// on the screen, the outdoor one over the front window, the second clear of the first.
TEST_F(FloatWindowTest, FramesStandWhereTheirRulePutsThem)
{
    QWidget front;
    front.setWindowTitle("front");
    front.resize(400, 300);
    front.move(120, 90);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    ASSERT_EQ(QApplication::activeWindow(), &front);
    const QRect area = front.screen()->availableGeometry();
    // Without a real frame, frameGeometry and geometry would coincide and the test could not tell
    // frame placement from client placement.
    ASSERT_NE(front.frameGeometry(), front.geometry()) << "the platform frames its windows";

    float_outside *outside = float_outside::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(outside));
    EXPECT_EQ(outside->frameGeometry().center(), front.frameGeometry().center());

    // Reactivating front makes it, not outside, the active window when inside opens, so the check
    // shows inside centres on the screen instead of on the front window.
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    float_inside *inside = float_inside::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inside));
    EXPECT_EQ(inside->frameGeometry().center(), area.center());
    EXPECT_FALSE(inside->frameGeometry().intersects(outside->frameGeometry()));
}

// storedF is the stored Fahrenheit value; fahrenheit and celsius are the texts expected in each
// unit.
struct RoundCase
{
    const char *name;
    float storedF;
    const char *fahrenheit;
    const char *celsius;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const RoundCase &c, std::ostream *os)
{
    *os << c.name;
}

class FloatRounding : public ::testing::TestWithParam<RoundCase>
{
};

// The display unit's value rounded from its tenths, half away from zero; never "-0".
TEST_P(FloatRounding, WholeNumberWithTheUnitAttached)
{
    const RoundCase &c = GetParam();
    // A true first argument selects Celsius; the final call switches back to Fahrenheit so later
    // tests do not inherit Celsius.
    chooseUnits(false, false);
    EXPECT_EQ(FloatWindow::temperatureText(c.storedF, DisplayUnits::fromApp()),
              QString::fromUtf8(c.fahrenheit));
    chooseUnits(true, false);
    EXPECT_EQ(FloatWindow::temperatureText(c.storedF, DisplayUnits::fromApp()),
              QString::fromUtf8(c.celsius));
    chooseUnits(false, false);
}

// HalfAwayFromZero: 36.5 °F is exactly 2.5 °C, which rounds to 3. BelowZero: (-5 - 32) × 5/9 ≈
// -20.6 °C, which rounds to -21. Missing expects empty text in both units.
INSTANTIATE_TEST_SUITE_P(
    Temperatures, FloatRounding,
    ::testing::Values(RoundCase{"Warm", 72.0f, "72ºF", "22ºC"},
                      RoundCase{"BelowZero", -5.0f, "-5ºF", "-21ºC"},
                      // Truncating to 71 first would show 71ºF and 22ºC (21.7).
                      RoundCase{"TenthsRoundUp", 71.6f, "72ºF", "22ºC"},
                      RoundCase{"TenthsRoundDown", 71.4f, "71ºF", "22ºC"},
                      RoundCase{"HalfAwayFromZero", 36.5f, "37ºF", "3ºC"},
                      // 31.5 °F is -0.28 °C.
                      RoundCase{"NeverMinusZero", 31.5f, "32ºF", "0ºC"},
                      RoundCase{"Missing", weatherMod::missingTemperature(), "", ""}),
    [](const ::testing::TestParamInfo<RoundCase> &info) { return std::string(info.param.name); });

TEST_F(FloatWindowTest, RefreshShowsTheNewestReadingAndKeepsItAfterTheLogExport)
{
    float_inside *inside = float_inside::instance();
    float_outside *outside = float_outside::instance();
    // With nothing stored yet, refreshing leaves the label empty.
    inside->refreshTemp();
    EXPECT_EQ(valueOf(inside, "lbl_temp_inside"), "");

    storeNewest(71.6f, -5.0f);
    inside->refreshTemp();
    outside->refreshTemp();
    EXPECT_EQ(valueOf(inside, "lbl_temp_inside"), "72ºF");
    EXPECT_EQ(valueOf(outside, "lbl_temp_outside"), "-5ºF");

    // The log export empties the store; the newest reading stays where the windows read it.
    testsupport::emptyUnlogged();
    // After the store is emptied, refreshing in Celsius still converts the last outdoor -5 °F,
    // giving -21ºC.
    chooseUnits(true, false);
    outside->refreshTemp();
    EXPECT_EQ(valueOf(outside, "lbl_temp_outside"), "-21ºC");

    // A missing outdoor temperature blanks the label instead of keeping -21ºC, and the store is
    // expected to report 1 available afterwards.
    storeNewest(70.0f, weatherMod::missingTemperature());
    outside->refreshTemp();
    EXPECT_EQ(valueOf(outside, "lbl_temp_outside"), "");
    EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
}

TEST_F(FloatWindowTest, AColdReadingWidensTheWindowJustEnoughAndAMildOneLeavesItAlone)
{
    float_outside *outside = float_outside::instance();
    auto *value = outside->findChild<QLabel *>("lbl_temp_outside");
    ASSERT_NE(value, nullptr);
    // 50ºF fits the 30-pixel design width, so neither the label nor the client area grows.
    storeNewest(70.0f, 50.0f);
    outside->refreshTemp();
    EXPECT_EQ(value->width(), 30);
    EXPECT_EQ(outside->content()->width(), 90);

    chooseUnits(true, false);
    // -4 °F is exactly -20 °C, (-4 - 32) × 5/9, and the minus sign makes the text wider than the
    // design width.
    storeNewest(70.0f, -4.0f);
    outside->refreshTemp();
    ASSERT_EQ(value->text(), "-20ºC");
    const int needed = value->fontMetrics().horizontalAdvance(value->text());
    EXPECT_GE(value->width(), needed);
    // The label may exceed the text's advance by at most 4 pixels, and never shrinks below the
    // design's 30.
    EXPECT_LE(value->width(), qMax(30, needed + 4));
    // The design's right margin stays beside the wider value.
    EXPECT_EQ(outside->content()->width(), 90 + value->width() - 30);
    // The client area must reach at least one pixel past the value label's right edge.
    EXPECT_GE(outside->content()->width(),
              ControlPlacer::windowRect(value, outside->content()).right() + 1);
}

TEST_F(FloatWindowTest, AWindowOpensWithTheNewestReading)
{
    // The reading is stored before instance() creates the window, so the label is filled on
    // opening without an explicit refreshTemp.
    storeNewest(68.0f, 50.0f);
    EXPECT_EQ(valueOf(float_outside::instance(), "lbl_temp_outside"), "50ºF");
}

TEST_F(FloatWindowTest, EachWindowHasItsOwnFlagAndMenuText)
{
    // Each window's instance() sets only its own open flag and turns its own menu entry to Hide,
    // leaving the other window's entry alone.
    WindowMenu &menu = WindowMenu::instance();
    float_inside::instance();
    EXPECT_TRUE(app().isOpen_floatInside());
    EXPECT_FALSE(app().isOpen_floatOutside());
    EXPECT_EQ(menu.text("menu_window_inside"), "Hide Indoor Info");
    EXPECT_EQ(menu.text("menu_window_outside"), "Show Outdoor Info");

    float_outside::instance();
    EXPECT_TRUE(app().isOpen_floatOutside());
    EXPECT_EQ(menu.text("menu_window_outside"), "Hide Outdoor Info");

    // Closing clears only that window's flag, turns its entry back to Show, and leaves existing()
    // null.
    EXPECT_TRUE(float_inside::existing()->close());
    EXPECT_FALSE(app().isOpen_floatInside());
    EXPECT_TRUE(app().isOpen_floatOutside());
    EXPECT_EQ(menu.text("menu_window_inside"), "Show Indoor Info");
    EXPECT_EQ(menu.text("menu_window_outside"), "Hide Outdoor Info");
    EXPECT_EQ(float_inside::existing(), nullptr);

    EXPECT_TRUE(float_outside::existing()->close());
    EXPECT_FALSE(app().isOpen_floatOutside());
    EXPECT_EQ(menu.text("menu_window_outside"), "Show Outdoor Info");
}

} // namespace
