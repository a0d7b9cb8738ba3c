/*
 * Builds the highs-and-lows window from fixed tables of labels, fills it from the newest record
 * and drives its drawer. Two side boxes, Inside and Outside, each hold three period boxes, whose
 * caption and value labels come from kInside and kOutside. m_labels owns these labels and writes
 * each value through its recipe. updateDisplay takes one record reference, shows it, refreshes an
 * open drawer and then ends the busy state. The Details button and drawerClosed keep the button
 * text and the registry's drawer entry in step, and Event_Close takes the drawer down with the
 * window.
 */
#include "high_low_window.h"

#include "app.h"
#include "busy_wheel.h"
#include "control_placer.h"
#include "get_high_low_thread.h"
#include "high_low_drawer.h"
#include "high_low_item.h"
#include "reading_labels.h"
#include "shared_window.h"
#include "weather_mod.h"

#include <QGroupBox>
#include <QPushButton>

namespace {

using H = HighLowItem;
using HighLowBox = LabelBoxOf<HighLowItem>;
using namespace readingRecipes;

// These captions are shared by the rows of both columns; a row whose caption is null has a value
// label only.
const char *const kTemperature = "Temperature:";
const char *const kHumidity = "Humidity:";
const char *const kWindSpeed = "Wind Speed:";

// The inside column: captions at left 22. The values beside their box sit in the side's box, where
// they reach past the period box's right edge.
const HighLowBox kInside[] = {
    {"GroupBox1",
     "Today",
     {15, 28, 180, 247},
     {
         {"StaticText7", kTemperature, 22, 52, 100, 20, "lbl_temp_inside_day_high", 108, 52, 100,
          20, temperature(&H::Temp_Inside_Day_High), kBesideBox},
         {nullptr, nullptr, 0, 0, 0, 0, "lbl_temp_inside_day_high_time", 108, 71, 100, 20,
          timeOfDay(&H::Temp_Inside_Day_High_Time), kBesideBox},
         {"StaticText9", kTemperature, 22, 98, 100, 20, "lbl_temp_inside_day_low", 108, 98, 100, 20,
          temperature(&H::Temp_Inside_Day_Low), kBesideBox},
         {nullptr, nullptr, 0, 0, 0, 0, "lbl_temp_inside_day_low_time", 108, 116, 100, 20,
          timeOfDay(&H::Temp_Inside_Day_Low_Time), kBesideBox},
         {"StaticText8", kHumidity, 22, 143, 113, 20, "lbl_humidity_inside_day_high", 82, 143, 100,
          20, humidity(&H::Humidity_Inside_Day_High)},
         {nullptr, nullptr, 0, 0, 0, 0, "lbl_humidity_inside_day_high_time", 82, 161, 100, 20,
          timeOfDay(&H::Humidity_Inside_Day_High_Time)},
         {"StaticText6", kHumidity, 22, 188, 113, 20, "lbl_humidity_inside_day_low", 82, 188, 100,
          20, humidity(&H::Humidity_Inside_Day_Low)},
         {nullptr, nullptr, 0, 0, 0, 0, "lbl_humidity_inside_day_low_time", 82, 207, 100, 20,
          timeOfDay(&H::Humidity_Inside_Day_Low_Time)},
     }},
    {"GroupBox2",
     "Month",
     {15, 287, 180, 137},
     {
         {"StaticText11", kTemperature, 22, 316, 100, 20, "lbl_temp_inside_month_high", 104, 316,
          100, 20, temperature(&H::Temp_Inside_Month_High)},
         {"StaticText13", kTemperature, 22, 334, 100, 20, "lbl_temp_inside_month_low", 108, 334,
          100, 20, temperature(&H::Temp_Inside_Month_Low), kBesideBox},
         {"StaticText12", kHumidity, 22, 361, 113, 20, "lbl_humidity_inside_month_high", 82, 361,
          100, 20, humidity(&H::Humidity_Inside_Month_High)},
         {"StaticText10", kHumidity, 22, 379, 113, 20, "lbl_humidity_inside_month_low", 82, 379,
          100, 20, humidity(&H::Humidity_Inside_Month_Low)},
     }},
    {"GroupBox3",
     "Year",
     {15, 436, 180, 136},
     {
         {"StaticText15", kTemperature, 22, 462, 100, 20, "lbl_temp_inside_year_high", 108, 462,
          100, 20, temperature(&H::Temp_Inside_Year_High), kBesideBox},
         {"StaticText17", kTemperature, 22, 481, 100, 20, "lbl_temp_inside_year_low", 108, 481, 100,
          20, temperature(&H::Temp_Inside_Year_Low), kBesideBox},
         {"StaticText16", kHumidity, 22, 507, 113, 20, "lbl_humidity_inside_year_high", 82, 507,
          100, 20, humidity(&H::Humidity_Inside_Year_High)},
         {"StaticText14", kHumidity, 22, 525, 113, 20, "lbl_humidity_inside_year_low", 82, 525, 100,
          20, humidity(&H::Humidity_Inside_Year_Low)},
     }},
};

// The outside column: captions at left 247; everything in the period's box.
const HighLowBox kOutside[] = {
    {"GroupBox7",
     "Today",
     {240, 28, 180, 248},
     {
         {"StaticText24", kTemperature, 247, 52, 100, 20, "lbl_temp_outside_day_high", 329, 52, 100,
          20, temperature(&H::Temp_Outside_Day_High)},
         {nullptr, nullptr, 0, 0, 0, 0, "lbl_temp_outside_day_high_time", 329, 71, 100, 20,
          timeOfDay(&H::Temp_Outside_Day_High_Time)},
         {"StaticText26", kTemperature, 247, 98, 100, 20, "lbl_temp_outside_day_low", 329, 98, 100,
          20, temperature(&H::Temp_Outside_Day_Low)},
         {nullptr, nullptr, 0, 0, 0, 0, "lbl_temp_outside_day_low_time", 329, 116, 100, 20,
          timeOfDay(&H::Temp_Outside_Day_Low_Time)},
         {"StaticText25", kHumidity, 247, 143, 113, 20, "lbl_humidity_outside_day_high", 307, 143,
          100, 20, humidity(&H::Humidity_Outside_Day_High)},
         {nullptr, nullptr, 0, 0, 0, 0, "lbl_humidity_outside_day_high_time", 307, 161, 100, 20,
          timeOfDay(&H::Humidity_Outside_Day_High_Time)},
         {"StaticText23", kHumidity, 247, 188, 113, 20, "lbl_humidity_outside_day_low", 307, 188,
          100, 20, humidity(&H::Humidity_Outside_Day_Low)},
         {nullptr, nullptr, 0, 0, 0, 0, "lbl_humidity_outside_day_low_time", 307, 207, 100, 20,
          timeOfDay(&H::Humidity_Outside_Day_Low_Time)},
         {"StaticText22", kWindSpeed, 247, 234, 100, 20, "lbl_wind_speed_day_high", 329, 234, 100,
          20, windSpeed(&H::Wind_Speed_Day_High)},
         {nullptr, nullptr, 0, 0, 0, 0, "lbl_wind_speed_day_high_time", 329, 256, 100, 20,
          timeOfDay(&H::Wind_Speed_Day_High_Time)},
     }},
    {"GroupBox8",
     "Month",
     {240, 287, 180, 137},
     {
         {"StaticText29", kTemperature, 247, 316, 100, 20, "lbl_temp_outside_month_high", 329, 316,
          100, 20, temperature(&H::Temp_Outside_Month_High)},
         {"StaticText31", kTemperature, 247, 335, 100, 20, "lbl_temp_outside_month_low", 329, 334,
          100, 20, temperature(&H::Temp_Outside_Month_Low)},
         {"StaticText30", kHumidity, 247, 361, 113, 20, "lbl_humidity_outside_month_high", 307, 361,
          100, 20, humidity(&H::Humidity_Outside_Month_High)},
         {"StaticText28", kHumidity, 247, 379, 113, 20, "lbl_humidity_outside_month_low", 307, 379,
          100, 20, humidity(&H::Humidity_Outside_Month_Low)},
         {"StaticText27", kWindSpeed, 247, 404, 100, 20, "lbl_wind_speed_month_high", 329, 404, 100,
          20, windSpeed(&H::Wind_Speed_Month_High)},
     }},
    {"GroupBox6",
     "Year",
     {240, 433, 180, 139},
     {
         {"StaticText19", kTemperature, 247, 462, 100, 20, "lbl_temp_outside_year_high", 329, 462,
          100, 20, temperature(&H::Temp_Outside_Year_High)},
         {"StaticText21", kTemperature, 247, 481, 100, 20, "lbl_temp_outside_year_low", 329, 481,
          100, 20, temperature(&H::Temp_Outside_Year_Low)},
         {"StaticText20", kHumidity, 247, 507, 113, 20, "lbl_humidity_outside_year_high", 307, 507,
          100, 20, humidity(&H::Humidity_Outside_Year_High)},
         {"StaticText18", kHumidity, 247, 525, 113, 20, "lbl_humidity_outside_year_low", 307, 525,
          100, 20, humidity(&H::Humidity_Outside_Year_Low)},
         {"StaticText5", kWindSpeed, 247, 552, 100, 20, "lbl_wind_speed_year_high", 320, 552, 100,
          20, windSpeed(&H::Wind_Speed_Year_High)},
     }},
};

// The record's time, on the window itself.
const HighLowBox kUpdated = {
    nullptr,
    nullptr,
    {},
    {
        {"StaticText32", "Updated:", 133, 591, 100, 20, "lbl_updated", 198, 590, 144, 20,
         timeStamp(&H::TimeStamp)},
    },
};

// btn_details_Action reads the drawer's state from the button's text. Any text other than
// kShowDetails counts as "drawer shown", so both texts must stay exactly as written here.
const QString kShowDetails = QStringLiteral("Show Details");
const QString kHideDetails = QStringLiteral("Hide Details");

} // namespace

// The shell reaches this window's single shared instance through this specialisation.
template<>
QWidget *sharedWindow<WindowKind::HighLows>(WindowReach reach)
{
    return reachSharedInstance<highlowWindow>(reach);
}

// m_labels is built on the content widget in the initializer list, so it exists before
// CreateControls adds boxes to it.
highlowWindow::highlowWindow()
    : DisplayWindow(WindowKind::HighLows), m_labels(content(), 12, ControlPlacer::kSystemSize)
{
    Layout(QStringLiteral("Highs and Lows"), 438, 618);
    CreateControls();
    AddMenuHandlers();
}

void highlowWindow::CreateControls()
{
    QWidget *w = content();
    ControlPlacer p(w);

    // Each side's box holds the boxes of its periods.
    const auto addSide
        = [&](const char *name, const char *caption, int left, const HighLowBox(&periods)[3]) {
              // Each side box is 213 by 582 at top 4. With Inside at left 0 and Outside at left
              // 225, the sides leave a 12-pixel gap between them (0 + 213 = 213, then 225).
              QGroupBox *side = p.groupBox(w, name, caption, left, 4, 213, 582);
              // The period boxes go under the side box in table order: Today, Month, Year.
              for (const HighLowBox &period : periods)
                  m_labels.addBox(p, period, side);
          };
    addSide("GroupBox4", "Inside", 0, kInside);
    addSide("GroupBox5", "Outside", 225, kOutside);

    // The button starts with the Show text, to match a drawer that is not shown.
    btn_details
        = p.button(w, "btn_details", kShowDetails, 0, 591, 115, 20, ControlPlacer::kSystemSize);
    // The Updated row has no box of its own, so it is added without a parent box and sits on the
    // window itself.
    m_labels.addBox(p, kUpdated);
    arrows_Refresh = p.idleWheel(w, "arrows_Refresh", 331, 594);
    btn_forceRefresh = p.button(w, "btn_forceRefresh", "Refresh", 351, 590, 84, 20);

    // This call follows every addBox, so all the boxes and their labels exist when it runs.
    m_labels.ownBackdrops();

    connect(btn_details, &QPushButton::clicked, this, &highlowWindow::btn_details_Action);
    connect(btn_forceRefresh, &QPushButton::clicked, this, &highlowWindow::btn_forceRefresh_Action);
}

void highlowWindow::Event_Open()
{
    // The labels are cleared before the first update. With no record yet, updateDisplay leaves
    // them empty rather than showing values from an earlier opening.
    markOpen();
    refreshing(true);
    m_labels.clear();
    updateDisplay();
    // This must come after updateDisplay. That call's refreshing(false) enables the Refresh
    // button, and only this step turns it off again when there is no serial port.
    ButtonEnabler(app().haveSerialPort);
}

void highlowWindow::updateDisplay()
{
    // While the update runs, the wheel turns and both buttons are off; the closing
    // refreshing(false) turns the buttons back on whether or not a record existed.
    refreshing(true);
    // One reference for the whole update: a record published meanwhile is not mixed in.
    const std::shared_ptr<const HighLowItem> record = weatherMod::WeatherHighLows;
    if (record)
        m_labels.show(*record, ShownWith::fromApp());
    // Only an open drawer is refreshed, since instance() would otherwise create and show one.
    if (app().isOpen_highLowDrawer())
        highlowDrawer::instance()->refreshHighLowDrawer();
    refreshing(false);
}

void highlowWindow::refreshing(bool busy)
{
    arrows_Refresh->setTurning(busy);
    btn_forceRefresh->setEnabled(!busy);
    btn_details->setEnabled(!busy);
}

void highlowWindow::ButtonEnabler(bool enabled)
{
    // Only the Refresh button follows the serial port; the Details button does not depend on it.
    btn_forceRefresh->setEnabled(enabled);
}

void highlowWindow::btn_details_Action()
{
    App &a = app();
    if (btn_details->text() == kShowDetails) {
        btn_details->setText(kHideDetails);
        // instance() creates, opens and shows a drawer when none is open, so the first press
        // builds one, and a later press shows the hidden drawer again.
        highlowDrawer::instance()->show();
        a.windows().markOpen(WindowKind::highLowDrawer, highlowDrawer::instance());
        // A newly made drawer has already refreshed in its Event_Open. This second refresh then
        // finds the same record and units and returns early, while a drawer that was only hidden
        // catches up here.
        highlowDrawer::instance()->refreshHighLowDrawer();
    } else {
        btn_details->setText(kShowDetails);
        // Hiding keeps the drawer and its rows for the next press. existing() gives null once the
        // drawer has accepted a close, so the guard is needed.
        if (highlowDrawer *drawer = highlowDrawer::existing())
            drawer->hide();
        // The registry is cleared by kind only, whether or not a drawer was found.
        a.windows().markClosed(WindowKind::highLowDrawer);
    }
}

void highlowWindow::drawerClosed()
{
    // The drawer has already set its own closed flag before calling here, so the next press makes
    // a new drawer through instance().
    btn_details->setText(kShowDetails);
    app().windows().markClosed(WindowKind::highLowDrawer);
}

void highlowWindow::btn_forceRefresh_Action()
{
    // This only asks weatherMod for new highs and lows; the window's labels change nowhere in this
    // method.
    weatherMod::refreshHighLows();
}

void highlowWindow::Event_Close()
{
    // The base close runs first. closeFromWindow then sets the drawer's flag before closing it, so
    // the drawer's closeEvent does not call drawerClosed back into this window.
    DisplayWindow::Event_Close();
    // The drawer belongs to this window: it goes with it, and nothing refreshes it any more.
    if (highlowDrawer *drawer = highlowDrawer::existing())
        drawer->closeFromWindow();
    // The registry entry is cleared even when no drawer existed.
    app().windows().markClosed(WindowKind::highLowDrawer);
}
