/*
 * Drives the highs-and-lows window and its detail drawer through their real widgets.
 * HighLowWindowTest resets shared window state around each test and finds controls by object name.
 * The tests check the layout against a design table, label text for the published fixture record
 * in both unit systems, and the busy wheel and button states. They also check how the drawer
 * opens, hides, refreshes, docks and closes along with its window. HighLowPollTest adds a console
 * simulator on the serial port, so a real poll fills the window and drawer.
 */
#include "busy_wheel.h"
#include "console_simulator.h"
#include "control_placer.h"
#include "get_high_low_thread.h"
#include "high_low_drawer.h"
#include "high_low_fixture.h"
#include "high_low_window.h"
#include "missing_values.h"
#include "serial_port.h"
#include "test_support.h"
#include "thread.h"
#include "value_recipes.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace windowtest;

// Each test starts and ends with no high-low window and with window state reset. TearDown closes
// the window and flushes pending deletions before the reset, so objects left by the close are gone
// first.
class HighLowWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { resetWindowState(); }

    void TearDown() override
    {
        if (highlowWindow *w = highlowWindow::existing())
            w->close();
        flushDeletes();
        resetWindowState();
    }

    template<class T = QWidget>
    T *control(const char *name)
    {
        // Searches only the current window's descendants, so drawer controls are not found here. A
        // missing name is recorded as a failure and gives nullptr.
        T *found = highlowWindow::existing()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char *name) { return control<QLabel>(name)->text(); }
    // A busy wheel stays in place while idle: it shows as busy while it turns.
    bool shown(const char *name)
    {
        if (auto *wheel = qobject_cast<BusyWheel *>(control(name)))
            return wheel->isTurning();
        // isHidden rather than isVisible is checked, so a control counts as shown even while the
        // window itself has not been shown.
        return !control(name)->isHidden();
    }
    bool enabled(const char *name) { return control(name)->isEnabled(); }
    QPushButton *details() { return control<QPushButton>("btn_details"); }

    static QTreeWidget *drawerList()
    {
        // Gives nullptr while no drawer exists, so tests can check the list both before and after
        // the drawer is made.
        highlowDrawer *drawer = highlowDrawer::existing();
        return drawer ? drawer->findChild<QTreeWidget *>("lbox_highlows") : nullptr;
    }

    int drawerRefreshes = 0;
    // Counts only highLowsStored notices, and only after a test attaches the spy to the drawer
    // kind; the bool argument is ignored.
    WindowSpy drawerSpy{[this](const QString &event, bool) {
        if (event == QLatin1String("highLowsStored"))
            ++drawerRefreshes;
    }};
};

// Label name, Imperial text, metric (°C, kph) text; expected values worked by hand.
struct LabelText
{
    const char *name;
    const char *imperial;
    const char *metric;
};

// One entry per value label, in drawer-row order. The barometric and rain rows are left out
// because the window has no labels for them, so the 37 entries plus those 13 rows make the
// drawer's 50.
const LabelText kLabels[] = {
    {"lbl_updated", "17:05:00 14 Mar 2026", "17:05:00 14 Mar 2026"},
    {"lbl_temp_inside_day_high", "79.5 \u00BAF", "26.4 \u00BAC"},
    {"lbl_temp_inside_day_low", "65.1 \u00BAF", "18.4 \u00BAC"},
    {"lbl_temp_inside_month_high", "81.2 \u00BAF", "27.3 \u00BAC"},
    {"lbl_temp_inside_month_low", "60.2 \u00BAF", "15.7 \u00BAC"},
    {"lbl_temp_inside_year_high", "84.3 \u00BAF", "29.1 \u00BAC"},
    {"lbl_temp_inside_year_low", "55.5 \u00BAF", "13.1 \u00BAC"},
    {"lbl_temp_inside_day_high_time", "17:01:00", "17:01:00"},
    {"lbl_temp_inside_day_low_time", "04:12:00", "04:12:00"},
    {"lbl_temp_outside_day_high", "72.0 \u00BAF", "22.2 \u00BAC"},
    {"lbl_temp_outside_day_low", "-5.0 \u00BAF", "-20.6 \u00BAC"},
    {"lbl_temp_outside_month_high", "45.6 \u00BAF", "7.6 \u00BAC"},
    {"lbl_temp_outside_month_low", "-23.4 \u00BAF", "-30.8 \u00BAC"},
    {"lbl_temp_outside_year_high", "98.7 \u00BAF", "37.1 \u00BAC"},
    {"lbl_temp_outside_year_low", "-32.1 \u00BAF", "-35.6 \u00BAC"},
    {"lbl_temp_outside_day_high_time", "23:59:00", "23:59:00"},
    {"lbl_temp_outside_day_low_time", "00:00:00", "00:00:00"},
    {"lbl_wind_speed_day_high", "37 mph", "60 kph"},
    {"lbl_wind_speed_month_high", "48 mph", "77 kph"},
    {"lbl_wind_speed_year_high", "66 mph", "106 kph"},
    {"lbl_wind_speed_day_high_time", "12:15:00", "12:15:00"},
    {"lbl_humidity_inside_day_high", "55%", "55%"},
    {"lbl_humidity_inside_day_low", "31%", "31%"},
    {"lbl_humidity_inside_month_high", "61%", "61%"},
    {"lbl_humidity_inside_month_low", "22%", "22%"},
    {"lbl_humidity_inside_year_high", "70%", "70%"},
    {"lbl_humidity_inside_year_low", "18%", "18%"},
    {"lbl_humidity_inside_day_high_time", "10:03:00", "10:03:00"},
    {"lbl_humidity_inside_day_low_time", "03:16:00", "03:16:00"},
    {"lbl_humidity_outside_day_high", "97%", "97%"},
    {"lbl_humidity_outside_day_low", "35%", "35%"},
    {"lbl_humidity_outside_month_high", "100%", "100%"},
    {"lbl_humidity_outside_month_low", "12%", "12%"},
    {"lbl_humidity_outside_year_high", "99%", "99%"},
    {"lbl_humidity_outside_year_low", "8%", "8%"},
    {"lbl_humidity_outside_day_high_time", "21:05:00", "21:05:00"},
    {"lbl_humidity_outside_day_low_time", "05:40:00", "05:40:00"},
};

TEST_F(HighLowWindowTest, EveryControlSitsAtItsDesignPlaceInItsBox)
{
    struct Place
    {
        const char *name;
        const char *box;
        int left, top, width, height;
    };
    // Rectangles are in the content widget's coordinates, taken through ControlPlacer::windowRect,
    // while box names the direct parent. The two are checked separately, so
    // lbl_temp_inside_day_high has GroupBox4 as its parent even though its top-left lies inside
    // GroupBox1's rectangle.
    const Place places[] = {
        {"GroupBox4", "content", 0, 4, 213, 582},
        {"GroupBox1", "GroupBox4", 15, 28, 180, 247},
        {"GroupBox2", "GroupBox4", 15, 287, 180, 137},
        {"GroupBox3", "GroupBox4", 15, 436, 180, 136},
        {"GroupBox5", "content", 225, 4, 213, 582},
        {"GroupBox7", "GroupBox5", 240, 28, 180, 248},
        {"GroupBox8", "GroupBox5", 240, 287, 180, 137},
        {"GroupBox6", "GroupBox5", 240, 433, 180, 139},
        {"StaticText7", "GroupBox1", 22, 52, 100, 20},
        {"lbl_temp_inside_day_high", "GroupBox4", 108, 52, 100, 20},
        {"lbl_temp_inside_day_high_time", "GroupBox4", 108, 71, 100, 20},
        {"StaticText9", "GroupBox1", 22, 98, 100, 20},
        {"lbl_temp_inside_day_low", "GroupBox4", 108, 98, 100, 20},
        {"lbl_temp_inside_day_low_time", "GroupBox4", 108, 116, 100, 20},
        {"StaticText8", "GroupBox1", 22, 143, 113, 20},
        {"lbl_humidity_inside_day_high", "GroupBox1", 82, 143, 100, 20},
        {"lbl_humidity_inside_day_high_time", "GroupBox1", 82, 161, 100, 20},
        {"StaticText6", "GroupBox1", 22, 188, 113, 20},
        {"lbl_humidity_inside_day_low", "GroupBox1", 82, 188, 100, 20},
        {"lbl_humidity_inside_day_low_time", "GroupBox1", 82, 207, 100, 20},
        {"StaticText11", "GroupBox2", 22, 316, 100, 20},
        {"lbl_temp_inside_month_high", "GroupBox2", 104, 316, 100, 20},
        {"StaticText13", "GroupBox2", 22, 334, 100, 20},
        {"lbl_temp_inside_month_low", "GroupBox4", 108, 334, 100, 20},
        {"StaticText12", "GroupBox2", 22, 361, 113, 20},
        {"lbl_humidity_inside_month_high", "GroupBox2", 82, 361, 100, 20},
        {"StaticText10", "GroupBox2", 22, 379, 113, 20},
        {"lbl_humidity_inside_month_low", "GroupBox2", 82, 379, 100, 20},
        {"StaticText15", "GroupBox3", 22, 462, 100, 20},
        {"lbl_temp_inside_year_high", "GroupBox4", 108, 462, 100, 20},
        {"StaticText17", "GroupBox3", 22, 481, 100, 20},
        {"lbl_temp_inside_year_low", "GroupBox4", 108, 481, 100, 20},
        {"StaticText16", "GroupBox3", 22, 507, 113, 20},
        {"lbl_humidity_inside_year_high", "GroupBox3", 82, 507, 100, 20},
        {"StaticText14", "GroupBox3", 22, 525, 113, 20},
        {"lbl_humidity_inside_year_low", "GroupBox3", 82, 525, 100, 20},
        {"StaticText24", "GroupBox7", 247, 52, 100, 20},
        {"lbl_temp_outside_day_high", "GroupBox7", 329, 52, 100, 20},
        {"lbl_temp_outside_day_high_time", "GroupBox7", 329, 71, 100, 20},
        {"StaticText26", "GroupBox7", 247, 98, 100, 20},
        {"lbl_temp_outside_day_low", "GroupBox7", 329, 98, 100, 20},
        {"lbl_temp_outside_day_low_time", "GroupBox7", 329, 116, 100, 20},
        {"StaticText25", "GroupBox7", 247, 143, 113, 20},
        {"lbl_humidity_outside_day_high", "GroupBox7", 307, 143, 100, 20},
        {"lbl_humidity_outside_day_high_time", "GroupBox7", 307, 161, 100, 20},
        {"StaticText23", "GroupBox7", 247, 188, 113, 20},
        {"lbl_humidity_outside_day_low", "GroupBox7", 307, 188, 100, 20},
        {"lbl_humidity_outside_day_low_time", "GroupBox7", 307, 207, 100, 20},
        {"StaticText22", "GroupBox7", 247, 234, 100, 20},
        {"lbl_wind_speed_day_high", "GroupBox7", 329, 234, 100, 20},
        {"lbl_wind_speed_day_high_time", "GroupBox7", 329, 256, 100, 20},
        {"StaticText29", "GroupBox8", 247, 316, 100, 20},
        {"lbl_temp_outside_month_high", "GroupBox8", 329, 316, 100, 20},
        {"StaticText31", "GroupBox8", 247, 335, 100, 20},
        {"lbl_temp_outside_month_low", "GroupBox8", 329, 334, 100, 20},
        {"StaticText30", "GroupBox8", 247, 361, 113, 20},
        {"lbl_humidity_outside_month_high", "GroupBox8", 307, 361, 100, 20},
        {"StaticText28", "GroupBox8", 247, 379, 113, 20},
        {"lbl_humidity_outside_month_low", "GroupBox8", 307, 379, 100, 20},
        {"StaticText27", "GroupBox8", 247, 404, 100, 20},
        {"lbl_wind_speed_month_high", "GroupBox8", 329, 404, 100, 20},
        {"StaticText19", "GroupBox6", 247, 462, 100, 20},
        {"lbl_temp_outside_year_high", "GroupBox6", 329, 462, 100, 20},
        {"StaticText21", "GroupBox6", 247, 481, 100, 20},
        {"lbl_temp_outside_year_low", "GroupBox6", 329, 481, 100, 20},
        {"StaticText20", "GroupBox6", 247, 507, 113, 20},
        {"lbl_humidity_outside_year_high", "GroupBox6", 307, 507, 100, 20},
        {"StaticText18", "GroupBox6", 247, 525, 113, 20},
        {"lbl_humidity_outside_year_low", "GroupBox6", 307, 525, 100, 20},
        {"StaticText5", "GroupBox6", 247, 552, 100, 20},
        {"lbl_wind_speed_year_high", "GroupBox6", 320, 552, 100, 20},
        {"btn_details", "content", 0, 591, 115, 20},
        {"StaticText32", "content", 133, 591, 100, 20},
        {"lbl_updated", "content", 198, 590, 144, 20},
        {"arrows_Refresh", "content", 331, 594, 16, 16},
        {"btn_forceRefresh", "content", 351, 590, 84, 20},
    };
    highlowWindow *w = highlowWindow::instance();
    EXPECT_EQ(w->windowTitle(), "Highs and Lows");
    EXPECT_EQ(w->content()->size(), QSize(438, 618));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    // The 76 entries are 65 labels (28 captions plus the 37 value labels of kLabels), 8 boxes, two
    // buttons and the wheel. Checked together with the label and box counts, this means no control
    // of those kinds is left out of the table.
    EXPECT_EQ(std::size(places), 76u);
    EXPECT_EQ(w->content()->findChildren<QLabel *>().size(), 65);
    EXPECT_EQ(w->content()->findChildren<QGroupBox *>().size(), 8);
    for (const Place &place : places) {
        QWidget *c = control(place.name);
        ASSERT_NE(c, nullptr);
        // Compares the direct parent's object name, so a control moved to another box fails even
        // if its position stays the same.
        EXPECT_EQ(c->parentWidget()->objectName().toStdString(), place.box) << place.name;
        EXPECT_EQ(ControlPlacer::windowRect(c, w->content()),
                  QRect(place.left, place.top, place.width, place.height))
            << place.name;
        if (auto *label = qobject_cast<QLabel *>(c)) {
            // Plain text format keeps any caption or value from being read as markup.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << place.name;
            EXPECT_EQ(label->font().pixelSize(), 12) << place.name;
        }
    }
    EXPECT_EQ(details()->text(), "Show Details");
    EXPECT_EQ(control<QPushButton>("btn_forceRefresh")->font().pixelSize(), 12);
    EXPECT_NE(control<BusyWheel>("arrows_Refresh"), nullptr);
}

TEST_F(HighLowWindowTest, OpensEmptyAndIdleWithRefreshFollowingTheConsole)
{
    // Runs once without and once with a serial port. The window is closed and its deletion flushed
    // between passes, so the second pass opens a new window.
    for (bool console : {false, true}) {
        app().haveSerialPort = console;
        highlowWindow::instance();
        EXPECT_TRUE(app().isOpen_HighLows());
        EXPECT_EQ(WindowMenu::instance().text("menu_window_highlows"), "Hide Highs/Lows");
        for (const LabelText &label : kLabels)
            EXPECT_EQ(text(label.name), "") << label.name;
        EXPECT_FALSE(shown("arrows_Refresh"));
        EXPECT_TRUE(enabled("btn_details"));
        // Refresh is enabled exactly when haveSerialPort is set, while Show Details is enabled
        // either way.
        EXPECT_EQ(enabled("btn_forceRefresh"), console);
        highlowWindow::existing()->close();
        EXPECT_EQ(WindowMenu::instance().text("menu_window_highlows"), "Show Highs/Lows");
        flushDeletes();
    }
}

TEST_F(HighLowWindowTest, ShowsTheNewestRecordInBothUnitSystems)
{
    publish(fixtureRecord());
    for (bool metric : {false, true}) {
        // chooseUnits switches the app's units, and updateDisplay is called on each pass so the
        // labels are redrawn in the units just chosen.
        chooseUnits(metric, metric);
        highlowWindow *w = highlowWindow::instance();
        w->updateDisplay();
        // In metric, for example, -5 °F becomes (-5 - 32) × 5/9 = -20.56, shown as -20.6 °C.
        for (const LabelText &label : kLabels)
            EXPECT_EQ(text(label.name), QString::fromUtf8(metric ? label.metric : label.imperial))
                << label.name;
        EXPECT_FALSE(shown("arrows_Refresh"));
        EXPECT_TRUE(enabled("btn_forceRefresh"));
        EXPECT_TRUE(enabled("btn_details"));
    }
}

TEST_F(HighLowWindowTest, MarkedValuesShowEmpty)
{
    HighLowItem r = fixtureRecord();
    r.Temp_Outside_Day_High = weatherMod::missingTemperature();
    r.Humidity_Outside_Day_Low = 255;
    r.Wind_Speed_Day_High = 255;
    r.Wind_Speed_Day_High_Time.reset();
    publish(r);
    // The record is published before the window opens, so the window shows it without an
    // updateDisplay call.
    highlowWindow::instance();
    for (const char *name : {"lbl_temp_outside_day_high", "lbl_humidity_outside_day_low",
                             "lbl_wind_speed_day_high", "lbl_wind_speed_day_high_time"})
        EXPECT_EQ(text(name), "") << name;
    // A neighbouring value that was not marked must still show, with its minus sign.
    EXPECT_EQ(text("lbl_temp_outside_day_low"), u"-5.0 \u00BAF"_qs);
}

TEST_F(HighLowWindowTest, BusyMarkAndButtonEnabler)
{
    highlowWindow *w = highlowWindow::instance();
    struct Step
    {
        const char *call;
        bool argument;
        bool wheel;
        bool refresh;
        bool details;
    };
    // Each step gives the state after one call. refreshing(true) starts the wheel and disables
    // both buttons. ButtonEnabler changes only Refresh. refreshing(false) stops the wheel and
    // enables both buttons, even after ButtonEnabler(false) has disabled Refresh.
    const Step steps[] = {
        {"refreshing", true, true, false, false}, {"ButtonEnabler", true, true, true, false},
        {"refreshing", false, false, true, true}, {"ButtonEnabler", false, false, false, true},
        {"refreshing", false, false, true, true},
    };
    for (const Step &step : steps) {
        // The C string is wrapped in QByteArray because == on two char pointers would compare
        // addresses, not text.
        if (QByteArray(step.call) == "refreshing")
            w->refreshing(step.argument);
        else
            w->ButtonEnabler(step.argument);
        EXPECT_EQ(shown("arrows_Refresh"), step.wheel) << step.call << step.argument;
        EXPECT_EQ(enabled("btn_forceRefresh"), step.refresh) << step.call << step.argument;
        EXPECT_EQ(enabled("btn_details"), step.details) << step.call << step.argument;
    }
}

TEST_F(HighLowWindowTest, ClosesWhileBusy)
{
    highlowWindow *w = highlowWindow::instance();
    w->refreshing(true);
    // The close is accepted while the wheel turns, and existing() is null at once, before any
    // deletion is flushed.
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(app().isOpen_HighLows());
    EXPECT_EQ(highlowWindow::existing(), nullptr);
}

TEST_F(HighLowWindowTest, ShowDetailsTwiceTogglesCaptionFlagAndDrawer)
{
    publish(fixtureRecord());
    highlowWindow::instance();
    // The first click shows the drawer and sets the app's flag. Its list holds one row per field,
    // 50 in all, and covers the whole drawer.
    details()->click();
    EXPECT_EQ(details()->text(), "Hide Details");
    EXPECT_TRUE(app().isOpen_highLowDrawer());
    highlowDrawer *drawer = highlowDrawer::existing();
    ASSERT_NE(drawer, nullptr);
    EXPECT_TRUE(drawer->isVisible());
    EXPECT_EQ(drawer->windowTitle(), "Full Highs and Lows");
    EXPECT_EQ(drawer->size(), QSize(414, 610));
    EXPECT_EQ(drawer->minimumSize(), QSize(64, 64));
    ASSERT_NE(drawerList(), nullptr);
    EXPECT_EQ(drawerList()->topLevelItemCount(), 50);
    EXPECT_EQ(drawerList()->topLevelItem(0)->text(0), "Updated");
    EXPECT_EQ(drawerList()->topLevelItem(0)->text(1), "17:05:00 14 Mar 2026");
    EXPECT_EQ(drawerList()->geometry(), drawer->rect());

    // The second click hides the drawer but keeps the same object, so its rows remain for the next
    // show.
    details()->click();
    EXPECT_EQ(details()->text(), "Show Details");
    EXPECT_FALSE(app().isOpen_highLowDrawer());
    EXPECT_EQ(highlowDrawer::existing(), drawer);
    EXPECT_FALSE(drawer->isVisible());
}

TEST_F(HighLowWindowTest, DrawerWithoutARecordShowsOnlyItsHeadings)
{
    highlowWindow::instance();
    details()->click();
    QTreeWidget *list = drawerList();
    ASSERT_NE(list, nullptr);
    // With no record the list has no rows but still shows both column headings.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), "Field");
    EXPECT_EQ(list->headerItem()->text(1), "Value");
    EXPECT_FALSE(list->isHeaderHidden());

    // refreshHighLowDrawer reads the current record each time: publishing fills 50 rows, and
    // resetWeatherStores empties the list again.
    publish(fixtureRecord());
    highlowDrawer::existing()->refreshHighLowDrawer();
    EXPECT_EQ(list->topLevelItemCount(), 50);
    weatherMod::resetWeatherStores();
    highlowDrawer::existing()->refreshHighLowDrawer();
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

// A refresh with the record already shown may leave the rows alone, but only while they still
// show it: new units, a record that changes back, and rows the user moved are all shown again.
TEST_F(HighLowWindowTest, DrawerRefreshedAgainFollowsUnitsRecordsAndTheTablesOrder)
{
    const HighLowItem first = fixtureRecord();
    HighLowItem second = fixtureRecord();
    second.Temp_Outside_Day_High = 101.5f;
    publish(first);
    highlowWindow::instance();
    details()->click();
    highlowDrawer *drawer = highlowDrawer::existing();
    QTreeWidget *list = drawerList();
    ASSERT_NE(list, nullptr);
    // Returns the value text of the row with this caption, or "(no row)", so a missing row fails
    // the comparison instead of crashing.
    auto value = [list](const char *caption) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == QLatin1String(caption))
                return list->topLevelItem(i)->text(1).toStdString();
        }
        return std::string("(no row)");
    };
    const std::string firstHigh = value("Temp Outside Day High");

    // A refresh with the same record and the same units leaves the value as it was.
    drawer->refreshHighLowDrawer();
    EXPECT_EQ(value("Temp Outside Day High"), firstHigh);

    chooseUnits(true, true);
    drawer->refreshHighLowDrawer();
    const std::string metricHigh = value("Temp Outside Day High");
    EXPECT_NE(metricHigh, firstHigh);
    // The metric text is compared with what recipes::temperature gives for the app's current
    // units, not with a fixed string.
    EXPECT_EQ(
        metricHigh,
        recipes::temperature(first.Temp_Outside_Day_High, DisplayUnits::fromApp()).toStdString());
    chooseUnits(false, false);
    drawer->refreshHighLowDrawer();
    EXPECT_EQ(value("Temp Outside Day High"), firstHigh);

    publish(second);
    drawer->refreshHighLowDrawer();
    // Refreshing twice with the second record checks that a repeated refresh keeps the second
    // record's value.
    drawer->refreshHighLowDrawer();
    EXPECT_EQ(value("Temp Outside Day High"),
              recipes::temperature(101.5f, DisplayUnits::fromApp()).toStdString());
    // Publishing the first record again must bring its value back, even though the rows were built
    // from it earlier.
    publish(first);
    drawer->refreshHighLowDrawer();
    EXPECT_EQ(value("Temp Outside Day High"), firstHigh);

    // The user drags the first row to the end; the next refresh, same record or not, puts the
    // table's order back.
    list->addTopLevelItem(list->takeTopLevelItem(0));
    // ASSERT confirms that the move took effect, so the check after the refresh really tests the
    // restored order.
    ASSERT_NE(list->topLevelItem(0)->text(0), "Updated");
    drawer->refreshHighLowDrawer();
    EXPECT_EQ(list->topLevelItemCount(), 50);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Updated");
    EXPECT_EQ(value("Temp Outside Day High"), firstHigh);
}

TEST_F(HighLowWindowTest, HiddenDrawerKeepsItsRowsAndUpdatesLeaveIt)
{
    publish(fixtureRecord());
    highlowWindow *w = highlowWindow::instance();
    details()->click();
    // Hiding the drawer keeps its rows. After the stores are reset, updateDisplay does not refresh
    // the hidden drawer, so its 50 rows remain.
    details()->click();
    weatherMod::resetWeatherStores();
    w->updateDisplay();
    EXPECT_EQ(drawerList()->topLevelItemCount(), 50);
}

TEST_F(HighLowWindowTest, DrawerFollowsTheWindowFlushToItsRightEdge)
{
    highlowWindow *w = highlowWindow::instance();
    details()->click();
    highlowDrawer *drawer = highlowDrawer::existing();
    ASSERT_NE(drawer, nullptr);
    // flush compares the drawer's position with dockPosition for this window, and waitUntil gives
    // the window system up to 2000 ms to apply the move.
    auto flush = [&] { return drawer->pos() == highlowDrawer::dockPosition(w); };
    EXPECT_TRUE(testsupport::waitUntil(flush, 2000));
    // The drawer's left edge sits one pixel past the frame's right edge, so the two frames touch
    // without overlapping.
    EXPECT_EQ(drawer->pos().x(), w->frameGeometry().right() + 1);

    // Moving the window by (37, 23) must move the drawer as well. The drawer's top matches the
    // window's client-area top, not its frame top.
    w->move(w->pos() + QPoint(37, 23));
    EXPECT_TRUE(testsupport::waitUntil(flush, 2000));
    EXPECT_EQ(drawer->pos().x(), w->frameGeometry().right() + 1);
    EXPECT_EQ(drawer->pos().y(), w->geometry().top());
}

// Run also on a large screen at device scale 2 (see CMakeLists.txt): the window sits at the
// screen's right edge, so the drawer takes the left and shows whole.
TEST_F(HighLowWindowTest, DrawerOfAWindowAtTheScreensRightEdgeDocksOnTheLeftInFull)
{
    highlowWindow *w = highlowWindow::instance();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QRect available = w->screen()->availableGeometry();
    // The drawer needs 414 pixels beside the window's frame; a screen narrower than the frame
    // width plus 414 cannot hold both, so the test is skipped.
    if (available.width() < w->frameGeometry().width() + 414)
        GTEST_SKIP() << "the screen has no room beside the window for the drawer";
    // Puts the frame's right edge on the available area's right edge, 20 pixels below its top. For
    // example, a right edge at 1599 and a 500-wide frame give x = 1100, which leaves no room on
    // the right.
    w->move(available.right() + 1 - w->frameGeometry().width(), available.top() + 20);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return w->frameGeometry().right() == available.right(); }, 2000));
    details()->click();
    highlowDrawer *drawer = highlowDrawer::existing();
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(drawer));
    // The drawer's frame must end one pixel left of the window's frame, lie inside the available
    // area, and keep its 414 × 610 size, so it is neither clipped nor shrunk.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return drawer->frameGeometry().right() == w->frameGeometry().left() - 1; }, 2000));
    EXPECT_EQ(drawer->pos().y(), w->geometry().top());
    EXPECT_TRUE(available.contains(drawer->frameGeometry()))
        << "drawer " << drawer->frameGeometry().x() << "," << drawer->frameGeometry().y() << " "
        << drawer->frameGeometry().width() << "x" << drawer->frameGeometry().height();
    EXPECT_EQ(drawer->size(), QSize(414, 610));
}

TEST_F(HighLowWindowTest, DrawerFieldColumnFitsTheLongestLabelOnceAndKeepsTheUsersWidth)
{
    publish(fixtureRecord());
    highlowWindow::instance();
    details()->click();
    QTreeWidget *list = drawerList();
    ASSERT_EQ(list->topLevelItemCount(), 50);
    const QFontMetrics metrics = list->fontMetrics();
    // The Field column must be at least as wide as the caption Barometric Pressure Day High Time,
    // and at least as wide as the view's own size hint for that column.
    EXPECT_GE(list->columnWidth(0),
              metrics.horizontalAdvance(QStringLiteral("Barometric Pressure Day High Time")));
    EXPECT_GE(list->columnWidth(0), static_cast<QAbstractItemView *>(list)->sizeHintForColumn(0));

    // Once the user sets the column to 90 pixels, a refresh must not fit it again.
    list->header()->resizeSection(0, 90);
    highlowDrawer::existing()->refreshHighLowDrawer();
    EXPECT_EQ(list->columnWidth(0), 90);
}

TEST_F(HighLowWindowTest, ClosingTheWindowClosesTheDrawerAndClearsItsFlag)
{
    highlowWindow *w = highlowWindow::instance();
    details()->click();
    QPointer<highlowDrawer> drawer(highlowDrawer::existing());
    ASSERT_TRUE(drawer);
    // FileClose closes the window, and with it the drawer. The drawer flag clears and existing()
    // is null right away, while the drawer object is gone only after flushDeletes.
    EXPECT_TRUE(w->handleMenuCommand("FileClose"));
    EXPECT_FALSE(app().isOpen_HighLows());
    EXPECT_FALSE(app().isOpen_highLowDrawer());
    EXPECT_EQ(highlowDrawer::existing(), nullptr);
    flushDeletes();
    EXPECT_TRUE(drawer.isNull());

    // A reopened window starts with Show Details and no drawer, whatever the previous window had
    // open.
    highlowWindow::instance();
    EXPECT_EQ(details()->text(), "Show Details");
    EXPECT_EQ(highlowDrawer::existing(), nullptr);
}

TEST_F(HighLowWindowTest, DrawerClosedByTheWindowSystemGoesBackIntoItsWindow)
{
    highlowWindow::instance();
    details()->click();
    QPointer<highlowDrawer> drawer(highlowDrawer::existing());
    ASSERT_TRUE(drawer);
    // Closing the drawer directly, as the window system would, resets the caption, the flag and
    // existing() without closing the window.
    EXPECT_TRUE(drawer->close());
    EXPECT_EQ(highlowDrawer::existing(), nullptr);
    EXPECT_EQ(details()->text(), "Show Details");
    EXPECT_FALSE(app().isOpen_highLowDrawer());
    flushDeletes();
    EXPECT_TRUE(drawer.isNull());

    // Show Details then makes a new drawer, shows it and sets the flag again.
    details()->click();
    ASSERT_NE(highlowDrawer::existing(), nullptr);
    EXPECT_TRUE(highlowDrawer::existing()->isVisible());
    EXPECT_TRUE(app().isOpen_highLowDrawer());
}

// The window and its drawer with the real highs-and-lows poll and the console simulator.
class HighLowPollTest : public HighLowWindowTest
{
protected:
    void SetUp() override
    {
        HighLowWindowTest::SetUp();
        setTickScale(10);
        // SetUp stops here if the simulator cannot start, and the failure message carries its
        // error text.
        ASSERT_TRUE(m_sim.start()) << m_sim.errorString().toStdString();
        App &a = app();
        // The port points at the simulator's slave end at 19200 baud, and haveSerialPort is set
        // before setupWeatherThreads runs.
        a.masterPort = std::make_unique<SerialPort>();
        a.masterPort->setPortName(m_sim.slavePath());
        a.masterPort->setBaudRate(19200);
        a.haveSerialPort = true;
        weatherMod::setupWeatherThreads();
    }
    void TearDown() override
    {
        // The base TearDown closes the window and drawer before the simulator is stopped.
        HighLowWindowTest::TearDown();
        m_sim.stop();
    }
    ConsoleSimulator m_sim;
};

TEST_F(HighLowPollTest, RefreshButtonFillsTheWindowAndTheShownDrawer)
{
    highlowWindow::instance();
    details()->click();
    // The spy is attached after the drawer opens, so only refreshes caused by the poll are
    // counted.
    drawerSpy.attach(WindowKind::highLowDrawer);
    EXPECT_EQ(drawerList()->topLevelItemCount(), 0);
    control<QPushButton>("btn_forceRefresh")->click();
    // Waits up to 20000 ms until the poll thread has stopped and a record is stored. Both must
    // hold, so a stopped thread without a record keeps the wait going.
    ASSERT_TRUE(testsupport::waitUntil(
        [] {
            return weatherMod::myGetHighLowThread->State() == Thread::NotRunning
                && weatherMod::WeatherHighLows;
        },
        20000));
    EXPECT_FALSE(text("lbl_updated").isEmpty());
    EXPECT_FALSE(text("lbl_temp_inside_day_high").isEmpty());
    EXPECT_EQ(drawerList()->topLevelItemCount(), 50);
    // Exactly one highLowsStored notice reaches the shown drawer for the one poll.
    EXPECT_EQ(drawerRefreshes, 1);
    EXPECT_FALSE(shown("arrows_Refresh"));
    EXPECT_TRUE(enabled("btn_details"));
}

TEST_F(HighLowPollTest, WindowClosedDuringThePollIsLeftAlone)
{
    highlowWindow::instance();
    details()->click();
    drawerSpy.attach(WindowKind::highLowDrawer);
    weatherMod::refreshHighLows();
    // Waiting for the wheel to turn makes sure the poll is under way before the window closes.
    ASSERT_TRUE(testsupport::waitUntil([this] { return shown("arrows_Refresh"); }));
    highlowWindow::existing()->close();
    flushDeletes();
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return weatherMod::myGetHighLowThread->State() == Thread::NotRunning; }, 20000));
    // The poll still stores its record, but neither the window nor the drawer is made again, and
    // no notice reaches a drawer.
    EXPECT_TRUE(weatherMod::WeatherHighLows);
    EXPECT_EQ(highlowWindow::existing(), nullptr);
    EXPECT_EQ(highlowDrawer::existing(), nullptr);
    EXPECT_EQ(drawerRefreshes, 0);
}

} // namespace
