/*
 * Builds the extended monitor: five group boxes of caption and value rows from constant LabelBox
 * tables, four leaf-wetness sliders, a wind canvas, and moon and forecast canvases. The recipes
 * for optional sensors are wrapped in ifFitted, so a row shows text only while the ShownWith
 * sensor flags declare that sensor. CreateControls runs the three builders and then ownBackdrops.
 * Event_Open clears the labels and zeroes the sliders, and it refreshes at once only when the app
 * has a serial port. updateDisplay copies the newest reading and fills the labels, pictures and
 * sliders from one ShownWith.
 */
#include "extended_window.h"

#include "debug_log.h"

#include "app.h"
#include "bundle_pictures.h"
#include "control_placer.h"
#include "display_pictures.h"
#include "extended_texts.h"
#include "picture_canvas.h"
#include "reading_labels.h"
#include "shared_window.h"
#include "weather_mod.h"
#include "weather_texts.h"

#include <QLabel>
#include <QPointer>
#include <QSlider>

namespace {

// The value labels, passed through m_labels, and the leaf-wetness captions use this same size.
constexpr int kSystemSize = ControlPlacer::kSystemSize;

using W = WeatherItem;
using S = FittedSensors;
using namespace readingRecipes;

// A leaf-wetness slider: it only shows the console's scale of 0 to 15, and nothing reacts to it.
QSlider *leafSlider(QWidget *root, QWidget *box, const QString &name, int left, int top)
{
    auto *slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(name);
    // 0 to 15 is the console's leaf-wetness scale, so any stored value within it fits the slider
    // without scaling.
    slider->setRange(0, 15);
    slider->setValue(0);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    // Without tracking, valueChanged fires only when a drag is released.
    slider->setTracking(false);
    // left and top are given in root's coordinates; subtracting the box's origin in root makes
    // them local to the box. For example, if the box's origin maps to (382, 280), a slider asked
    // for at (497, 516) lands at (115, 236) inside the box.
    const QPoint origin = box->mapTo(root, QPoint());
    slider->setGeometry(QRect(QPoint(left, top) - origin, QSize(100, 16)));
    return slider;
}

// An optional sensor's recipe: the empty text while the user has not declared the sensor.
ReadingRecipe ifFitted(bool S::*flag, ReadingRecipe recipe)
{
    // flag points to a bool member of FittedSensors. It and the inner recipe are captured by
    // value, so the returned recipe does not depend on this call's lifetime.
    return [flag, recipe](const W &r, const ShownWith &with) {
        return with.sensors.*flag ? recipe(r, with) : QString();
    };
}

// index must be below N, because std::array's [] does not check its argument.
template<std::size_t N>
ReadingRecipe ifFitted(std::array<bool, N> S::*flags, std::size_t index, ReadingRecipe recipe)
{
    return [flags, index, recipe](const W &r, const ShownWith &with) {
        return (with.sensors.*flags)[index] ? recipe(r, with) : QString();
    };
}

// A whole-degree temperature sensor: soil, leaf or extra.
template<std::size_t N>
ReadingRecipe sensorTemp(std::array<bool, N> S::*flags, std::size_t index, int W::*field)
{
    // The flag array and the reading field are chosen independently, so each table row must pair
    // the sensor's index with the matching field.
    return ifFitted(flags, index, [field](const W &r, const ShownWith &with) {
        return extendedTexts::sensorTemperature(r.*field, with.units);
    });
}

ReadingRecipe soilMoisture(std::size_t index, int W::*field)
{
    // The unit text comes from the user's soil-moisture unit, not from the temperature or rain
    // units.
    return ifFitted(&S::soilMoisture, index, [field](const W &r, const ShownWith &with) {
        return extendedTexts::soilMoisture(r.*field, with.units.soilMoisture);
    });
}

// The console has no setting of its own for evapotranspiration: it comes with the solar sensor.
ReadingRecipe evapotranspiration(QString (*amount)(int, const DisplayUnits &), int W::*field)
{
    // amount selects the scale. The day's value counts thousandths of an inch and the month and
    // year values count hundredths, so the table passes a different converter for each.
    return ifFitted(&S::solar, [amount, field](const W &r, const ShownWith &with) {
        return amount(r.*field, with.units);
    });
}

ReadingRecipe uvIndex()
{
    return ifFitted(
        &S::uv, [](const W &r, const ShownWith &) { return extendedTexts::uvIndex(r.UV_Index); });
}

ReadingRecipe solarRadiation()
{
    return ifFitted(&S::solar, [](const W &r, const ShownWith &with) {
        return extendedTexts::solarRadiation(r.Solar_Radiation, with.units.solarRadiation);
    });
}

ReadingRecipe consoleBattery()
{
    // Not wrapped in ifFitted: the console's battery voltage is always shown.
    return [](const W &r, const ShownWith &) {
        return extendedTexts::consoleBattery(r.Battery_Console);
    };
}

// Rows are given in the same coordinates as the box rectangle; the box starts at (0, 5) and its
// first caption at (9, 30). The extra sensors use indices 0 through 6, so extraTemp must hold at
// least seven flags. Soil and leaf use indices 0 through 3.
const LabelBox kTemperatures = {
    "GroupBox1",
    "Temperatures",
    {0, 5, 367, 226},
    {
        {"StaticText5", "Outside Temperature:", 9, 30, 153, 20, "lbl_tempOutside", 153, 30, 100, 20,
         temperature(&W::Temp_Outside)},
        {"StaticText4", "Inside Temperature:", 9, 48, 153, 20, "lbl_tempInside", 144, 48, 100, 20,
         temperature(&W::Temp_Inside)},
        {"StaticText33", "Soil Temp 1:", 9, 75, 100, 20, "lbl_soilTemp_1", 92, 75, 56, 20,
         sensorTemp(&S::soilTemp, 0, &W::Temp_Soil_1)},
        {"StaticText34", "Soil Temp 2:", 9, 92, 100, 20, "lbl_soilTemp_2", 92, 92, 56, 20,
         sensorTemp(&S::soilTemp, 1, &W::Temp_Soil_2)},
        {"StaticText35", "Soil Temp 3:", 9, 109, 100, 20, "lbl_soilTemp_3", 92, 109, 56, 20,
         sensorTemp(&S::soilTemp, 2, &W::Temp_Soil_3)},
        {"StaticText36", "Soil Temp 4:", 9, 126, 100, 20, "lbl_soilTemp_4", 92, 123, 56, 20,
         sensorTemp(&S::soilTemp, 3, &W::Temp_Soil_4)},
        {"StaticText37", "Leaf Temp 1:", 174, 75, 100, 20, "lbl_leafTemp_1", 262, 75, 56, 20,
         sensorTemp(&S::leafTemp, 0, &W::Temp_Leaf_1)},
        {"StaticText38", "Leaf Temp 2:", 174, 92, 100, 20, "lbl_leafTemp_2", 262, 92, 56, 20,
         sensorTemp(&S::leafTemp, 1, &W::Temp_Leaf_2)},
        {"StaticText39", "Leaf Temp 3:", 174, 109, 100, 20, "lbl_leafTemp_3", 262, 109, 56, 20,
         sensorTemp(&S::leafTemp, 2, &W::Temp_Leaf_3)},
        {"StaticText40", "Leaf Temp 4:", 174, 126, 100, 20, "lbl_leafTemp_4", 262, 123, 56, 20,
         sensorTemp(&S::leafTemp, 3, &W::Temp_Leaf_4)},
        {"StaticText44", "Remote Temp 1:", 9, 156, 114, 20, "lbl_extraTemp_1", 118, 156, 56, 20,
         sensorTemp(&S::extraTemp, 0, &W::Temp_Extra_1)},
        {"StaticText43", "Remote Temp 2:", 9, 173, 114, 20, "lbl_extraTemp_2", 118, 172, 56, 20,
         sensorTemp(&S::extraTemp, 1, &W::Temp_Extra_2)},
        {"StaticText42", "Remote Temp 3:", 9, 190, 114, 20, "lbl_extraTemp_3", 118, 190, 56, 20,
         sensorTemp(&S::extraTemp, 2, &W::Temp_Extra_3)},
        {"StaticText41", "Remote Temp 4:", 9, 207, 114, 20, "lbl_extraTemp_4", 118, 207, 56, 20,
         sensorTemp(&S::extraTemp, 3, &W::Temp_Extra_4)},
        {"StaticText45", "Remote Temp 5:", 174, 156, 114, 20, "lbl_extraTemp_5", 284, 156, 56, 20,
         sensorTemp(&S::extraTemp, 4, &W::Temp_Extra_5)},
        {"StaticText46", "Remote Temp 6:", 174, 173, 114, 20, "lbl_extraTemp_6", 284, 171, 56, 20,
         sensorTemp(&S::extraTemp, 5, &W::Temp_Extra_6)},
        {"StaticText47", "Remote Temp 7:", 174, 190, 114, 20, "lbl_extraTemp_7", 284, 190, 56, 20,
         sensorTemp(&S::extraTemp, 6, &W::Temp_Extra_7)},
    },
};

// The leaf-wetness sliders follow these rows in the same box.
const LabelBox kMoisture = {
    "GroupBox2",
    "Moisture",
    {382, 280, 298, 318},
    {
        {"StaticText7", "Outside Humidity:", 391, 304, 113, 20, "lbl_humidityOutside", 509, 304,
         100, 20, humidity(&W::Humidity_Outside)},
        {"StaticText6", "Inside Humidity:", 391, 321, 113, 20, "lbl_humidityInside", 497, 321, 100,
         20, humidity(&W::Humidity_Inside)},
        {"StaticText21", "Dew Point:", 391, 345, 76, 20, "lbl_dewpoint", 473, 345, 117, 20,
         temperature(&W::Dewpoint)},
        {"StaticText22", "Evapotranspiration Today:", 391, 371, 218, 20, "lbl_evap_day", 565, 371,
         100, 20, evapotranspiration(&extendedTexts::evapotranspirationDay, &W::ET_Day)},
        {"StaticText23", "Evapotranspiration This Month:", 391, 389, 218, 20, "lbl_evap_month", 592,
         389, 91, 20, evapotranspiration(&extendedTexts::evapotranspiration, &W::ET_Month)},
        {"StaticText24", "Evapotranspiration This Year:", 391, 407, 218, 20, "lbl_evap_year", 583,
         407, 100, 20, evapotranspiration(&extendedTexts::evapotranspiration, &W::ET_Year)},
        {"StaticText25", "Soil Moisture 1:", 391, 434, 100, 20, "lbl_soil_moisture_1", 497, 433,
         100, 20, soilMoisture(0, &W::Moisture_Soil_1)},
        {"StaticText26", "Soil Moisture 2:", 391, 449, 100, 20, "lbl_soil_moisture_2", 497, 449,
         100, 20, soilMoisture(1, &W::Moisture_Soil_2)},
        {"StaticText27", "Soil Moisture 3:", 391, 465, 100, 20, "lbl_soil_moisture_3", 497, 465,
         100, 20, soilMoisture(2, &W::Moisture_Soil_3)},
        {"StaticText28", "Soil Moisture 4:", 391, 482, 100, 20, "lbl_soil_moisture_4", 497, 482,
         100, 20, soilMoisture(3, &W::Moisture_Soil_4)},
    },
};

// The wind picture's canvas sits beside these rows.
const LabelBox kWind = {
    "GroupBox3",
    "Wind",
    {382, 5, 298, 90},
    {
        {"StaticText3", "Wind Speed:", 392, 30, 100, 20, "lbl_windSpeed", 485, 30, 100, 20,
         windSpeed(&W::Wind_Speed)},
        {"StaticText2", "10 minute average:", 392, 49, 128, 20, "lbl_windSpeedAverage", 519, 48,
         100, 20, windSpeed(&W::Wind_Speed_Avg)},
        {"StaticText1", "Wind Direction:", 392, 68, 100, 20, "lbl_windDirection", 494, 68, 100, 20,
         windDirection(&W::Wind_Direction)},
    },
};

// The storm start row carries kHidden, unlike the other rain rows.
const LabelBox kRain = {
    "GroupBox4",
    "Rain",
    {382, 108, 298, 158},
    {
        {"StaticText13", "Rain Rate:", 392, 140, 75, 20, "lbl_rain_rate", 467, 140, 100, 20,
         rainRate(&W::Rain_Rate)},
        {"StaticText12", "Rain Storm:", 392, 158, 75, 20, "lbl_rain_storm", 467, 158, 100, 20,
         rain(&W::Rain_Storm)},
        {"StaticText11", "Storm Started:", 392, 176, 93, 20, "lbl_storm_start", 490, 176, 140, 20,
         timeStamp(&W::Rain_Storm_StartDate), kHidden},
        {"StaticText10", "Rain Today:", 392, 199, 75, 20, "lbl_rain_day", 473, 199, 118, 20,
         rain(&W::Rain_Day)},
        {"StaticText9", "Rain This Month:", 392, 217, 112, 20, "lbl_rain_month", 506, 217, 118, 20,
         rain(&W::Rain_Month)},
        {"StaticText8", "Rain This Year:", 392, 235, 100, 20, "lbl_rain_year", 491, 235, 118, 20,
         rain(&W::Rain_Year)},
    },
};

// The moon and forecast pictures sit among these rows.
const LabelBox kOther = {
    "GroupBox5",
    "Other",
    {0, 235, 367, 363},
    {
        {"StaticText14", "Sunrise:", 12, 263, 100, 20, "lbl_sunrise", 64, 264, 100, 20,
         timeOfDay(&W::Sunrise), kValue12},
        {"StaticText15", "Sunset:", 12, 281, 100, 20, "lbl_sunset", 60, 282, 100, 20,
         timeOfDay(&W::Sunset), kValue12},
        {"StaticText16", "Barometric Pressure:", 12, 313, 132, 19, "lbl_barometricPressure", 150,
         313, 93, 20, pressure(&W::BarometricPressure)},
        {nullptr, nullptr, 0, 0, 0, 0, "lbl_barometricTrend", 150, 330, 100, 20,
         barometricTrend(&W::BarometricTrend)},
        {"StaticText19", "UV Index:", 12, 360, 100, 20, "lbl_uvindex", 80, 360, 113, 20, uvIndex()},
        {"StaticText20", "Solar Radiation:", 12, 378, 100, 20, "lbl_solar", 117, 376, 100, 20,
         solarRadiation()},
        {nullptr, nullptr, 0, 0, 0, 0, "lbl_forecast", 12, 457, 340, 69,
         forecastText(&W::Forecast_Rule)},
        {"StaticText17", "Transmitter Battery Alerts:", 9, 529, 193, 20, "lbl_battery_trans", 187,
         529, 100, 20, text(&W::Battery_Transmitter)},
        {"StaticText18", "Console Battery Voltage:", 9, 545, 190, 20, "lbl_battery_console", 172,
         545, 100, 20, consoleBattery()},
        {"StaticText49", "Updated:", 9, 571, 71, 20, "lbl_updated", 74, 571, 244, 20,
         timeStamp(&W::TimeStamp)},
    },
};

} // namespace

// Maps the extended monitor kind to the single shared extendedWindow, passing the reach through.
template<>
QWidget *sharedWindow<WindowKind::extendedMonitor>(WindowReach reach)
{
    return reachSharedInstance<extendedWindow>(reach);
}

extendedWindow::extendedWindow()
    : DisplayWindow(WindowKind::extendedMonitor), m_labels(content(), kSystemSize)
{
    // 700 by 603 encloses the lowest box, kOther, which spans y 235 to 598.
    Layout(QStringLiteral("Extended Monitor"), 700, 603);
    CreateControls();
    AddMenuHandlers();
}

void extendedWindow::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
    // Runs only after all three builders, so it comes after every box, label and canvas exists.
    m_labels.ownBackdrops();
}

// Temperatures and moisture.
void extendedWindow::_CreateControls0()
{
    QWidget *w = content();
    ControlPlacer p(w);

    m_labels.addBox(p, kTemperatures);
    QWidget *moisture = m_labels.addBox(p, kMoisture);
    // Captions are StaticText29 to StaticText32 at y 512, 529, 546 and 563, below the last
    // soil-moisture row. Each slider sits 4 pixels lower than its caption, at 516 + 17 * i.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        // The fourth caption has never had its colon.
        const QString caption = "Leaf Wetness " + n + (i < 3 ? ":" : "");
        p.label(moisture, "StaticText" + QString::number(29 + i), caption, 391, 512 + 17 * i, 100,
                20, kSystemSize);
        // The sliders are kept in slide_leaf because Event_Open and updateDisplay reach them by
        // index.
        slide_leaf[i] = leafSlider(w, moisture, "slide_leaf_" + n, 497, 516 + 17 * i);
    }
}

// Wind and rain.
void extendedWindow::_CreateControls1()
{
    QWidget *w = content();
    ControlPlacer p(w);

    QWidget *wind = m_labels.addBox(p, kWind);
    // The wind canvas is not stored in a member, so nothing reaches it again after it is created.
    p.canvas(wind, "Canvas1", 616, 30, 50, 50);
    m_labels.addBox(p, kRain);
}

// Sun, moon, pressure, light, forecast, batteries and the time of the reading.
void extendedWindow::_CreateControls2()
{
    QWidget *w = content();
    ControlPlacer p(w);

    QWidget *other = m_labels.addBox(p, kOther);
    img_moon = p.canvas(other, "img_moon", 301, 263, 45, 45);
    img_forecast = p.canvas(other, "img_forecast", 106, 402, 87, 45);
    img_forecast_snow = p.canvas(other, "img_forecast_snow", 205, 402, 45, 45);
    img_forecast_snow->setBackdrop(forecast_snow(), QStringLiteral("forecast_snow"));
    // Hidden until showForecast decides that the reading's forecast calls for snow.
    img_forecast_snow->hide();
    // The label is found by the name from kOther's forecast row, so the two names must stay the
    // same.
    QLabel *forecast = m_labels.label("lbl_forecast");
    // The forecast text is long enough to need several lines in its 340 by 69 area, so it wraps
    // from the top left.
    forecast->setWordWrap(true);
    forecast->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont italic = forecast->font();
    italic.setItalic(true);
    forecast->setFont(italic);
}

void extendedWindow::Event_Open()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Extended Window Opening");
    markOpen();
    m_labels.clear();
    // The sliders are reset here because m_labels.clear() does not cover them; without a serial
    // port they stay disabled at 0.
    for (QSlider *slider : slide_leaf) {
        slider->setEnabled(false);
        slider->setValue(0);
    }
    // Without a serial port there is no immediate fill, and the labels stay cleared until
    // readingStored calls updateDisplay.
    if (app().haveSerialPort) {
        qCDebug(lcWindows).noquote() << QStringLiteral("Extended Window: Initial Refresh");
        updateDisplay();
    }
}

void extendedWindow::updateDisplay()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Extended Window: updateDisplay");
    // Taking the store's lock may park a fiber; the window can close meanwhile.
    QPointer<extendedWindow> self(this);
    const std::optional<WeatherItem> reading = weatherMod::copyNewestWeather();
    // The copy can wait on the store's lock, so the window is checked after the copy and not
    // before it.
    if (!self || !reading)
        return;
    const WeatherItem &r = *reading;
    // Taken once, so the labels and the sliders judge the sensor flags and units from the same
    // snapshot.
    const ShownWith with = ShownWith::fromApp();
    m_labels.show(r, with);
    showForecast(img_forecast, img_forecast_snow, r.Forecast_Icons);
    // The moon phase comes from the app, not from the reading.
    showMoon(img_moon, app().moonPhase());

    // The leaf fields, in slider order, so that index i matches both slide_leaf[i] and
    // leafWetness[i].
    const int wetness[4]
        = {r.Moisture_Leaf_1, r.Moisture_Leaf_2, r.Moisture_Leaf_3, r.Moisture_Leaf_4};
    for (int i = 0; i < 4; ++i) {
        // A sensor without a value reads like an absent one, rather than as a full scale.
        const bool shown = with.sensors.leafWetness[i] && extendedTexts::hasLeafWetness(wetness[i]);
        slide_leaf[i]->setEnabled(shown);
        // For example, a declared sensor with stored value 7 gives an enabled slider at 7. An
        // undeclared sensor, or one without a value, gives a disabled slider at 0.
        slide_leaf[i]->setValue(shown ? wetness[i] : 0);
    }
}
