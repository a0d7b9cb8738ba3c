#include "high_low_window.h"

#include "app.h"
#include "busy_wheel.h"
#include "control_placer.h"
#include "get_high_low_thread.h"
#include "high_low_drawer.h"
#include "high_low_item.h"
#include "shared_window.h"
#include "value_recipes.h"
#include "weather_mod.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <functional>

namespace {

// One row of a column: an optional caption at the column's caption left, and a value label.
// `inSide` puts the value label into the side's box instead of the period's box.
struct Row
{
    const char *caption;
    const char *captionText;
    int captionTop;
    int captionWidth;
    const char *value;
    int valueLeft;
    int valueTop;
    bool inSide;
};

struct PeriodBox
{
    const char *name;
    const char *caption;
    int left, top, width, height;
    std::initializer_list<Row> rows;
};

const char *const kTemperature = "Temperature:";
const char *const kHumidity = "Humidity:";
const char *const kWindSpeed = "Wind Speed:";

// The inside column: captions at left 22.
const PeriodBox kInside[] = {
    {"GroupBox1",
     "Today",
     15,
     28,
     180,
     247,
     {
         {"StaticText7", kTemperature, 52, 100, "lbl_temp_inside_day_high", 108, 52, true},
         {nullptr, nullptr, 0, 0, "lbl_temp_inside_day_high_time", 108, 71, true},
         {"StaticText9", kTemperature, 98, 100, "lbl_temp_inside_day_low", 108, 98, true},
         {nullptr, nullptr, 0, 0, "lbl_temp_inside_day_low_time", 108, 116, true},
         {"StaticText8", kHumidity, 143, 113, "lbl_humidity_inside_day_high", 82, 143, false},
         {nullptr, nullptr, 0, 0, "lbl_humidity_inside_day_high_time", 82, 161, false},
         {"StaticText6", kHumidity, 188, 113, "lbl_humidity_inside_day_low", 82, 188, false},
         {nullptr, nullptr, 0, 0, "lbl_humidity_inside_day_low_time", 82, 207, false},
     }},
    {"GroupBox2",
     "Month",
     15,
     287,
     180,
     137,
     {
         {"StaticText11", kTemperature, 316, 100, "lbl_temp_inside_month_high", 104, 316, false},
         {"StaticText13", kTemperature, 334, 100, "lbl_temp_inside_month_low", 108, 334, true},
         {"StaticText12", kHumidity, 361, 113, "lbl_humidity_inside_month_high", 82, 361, false},
         {"StaticText10", kHumidity, 379, 113, "lbl_humidity_inside_month_low", 82, 379, false},
     }},
    {"GroupBox3",
     "Year",
     15,
     436,
     180,
     136,
     {
         {"StaticText15", kTemperature, 462, 100, "lbl_temp_inside_year_high", 108, 462, true},
         {"StaticText17", kTemperature, 481, 100, "lbl_temp_inside_year_low", 108, 481, true},
         {"StaticText16", kHumidity, 507, 113, "lbl_humidity_inside_year_high", 82, 507, false},
         {"StaticText14", kHumidity, 525, 113, "lbl_humidity_inside_year_low", 82, 525, false},
     }},
};

// The outside column: captions at left 247; everything in the period's box.
const PeriodBox kOutside[] = {
    {"GroupBox7",
     "Today",
     240,
     28,
     180,
     248,
     {
         {"StaticText24", kTemperature, 52, 100, "lbl_temp_outside_day_high", 329, 52, false},
         {nullptr, nullptr, 0, 0, "lbl_temp_outside_day_high_time", 329, 71, false},
         {"StaticText26", kTemperature, 98, 100, "lbl_temp_outside_day_low", 329, 98, false},
         {nullptr, nullptr, 0, 0, "lbl_temp_outside_day_low_time", 329, 116, false},
         {"StaticText25", kHumidity, 143, 113, "lbl_humidity_outside_day_high", 307, 143, false},
         {nullptr, nullptr, 0, 0, "lbl_humidity_outside_day_high_time", 307, 161, false},
         {"StaticText23", kHumidity, 188, 113, "lbl_humidity_outside_day_low", 307, 188, false},
         {nullptr, nullptr, 0, 0, "lbl_humidity_outside_day_low_time", 307, 207, false},
         {"StaticText22", kWindSpeed, 234, 100, "lbl_wind_speed_day_high", 329, 234, false},
         {nullptr, nullptr, 0, 0, "lbl_wind_speed_day_high_time", 329, 256, false},
     }},
    {"GroupBox8",
     "Month",
     240,
     287,
     180,
     137,
     {
         {"StaticText29", kTemperature, 316, 100, "lbl_temp_outside_month_high", 329, 316, false},
         {"StaticText31", kTemperature, 335, 100, "lbl_temp_outside_month_low", 329, 334, false},
         {"StaticText30", kHumidity, 361, 113, "lbl_humidity_outside_month_high", 307, 361, false},
         {"StaticText28", kHumidity, 379, 113, "lbl_humidity_outside_month_low", 307, 379, false},
         {"StaticText27", kWindSpeed, 404, 100, "lbl_wind_speed_month_high", 329, 404, false},
     }},
    {"GroupBox6",
     "Year",
     240,
     433,
     180,
     139,
     {
         {"StaticText19", kTemperature, 462, 100, "lbl_temp_outside_year_high", 329, 462, false},
         {"StaticText21", kTemperature, 481, 100, "lbl_temp_outside_year_low", 329, 481, false},
         {"StaticText20", kHumidity, 507, 113, "lbl_humidity_outside_year_high", 307, 507, false},
         {"StaticText18", kHumidity, 525, 113, "lbl_humidity_outside_year_low", 307, 525, false},
         {"StaticText5", kWindSpeed, 552, 100, "lbl_wind_speed_year_high", 320, 552, false},
     }},
};

using Recipe = std::function<QString(const HighLowItem &, const DisplayUnits &)>;

Recipe temp(float HighLowItem::*field)
{
    return [field](const HighLowItem &r, const DisplayUnits &u) {
        return recipes::temperature(r.*field, u);
    };
}

Recipe humidity(int HighLowItem::*field)
{
    return
        [field](const HighLowItem &r, const DisplayUnits &) { return recipes::humidity(r.*field); };
}

Recipe wind(int HighLowItem::*field)
{
    return [field](const HighLowItem &r, const DisplayUnits &u) {
        return recipes::windSpeed(r.*field, u);
    };
}

Recipe timeOf(std::optional<Date> HighLowItem::*field)
{
    return [field](const HighLowItem &r, const DisplayUnits &) {
        return recipes::timeOfDay(r.*field);
    };
}

struct ValueLabel
{
    const char *name;
    Recipe recipe;
};

// The 36 value labels in the order the display sets them; each shows the field of its name.
const std::vector<ValueLabel> &valueLabels()
{
    using H = HighLowItem;
    static const std::vector<ValueLabel> labels = {
        {"lbl_temp_inside_day_high", temp(&H::Temp_Inside_Day_High)},
        {"lbl_temp_inside_day_low", temp(&H::Temp_Inside_Day_Low)},
        {"lbl_temp_inside_month_high", temp(&H::Temp_Inside_Month_High)},
        {"lbl_temp_inside_month_low", temp(&H::Temp_Inside_Month_Low)},
        {"lbl_temp_inside_year_high", temp(&H::Temp_Inside_Year_High)},
        {"lbl_temp_inside_year_low", temp(&H::Temp_Inside_Year_Low)},
        {"lbl_temp_inside_day_high_time", timeOf(&H::Temp_Inside_Day_High_Time)},
        {"lbl_temp_inside_day_low_time", timeOf(&H::Temp_Inside_Day_Low_Time)},
        {"lbl_temp_outside_day_high", temp(&H::Temp_Outside_Day_High)},
        {"lbl_temp_outside_day_low", temp(&H::Temp_Outside_Day_Low)},
        {"lbl_temp_outside_month_high", temp(&H::Temp_Outside_Month_High)},
        {"lbl_temp_outside_month_low", temp(&H::Temp_Outside_Month_Low)},
        {"lbl_temp_outside_year_high", temp(&H::Temp_Outside_Year_High)},
        {"lbl_temp_outside_year_low", temp(&H::Temp_Outside_Year_Low)},
        {"lbl_temp_outside_day_high_time", timeOf(&H::Temp_Outside_Day_High_Time)},
        {"lbl_temp_outside_day_low_time", timeOf(&H::Temp_Outside_Day_Low_Time)},
        {"lbl_wind_speed_day_high", wind(&H::Wind_Speed_Day_High)},
        {"lbl_wind_speed_month_high", wind(&H::Wind_Speed_Month_High)},
        {"lbl_wind_speed_year_high", wind(&H::Wind_Speed_Year_High)},
        {"lbl_wind_speed_day_high_time", timeOf(&H::Wind_Speed_Day_High_Time)},
        {"lbl_humidity_inside_day_high", humidity(&H::Humidity_Inside_Day_High)},
        {"lbl_humidity_inside_day_low", humidity(&H::Humidity_Inside_Day_Low)},
        {"lbl_humidity_inside_month_high", humidity(&H::Humidity_Inside_Month_High)},
        {"lbl_humidity_inside_month_low", humidity(&H::Humidity_Inside_Month_Low)},
        {"lbl_humidity_inside_year_high", humidity(&H::Humidity_Inside_Year_High)},
        {"lbl_humidity_inside_year_low", humidity(&H::Humidity_Inside_Year_Low)},
        {"lbl_humidity_inside_day_high_time", timeOf(&H::Humidity_Inside_Day_High_Time)},
        {"lbl_humidity_inside_day_low_time", timeOf(&H::Humidity_Inside_Day_Low_Time)},
        {"lbl_humidity_outside_day_high", humidity(&H::Humidity_Outside_Day_High)},
        {"lbl_humidity_outside_day_low", humidity(&H::Humidity_Outside_Day_Low)},
        {"lbl_humidity_outside_month_high", humidity(&H::Humidity_Outside_Month_High)},
        {"lbl_humidity_outside_month_low", humidity(&H::Humidity_Outside_Month_Low)},
        {"lbl_humidity_outside_year_high", humidity(&H::Humidity_Outside_Year_High)},
        {"lbl_humidity_outside_year_low", humidity(&H::Humidity_Outside_Year_Low)},
        {"lbl_humidity_outside_day_high_time", timeOf(&H::Humidity_Outside_Day_High_Time)},
        {"lbl_humidity_outside_day_low_time", timeOf(&H::Humidity_Outside_Day_Low_Time)},
    };
    return labels;
}

const QString kShowDetails = QStringLiteral("Show Details");
const QString kHideDetails = QStringLiteral("Hide Details");

} // namespace

template<>
QWidget *sharedWindow<WindowKind::HighLows>(WindowReach reach)
{
    return reachSharedInstance<highlowWindow>(reach);
}

highlowWindow::highlowWindow() : DisplayWindow(WindowKind::HighLows)
{
    Layout(QStringLiteral("Highs and Lows"), 438, 618);
    CreateControls();
    AddMenuHandlers();
}

void highlowWindow::CreateControls()
{
    QWidget *w = content();
    ControlPlacer p(w);

    auto buildSide = [&](const char *name, const char *caption, int left, int captionLeft,
                         const PeriodBox(&periods)[3]) {
        QGroupBox *side = p.groupBox(w, name, caption, left, 4, 213, 582);
        for (const PeriodBox &period : periods) {
            QGroupBox *box = p.groupBox(side, period.name, period.caption, period.left, period.top,
                                        period.width, period.height);
            for (const Row &row : period.rows) {
                if (row.caption)
                    p.label(box, row.caption, row.captionText, captionLeft, row.captionTop,
                            row.captionWidth, 20);
            }
            for (const Row &row : period.rows) {
                QWidget *parent = row.inSide ? static_cast<QWidget *>(side) : box;
                p.label(parent, row.value, row.value, row.valueLeft, row.valueTop, 100, 20);
            }
        }
    };
    buildSide("GroupBox4", "Inside", 0, 22, kInside);
    buildSide("GroupBox5", "Outside", 225, 247, kOutside);

    btn_details
        = p.button(w, "btn_details", kShowDetails, 0, 591, 115, 20, ControlPlacer::kSystemSize);
    p.label(w, "StaticText32", "Updated:", 133, 591, 100, 20);
    lbl_updated = p.label(w, "lbl_updated", QString(), 198, 590, 144, 20);
    arrows_Refresh = p.busyWheel(w, "arrows_Refresh", 331, 594);
    btn_forceRefresh = p.button(w, "btn_forceRefresh", "Refresh", 351, 590, 84, 20);

    ControlPlacer::ownBackdrop(lbl_updated);
    for (const ValueLabel &value : valueLabels())
        ControlPlacer::ownBackdrop(valueLabel(value.name));

    connect(btn_details, &QPushButton::clicked, this, &highlowWindow::btn_details_Action);
    connect(btn_forceRefresh, &QPushButton::clicked, this, &highlowWindow::btn_forceRefresh_Action);
}

QLabel *highlowWindow::valueLabel(const char *name) const
{
    return content()->findChild<QLabel *>(QString::fromLatin1(name));
}

void highlowWindow::Event_Open()
{
    markOpen();
    refreshing(true);
    for (const ValueLabel &value : valueLabels())
        valueLabel(value.name)->clear();
    lbl_updated->clear();
    updateDisplay();
    ButtonEnabler(app().haveSerialPort);
}

void highlowWindow::updateDisplay()
{
    refreshing(true);
    // One reference for the whole update: a record published meanwhile is not mixed in.
    const std::shared_ptr<const HighLowItem> record = weatherMod::WeatherHighLows;
    if (record) {
        const DisplayUnits units = DisplayUnits::fromApp();
        lbl_updated->setText(recipes::timeStamp(record->TimeStamp));
        for (const ValueLabel &value : valueLabels())
            valueLabel(value.name)->setText(value.recipe(*record, units));
    }
    if (app().isOpen_highLowDrawer())
        highlowDrawer::instance()->refreshHighLowDrawer();
    refreshing(false);
}

void highlowWindow::refreshing(bool busy)
{
    arrows_Refresh->setVisible(busy);
    btn_forceRefresh->setEnabled(!busy);
    btn_details->setEnabled(!busy);
}

void highlowWindow::ButtonEnabler(bool enabled)
{
    btn_forceRefresh->setEnabled(enabled);
}

void highlowWindow::btn_details_Action()
{
    App &a = app();
    if (btn_details->text() == kShowDetails) {
        btn_details->setText(kHideDetails);
        highlowDrawer::instance()->show();
        a.windows().markOpen(WindowKind::highLowDrawer, highlowDrawer::instance());
        highlowDrawer::instance()->refreshHighLowDrawer();
    } else {
        btn_details->setText(kShowDetails);
        if (highlowDrawer *drawer = highlowDrawer::existing())
            drawer->hide();
        a.windows().markClosed(WindowKind::highLowDrawer);
    }
}

void highlowWindow::drawerClosed()
{
    btn_details->setText(kShowDetails);
    app().windows().markClosed(WindowKind::highLowDrawer);
}

void highlowWindow::btn_forceRefresh_Action()
{
    weatherMod::refreshHighLows();
}

void highlowWindow::Event_Close()
{
    DisplayWindow::Event_Close();
    // The drawer belongs to this window: it goes with it, and nothing refreshes it any more.
    if (highlowDrawer *drawer = highlowDrawer::existing())
        drawer->closeFromWindow();
    app().windows().markClosed(WindowKind::highLowDrawer);
}
