#include "compact_window.h"

#include "debug_log.h"

#include "bundle_pictures.h"
#include "control_placer.h"
#include "display_pictures.h"
#include "picture_canvas.h"
#include "shared_window.h"
#include "value_recipes.h"
#include "weather_mod.h"
#include "weather_texts.h"

#include <QLabel>
#include <QPointer>

template<>
QWidget *sharedWindow<WindowKind::CompactDisplay>(WindowReach reach)
{
    return reachSharedInstance<compactWindow>(reach);
}

compactWindow::compactWindow() : DisplayWindow(WindowKind::CompactDisplay)
{
    Layout(QStringLiteral("Compact"), 150, 157);
    CreateControls();
    AddMenuHandlers();
}

QList<QLabel *> compactWindow::valueLabels() const
{
    return {lbl_tempInside, lbl_tempOutside, lbl_windSpeedAverage, lbl_updated, lbl_rain_rate};
}

void compactWindow::CreateControls()
{
    _CreateControls0();
}

void compactWindow::_CreateControls0()
{
    QWidget *w = content();
    ControlPlacer p(w);
    const int system = ControlPlacer::kSystemSize;

    lbl_updated = p.label(w, "lbl_updated", "lbl_updated", 67, 137, 83, 20, 12);
    p.label(w, "StaticText49", "Updated:", 0, 137, 75, 20, 12);
    img_forecast_snow = p.canvas(w, "img_forecast_snow", 99, 80, 45, 45);
    img_forecast_snow->setBackdrop(forecast_snow(), QStringLiteral("forecast_snow"));
    img_forecast_snow->hide();
    img_forecast = p.canvas(w, "img_forecast", 0, 80, 87, 45);
    lbl_tempOutside = p.label(w, "lbl_tempOutside", "lbl_tempOutside", 87, 0, 57, 20, system);
    lbl_tempInside = p.label(w, "lbl_tempInside", "lbl_tempInside", 87, 18, 57, 20, system);
    p.label(w, "StaticText4", "Inside:", 0, 18, 63, 20, system);
    p.label(w, "StaticText5", "Outside:", 0, 0, 63, 20, system);
    lbl_rain_rate = p.label(w, "lbl_rain_rate", "lbl_rain_rate", 87, 56, 57, 20, system);
    p.label(w, "StaticText13", "Rain Rate:", 0, 56, 75, 20, system);
    lbl_windSpeedAverage
        = p.label(w, "lbl_windSpeedAverage", "lbl_windSpeedAverage", 87, 37, 57, 20, system);
    p.label(w, "StaticText2", "Wind (avg):", 0, 37, 79, 20, system);
    ControlPlacer::ownBackdrops(valueLabels());
}

void compactWindow::Event_Open()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Compact Window Opening");
    markOpen();
    for (QLabel *l : valueLabels())
        l->clear();
    updateDisplay();
}

void compactWindow::updateDisplay()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Compact Window: updateDisplay");
    // Taking the store's lock may park a fiber; the window can close meanwhile.
    QPointer<compactWindow> self(this);
    const std::optional<WeatherItem> reading = weatherMod::copyNewestWeather();
    if (!self || !reading)
        return;
    const WeatherItem &r = *reading;
    const DisplayUnits units = DisplayUnits::fromApp();

    lbl_tempInside->setText(recipes::temperature(r.Temp_Inside, units));
    lbl_tempOutside->setText(recipes::temperature(r.Temp_Outside, units));
    lbl_rain_rate->setText(recipes::rainRate(r.Rain_Rate, units));
    lbl_windSpeedAverage->setText(recipes::windSpeed(r.Wind_Speed_Avg, units));
    lbl_updated->setText(recipes::timeOfDay(r.TimeStamp));
    for (QLabel *l : {lbl_tempInside, lbl_tempOutside, lbl_rain_rate, lbl_windSpeedAverage})
        ControlPlacer::fitText(l, content());
    showForecast(img_forecast, img_forecast_snow, r.Forecast_Icons);
    img_forecast->setToolTip(weatherMod::ForecastToString(r.Forecast_Rule));
}
