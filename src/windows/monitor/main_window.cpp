/*
 * Builds the main monitor: three boxes of value labels, each described as a table of rows with a
 * recipe that turns a WeatherItem field into text, plus moon and forecast pictures and Export and
 * Refresh buttons. updateDisplay copies the newest reading, hands it to the label set, then draws
 * the forecast and the moon. Refresh asks the app to update every open window and refreshing
 * follows that poll with its wheel and buttons; exporting keeps a count of running exports for the
 * Export wheel. The window refuses to close while the refresh wheel turns.
 */
#include "main_window.h"

#include "debug_log.h"

#include "app.h"
#include "bundle_pictures.h"
#include "busy_wheel.h"
#include "control_placer.h"
#include "display_pictures.h"
#include "message_box.h"
#include "picture_canvas.h"
#include "reading_labels.h"
#include "shared_window.h"
#include "weather_mod.h"
#include "weather_texts.h"

#include "export_weather.h"

#include <QPointer>
#include <QPushButton>

namespace {

using W = WeatherItem;
using namespace readingRecipes;

// The three boxes of the newest reading, a row per value label.
const LabelBox kOutside = {
    "gbox_outside",
    "Outside",
    {10, 7, 253, 212},
    {
        {"StaticText3", "Temperature:", 20, 35, 100, 20, "lbl_tempOutside", 102, 35, 100, 20,
         temperature(&W::Temp_Outside)},
        {"StaticText4", "Humidity:", 20, 53, 113, 20, "lbl_humidityOutside", 80, 53, 100, 20,
         humidity(&W::Humidity_Outside)},
        {"StaticText5", "Wind Speed:", 20, 84, 100, 20, "lbl_windSpeed", 95, 84, 100, 20,
         windSpeed(&W::Wind_Speed)},
        {"StaticText10", "10 minute average:", 20, 102, 113, 20, "lbl_windSpeedAverage", 136, 102,
         100, 20, windSpeed(&W::Wind_Speed_Avg)},
        {"StaticText11", "Wind Direction:", 20, 120, 100, 20, "lbl_windDirection", 113, 120, 100,
         20, windDirection(&W::Wind_Direction)},
        {"StaticText13", "Rain Rate:", 20, 152, 75, 20, "lbl_rain_rate", 95, 152, 100, 20,
         rainRate(&W::Rain_Rate)},
        {"StaticText14", "Rain Storm:", 20, 170, 75, 20, "lbl_rain_storm", 95, 170, 100, 20,
         rain(&W::Rain_Storm)},
        {"StaticText15", "Storm Started:", 20, 188, 86, 20, "lbl_storm_start", 107, 188, 140, 20,
         timeStamp(&W::Rain_Storm_StartDate), kHidden},
    },
};

// Each row gives a caption label's name, text and left, top, width and height, then the value
// label's name and geometry and its recipe; the rows lie inside their box's rectangle, so both use
// the same coordinates.
const LabelBox kInside = {
    "gbox_inside",
    "Inside",
    {10, 231, 253, 77},
    {
        {"StaticText1", "Temperature:", 20, 256, 100, 20, "lbl_tempInside", 102, 256, 100, 20,
         temperature(&W::Temp_Inside)},
        {"StaticText2", "Humidity:", 20, 274, 100, 20, "lbl_humidityInside", 80, 274, 100, 20,
         humidity(&W::Humidity_Inside)},
    },
};

// The trend's row has no caption: its value sits just under the pressure value, sharing its left
// edge.
const LabelBox kGeneral = {
    "gbox_general",
    "General",
    {275, 7, 253, 267},
    {
        {"StaticText8", "Sunrise:", 281, 35, 100, 20, "lbl_sunrise", 331, 35, 100, 20,
         timeOfDay(&W::Sunrise)},
        {"StaticText9", "Sunset:", 281, 53, 100, 20, "lbl_sunset", 327, 53, 100, 20,
         timeOfDay(&W::Sunset)},
        {"StaticText6", "Barometric Pressure:", 281, 84, 132, 19, "lbl_barometricPressure", 405, 84,
         93, 20, pressure(&W::BarometricPressure)},
        {nullptr, nullptr, 0, 0, 0, 0, "lbl_barometricTrend", 405, 101, 100, 20,
         barometricTrend(&W::BarometricTrend)},
        {"StaticText7", "Rain Today:", 281, 128, 75, 20, "lbl_rain_day", 352, 128, 118, 20,
         rain(&W::Rain_Day)},
        {"StaticText16", "Rain This Month:", 281, 146, 100, 20, "lbl_rain_month", 382, 146, 118, 20,
         rain(&W::Rain_Month)},
        {"StaticText18", "Rain This Year:", 281, 164, 100, 20, "lbl_rain_year", 371, 164, 118, 20,
         rain(&W::Rain_Year)},
        {"StaticText12", "Updated:", 281, 245, 100, 20, "lbl_updated", 337, 245, 168, 20,
         timeStamp(&W::TimeStamp)},
    },
};

} // namespace

template<>
QWidget *sharedWindow<WindowKind::mainMonitor>(WindowReach reach)
{
    return reachSharedInstance<mainWindow>(reach);
}

mainWindow::mainWindow() : DisplayWindow(WindowKind::mainMonitor), m_labels(content(), 12)
{
    Layout(QStringLiteral("Cirrulon Monitor"), 540, 323);
    CreateControls();
    AddMenuHandlers();
}

void mainWindow::CreateControls()
{
    QWidget *w = content();
    ControlPlacer p(w);

    m_labels.addBox(p, kOutside);
    m_labels.addBox(p, kInside);
    // The pictures go into the General box, placed in the same coordinates as its rows.
    QWidget *general = m_labels.addBox(p, kGeneral);
    img_moon = p.canvas(general, "img_moon", 475, 35, 45, 45);
    img_forecast = p.canvas(general, "img_forecast", 328, 188, 87, 45);
    img_forecast_snow = p.canvas(general, "img_forecast_snow", 427, 188, 45, 45);
    // The snow picture gets its image once and starts hidden; showForecast receives it with each
    // reading.
    img_forecast_snow->setBackdrop(forecast_snow(), QStringLiteral("forecast_snow"));
    img_forecast_snow->hide();

    btn_export = p.button(w, "btn_export", "Export", 275, 286, 69, 20);
    arrows_export = p.idleWheel(w, "arrows_export", 350, 290);
    arrows_Refresh = p.idleWheel(w, "arrows_Refresh", 424, 290);
    btn_forceRefresh = p.button(w, "btn_forceRefresh", "Refresh", 444, 286, 84, 20);

    // Runs after all three boxes are added, so it reaches every label they made.
    m_labels.ownBackdrops();

    connect(btn_forceRefresh, &QPushButton::clicked, this, &mainWindow::btn_forceRefresh_Action);
    connect(btn_export, &QPushButton::clicked, this, &mainWindow::btn_export_Action);
}

void mainWindow::Event_Open()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Main Window Opening");
    markOpen();
    // Refresh starts off; only refreshing(false) or ButtonEnabler(true) turns it back on.
    btn_forceRefresh->setEnabled(false);
    // Cleared first because updateDisplay leaves the labels untouched when there is no reading
    // yet.
    m_labels.clear();
    updateDisplay();
}

void mainWindow::updateDisplay()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Main Window: updateDisplay");
    // Taking the store's lock may park a fiber; the window can close meanwhile.
    QPointer<mainWindow> self(this);
    // The reading comes back by value, so the labels below read a copy that later polls cannot
    // change.
    const std::optional<WeatherItem> reading = weatherMod::copyNewestWeather();
    if (!self || !reading)
        return;
    const WeatherItem &r = *reading;
    m_labels.show(r, ShownWith::fromApp());

    showForecast(img_forecast, img_forecast_snow, r.Forecast_Icons);
    // The tip names the forecast rule, which the icons alone do not show.
    img_forecast->setToolTip(weatherMod::ForecastToString(r.Forecast_Rule));
    // The moon phase comes from the app, not from the reading.
    showMoon(img_moon, app().moonPhase());
}

void mainWindow::refreshing(bool busy)
{
    // Export is off for the length of a poll too.
    arrows_Refresh->setTurning(busy);
    btn_forceRefresh->setEnabled(!busy);
    btn_export->setEnabled(!busy);
}

void mainWindow::ButtonEnabler(bool enabled)
{
    btn_export->setEnabled(enabled);
    btn_forceRefresh->setEnabled(enabled);
}

void mainWindow::exporting(bool started)
{
    // Counts overlapping exports: two starts then one end leaves 1, so the wheel still turns; the
    // second end reaches 0 and Export comes back on.
    counter_exporting += started ? 1 : -1;
    if (counter_exporting > 0) {
        arrows_export->setTurning(true);
        btn_export->setEnabled(false);
    } else if (counter_exporting == 0) {
        arrows_export->setTurning(false);
        btn_export->setEnabled(true);
    } else {
        // An end without a matching start is reported; the wheel and button stay as they were.
        postMessageBox(QStringLiteral("Exporting counter went below zero"), this);
    }
}

void mainWindow::RefreshNow()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Main Window: Force Refresh");
    // Updates every open window, not only this one.
    app().updateOpenWindows();
}

void mainWindow::btn_forceRefresh_Action()
{
    RefreshNow();
}

void mainWindow::btn_export_Action()
{
    // The button and wheel change only through exporting, not here.
    exportWeather::uploadWeatherToServices();
}

// Only the refresh wheel counts: an export still running does not hold the window open.
bool mainWindow::Event_CancelClose(bool)
{
    // A poll that is still running will call back into this window when it ends.
    return arrows_Refresh->isTurning();
}
