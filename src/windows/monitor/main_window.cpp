#include "main_window.h"

#include "debug_log.h"

#include "app.h"
#include "bundle_pictures.h"
#include "busy_wheel.h"
#include "control_placer.h"
#include "display_pictures.h"
#include "message_box.h"
#include "picture_canvas.h"
#include "shared_window.h"
#include "value_recipes.h"
#include "weather_mod.h"
#include "weather_texts.h"

#include "export_weather.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

template<>
QWidget *sharedWindow<WindowKind::mainMonitor>(WindowReach reach)
{
    return reachSharedInstance<mainWindow>(reach);
}

mainWindow::mainWindow() : DisplayWindow(WindowKind::mainMonitor)
{
    Layout(QStringLiteral("Cirrulon Monitor"), 540, 323);
    CreateControls();
    AddMenuHandlers();
}

QList<QLabel *> mainWindow::valueLabels() const
{
    return {lbl_tempInside, lbl_tempOutside,      lbl_humidityInside,  lbl_humidityOutside,
            lbl_windSpeed,  lbl_windSpeedAverage, lbl_windDirection,   lbl_sunrise,
            lbl_sunset,     lbl_updated,          lbl_barometricTrend, lbl_barometricPressure,
            lbl_rain_day,   lbl_rain_rate,        lbl_rain_storm,      lbl_storm_start,
            lbl_rain_year,  lbl_rain_month};
}

void mainWindow::CreateControls()
{
    QWidget *w = content();
    ControlPlacer p(w);
    const int size = 12;

    gbox_outside = p.groupBox(w, "gbox_outside", "Outside", 10, 7, 253, 212, size);
    p.label(gbox_outside, "StaticText3", "Temperature:", 20, 35, 100, 20);
    lbl_tempOutside = p.label(gbox_outside, "lbl_tempOutside", "lbl_tempOutside", 102, 35, 100, 20);
    p.label(gbox_outside, "StaticText4", "Humidity:", 20, 53, 113, 20);
    lbl_humidityOutside
        = p.label(gbox_outside, "lbl_humidityOutside", "tbox_humidityOutside", 80, 53, 100, 20);
    p.label(gbox_outside, "StaticText5", "Wind Speed:", 20, 84, 100, 20);
    lbl_windSpeed = p.label(gbox_outside, "lbl_windSpeed", "tbox_windSpeed", 95, 84, 100, 20);
    p.label(gbox_outside, "StaticText10", "10 minute average:", 20, 102, 113, 20);
    lbl_windSpeedAverage
        = p.label(gbox_outside, "lbl_windSpeedAverage", "tbox_windSpeedAverage", 136, 102, 100, 20);
    p.label(gbox_outside, "StaticText11", "Wind Direction:", 20, 120, 100, 20);
    lbl_windDirection
        = p.label(gbox_outside, "lbl_windDirection", "tbox_windDirection", 113, 120, 100, 20);
    p.label(gbox_outside, "StaticText13", "Rain Rate:", 20, 152, 75, 20);
    lbl_rain_rate = p.label(gbox_outside, "lbl_rain_rate", "lbl_rain_rate", 95, 152, 100, 20);
    p.label(gbox_outside, "StaticText14", "Rain Storm:", 20, 170, 75, 20);
    lbl_rain_storm = p.label(gbox_outside, "lbl_rain_storm", "lbl_rain_storm", 95, 170, 100, 20);
    StaticText15 = p.label(gbox_outside, "StaticText15", "Storm Started:", 20, 188, 86, 20);
    StaticText15->hide();
    lbl_storm_start
        = p.label(gbox_outside, "lbl_storm_start", "lbl_storm_start", 107, 188, 140, 20);
    lbl_storm_start->hide();

    gbox_inside = p.groupBox(w, "gbox_inside", "Inside", 10, 231, 253, 77, size);
    p.label(gbox_inside, "StaticText1", "Temperature:", 20, 256, 100, 20);
    lbl_tempInside = p.label(gbox_inside, "lbl_tempInside", "tbox_tempInside", 102, 256, 100, 20);
    p.label(gbox_inside, "StaticText2", "Humidity:", 20, 274, 100, 20);
    lbl_humidityInside
        = p.label(gbox_inside, "lbl_humidityInside", "tbox_humidityInside", 80, 274, 100, 20);

    gbox_general = p.groupBox(w, "gbox_general", "General", 275, 7, 253, 267, size);
    p.label(gbox_general, "StaticText8", "Sunrise:", 281, 35, 100, 20);
    lbl_sunrise = p.label(gbox_general, "lbl_sunrise", "lbl_sunrise", 331, 35, 100, 20);
    p.label(gbox_general, "StaticText9", "Sunset:", 281, 53, 100, 20);
    lbl_sunset = p.label(gbox_general, "lbl_sunset", "lbl_sunset", 327, 53, 100, 20);
    img_moon = p.canvas(gbox_general, "img_moon", 475, 35, 45, 45);
    p.label(gbox_general, "StaticText6", "Barometric Pressure:", 281, 84, 132, 19);
    lbl_barometricPressure = p.label(gbox_general, "lbl_barometricPressure",
                                     "tbox_barometricPressure", 405, 84, 93, 20);
    lbl_barometricTrend
        = p.label(gbox_general, "lbl_barometricTrend", "tbox_barometricTrend", 405, 101, 100, 20);
    p.label(gbox_general, "StaticText7", "Rain Today:", 281, 128, 75, 20);
    lbl_rain_day = p.label(gbox_general, "lbl_rain_day", "lbl_rain_day", 352, 128, 118, 20);
    p.label(gbox_general, "StaticText16", "Rain This Month:", 281, 146, 100, 20);
    lbl_rain_month = p.label(gbox_general, "lbl_rain_month", "lbl_rain_month", 382, 146, 118, 20);
    p.label(gbox_general, "StaticText18", "Rain This Year:", 281, 164, 100, 20);
    lbl_rain_year = p.label(gbox_general, "lbl_rain_year", "lbl_rain_year", 371, 164, 118, 20);
    img_forecast = p.canvas(gbox_general, "img_forecast", 328, 188, 87, 45);
    img_forecast_snow = p.canvas(gbox_general, "img_forecast_snow", 427, 188, 45, 45);
    img_forecast_snow->setBackdrop(forecast_snow(), QStringLiteral("forecast_snow"));
    img_forecast_snow->hide();
    p.label(gbox_general, "StaticText12", "Updated:", 281, 245, 100, 20);
    lbl_updated = p.label(gbox_general, "lbl_updated", "lbl_updated", 337, 245, 168, 20);

    btn_export = p.button(w, "btn_export", "Export", 275, 286, 69, 20);
    arrows_export = p.busyWheel(w, "arrows_export", 350, 290);
    arrows_Refresh = p.busyWheel(w, "arrows_Refresh", 424, 290);
    btn_forceRefresh = p.button(w, "btn_forceRefresh", "Refresh", 444, 286, 84, 20);

    ControlPlacer::ownBackdrops(valueLabels());

    connect(btn_forceRefresh, &QPushButton::clicked, this, &mainWindow::btn_forceRefresh_Action);
    connect(btn_export, &QPushButton::clicked, this, &mainWindow::btn_export_Action);
}

void mainWindow::Event_Open()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Main Window Opening");
    markOpen();
    btn_forceRefresh->setEnabled(false);
    for (QLabel *label : valueLabels())
        label->clear();
    updateDisplay();
}

void mainWindow::updateDisplay()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Main Window: updateDisplay");
    // Taking the store's lock may park a fiber; the window can close meanwhile.
    QPointer<mainWindow> self(this);
    const std::optional<WeatherItem> reading = weatherMod::copyNewestWeather();
    if (!self || !reading)
        return;
    const WeatherItem &r = *reading;
    const DisplayUnits units = DisplayUnits::fromApp();

    lbl_tempInside->setText(recipes::temperature(r.Temp_Inside, units));
    lbl_tempOutside->setText(recipes::temperature(r.Temp_Outside, units));
    lbl_humidityInside->setText(recipes::humidity(r.Humidity_Inside));
    lbl_humidityOutside->setText(recipes::humidity(r.Humidity_Outside));
    lbl_rain_day->setText(recipes::rain(r.Rain_Day, units));
    lbl_rain_month->setText(recipes::rain(r.Rain_Month, units));
    lbl_rain_year->setText(recipes::rain(r.Rain_Year, units));
    lbl_rain_rate->setText(recipes::rainRate(r.Rain_Rate, units));
    lbl_rain_storm->setText(recipes::rain(r.Rain_Storm, units));
    lbl_storm_start->setText(recipes::timeStamp(r.Rain_Storm_StartDate));
    lbl_windSpeed->setText(recipes::windSpeed(r.Wind_Speed, units));
    lbl_windSpeedAverage->setText(recipes::windSpeed(r.Wind_Speed_Avg, units));
    lbl_windDirection->setText(recipes::windDirection(r.Wind_Direction));
    lbl_sunrise->setText(recipes::timeOfDay(r.Sunrise));
    lbl_sunset->setText(recipes::timeOfDay(r.Sunset));
    lbl_updated->setText(recipes::timeStamp(r.TimeStamp));
    lbl_barometricPressure->setText(recipes::pressure(r.BarometricPressure, units));
    lbl_barometricTrend->setText(weatherMod::BaroTrendToString(r.BarometricTrend));

    showForecast(img_forecast, img_forecast_snow, r.Forecast_Icons);
    img_forecast->setToolTip(weatherMod::ForecastToString(r.Forecast_Rule));
    showMoon(img_moon, app().moonPhase());
}

void mainWindow::refreshing(bool busy)
{
    arrows_Refresh->setVisible(busy);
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
    counter_exporting += started ? 1 : -1;
    if (counter_exporting > 0) {
        arrows_export->show();
        btn_export->setEnabled(false);
    } else if (counter_exporting == 0) {
        arrows_export->hide();
        btn_export->setEnabled(true);
    } else {
        postMessageBox(QStringLiteral("Exporting counter went below zero"), this);
    }
}

void mainWindow::RefreshNow()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Main Window: Force Refresh");
    app().updateOpenWindows();
}

void mainWindow::btn_forceRefresh_Action()
{
    RefreshNow();
}

void mainWindow::btn_export_Action()
{
    exportWeather::uploadWeatherToServices();
}

bool mainWindow::Event_CancelClose(bool)
{
    // A poll that is still running will call back into this window when it ends.
    return !arrows_Refresh->isHidden();
}
