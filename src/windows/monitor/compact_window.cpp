/*
 * Builds the compact monitor window and fills it from the newest weather reading. A constant table
 * of caption and value rows is placed through the label set, and a forecast canvas and a snow
 * canvas sit beside it. The constructor lays out the window, creates the controls and adds the
 * menu handlers. Event_Open marks the window open, clears the labels and fills them at once.
 * updateDisplay copies the newest reading, then gives it to the label set and the forecast
 * pictures.
 */
#include "compact_window.h"

#include "debug_log.h"

#include "bundle_pictures.h"
#include "control_placer.h"
#include "display_pictures.h"
#include "picture_canvas.h"
#include "reading_labels.h"
#include "shared_window.h"
#include "weather_mod.h"
#include "weather_texts.h"

#include <QPointer>

namespace {

using W = WeatherItem;
using namespace readingRecipes;

// The values beside their captions; all but the time widen to their text.
const LabelBox kValues = {
    nullptr,
    nullptr,
    {},
    {
        {"StaticText5", "Outside:", 0, 0, 63, 20, "lbl_tempOutside", 87, 0, 57, 20,
         temperature(&W::Temp_Outside), kFitsText},
        {"StaticText4", "Inside:", 0, 18, 63, 20, "lbl_tempInside", 87, 18, 57, 20,
         temperature(&W::Temp_Inside), kFitsText},
        {"StaticText2", "Wind (avg):", 0, 37, 79, 20, "lbl_windSpeedAverage", 87, 37, 57, 20,
         windSpeed(&W::Wind_Speed_Avg), kFitsText},
        {"StaticText13", "Rain Rate:", 0, 56, 75, 20, "lbl_rain_rate", 87, 56, 57, 20,
         rainRate(&W::Rain_Rate), kFitsText},
        {"StaticText49", "Updated:", 0, 137, 75, 20, "lbl_updated", 67, 137, 83, 20,
         timeOfDay(&W::TimeStamp), kCaption12 | kValue12},
    },
};

} // namespace

// Maps the compact display kind to the single shared compactWindow; the reach argument is passed
// through unchanged.
template<>
QWidget *sharedWindow<WindowKind::CompactDisplay>(WindowReach reach)
{
    return reachSharedInstance<compactWindow>(reach);
}

// m_labels is built in the initializer list, so it already exists on content() when CreateControls
// adds the table's rows to it.
compactWindow::compactWindow()
    : DisplayWindow(WindowKind::CompactDisplay), m_labels(content(), ControlPlacer::kSystemSize)
{
    Layout(QStringLiteral("Compact"), 150, 157);
    CreateControls();
    AddMenuHandlers();
}

void compactWindow::CreateControls()
{
    _CreateControls0();
}

void compactWindow::_CreateControls0()
{
    QWidget *w = content();
    ControlPlacer p(w);

    m_labels.addBox(p, kValues);
    // The snow picture gets its backdrop once and starts hidden; showForecast decides on each
    // update whether it appears.
    img_forecast_snow = p.canvas(w, "img_forecast_snow", 99, 80, 45, 45);
    img_forecast_snow->setBackdrop(forecast_snow(), QStringLiteral("forecast_snow"));
    img_forecast_snow->hide();
    img_forecast = p.canvas(w, "img_forecast", 0, 80, 87, 45);
    // Runs last, after every label and canvas of the window has been created.
    m_labels.ownBackdrops();
}

void compactWindow::Event_Open()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Compact Window Opening");
    markOpen();
    // Clearing first means that, with no reading stored yet, the labels show nothing instead of
    // old values.
    m_labels.clear();
    updateDisplay();
}

void compactWindow::updateDisplay()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Compact Window: updateDisplay");
    // Taking the store's lock may park a fiber; the window can close meanwhile.
    QPointer<compactWindow> self(this);
    const std::optional<WeatherItem> reading = weatherMod::copyNewestWeather();
    // The copy can wait on the store's lock, so the window is checked after the copy and not
    // before it.
    if (!self || !reading)
        return;
    const WeatherItem &r = *reading;
    m_labels.show(r, ShownWith::fromApp());
    showForecast(img_forecast, img_forecast_snow, r.Forecast_Icons);
    img_forecast->setToolTip(weatherMod::ForecastToString(r.Forecast_Rule));
}
