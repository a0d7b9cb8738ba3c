#include "extended_window.h"

#include "debug_log.h"

#include "app.h"
#include "bundle_pictures.h"
#include "control_placer.h"
#include "display_pictures.h"
#include "extended_texts.h"
#include "picture_canvas.h"
#include "shared_window.h"
#include "shown_values.h"
#include "value_recipes.h"
#include "weather_mod.h"
#include "weather_texts.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSlider>

namespace {

constexpr int kSystemSize = ControlPlacer::kSystemSize;

// A caption or value label in the system font at its default size.
QLabel *label(ControlPlacer &p, QWidget *box, const QString &name, const QString &text, int left,
              int top, int width, int height)
{
    return p.label(box, name, text, left, top, width, height, kSystemSize);
}

// A value label whose placeholder is its own name.
QLabel *value(ControlPlacer &p, QWidget *box, const QString &name, int left, int top, int width,
              int height = 20)
{
    return label(p, box, name, name, left, top, width, height);
}

// A leaf-wetness slider: it only shows the console's scale of 0 to 15, and nothing reacts to it.
QSlider *leafSlider(QWidget *root, QWidget *box, const QString &name, int left, int top)
{
    auto *slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(name);
    slider->setRange(0, 15);
    slider->setValue(0);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setTracking(false);
    const QPoint origin = box->mapTo(root, QPoint());
    slider->setGeometry(QRect(QPoint(left, top) - origin, QSize(100, 16)));
    return slider;
}

} // namespace

template<>
QWidget *sharedWindow<WindowKind::extendedMonitor>(WindowReach reach)
{
    return reachSharedInstance<extendedWindow>(reach);
}

extendedWindow::extendedWindow() : DisplayWindow(WindowKind::extendedMonitor)
{
    Layout(QStringLiteral("Extended Monitor"), 700, 603);
    CreateControls();
    AddMenuHandlers();
}

QList<QLabel *> extendedWindow::valueLabels() const
{
    return {lbl_tempOutside,     lbl_tempInside,       lbl_humidityOutside, lbl_humidityInside,
            lbl_dewpoint,        lbl_evap_day,         lbl_evap_month,      lbl_evap_year,
            lbl_windSpeed,       lbl_windSpeedAverage, lbl_windDirection,   lbl_rain_rate,
            lbl_rain_storm,      lbl_storm_start,      lbl_rain_day,        lbl_rain_month,
            lbl_rain_year,       lbl_sunrise,          lbl_sunset,          lbl_barometricPressure,
            lbl_barometricTrend, lbl_uvindex,          lbl_solar,           lbl_forecast,
            lbl_battery_trans,   lbl_battery_console,  lbl_updated};
}

void extendedWindow::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
    ControlPlacer::ownBackdrops(valueLabels());
    ControlPlacer::ownBackdrops(lbl_soilTemp);
    ControlPlacer::ownBackdrops(lbl_leafTemp);
    ControlPlacer::ownBackdrops(lbl_extraTemp);
    ControlPlacer::ownBackdrops(lbl_soil_moisture);
}

// Temperatures and moisture.
void extendedWindow::_CreateControls0()
{
    QWidget *w = content();
    ControlPlacer p(w);

    GroupBox1 = p.groupBox(w, "GroupBox1", "Temperatures", 0, 5, 367, 226);
    QGroupBox *g = GroupBox1;
    label(p, g, "StaticText5", "Outside Temperature:", 9, 30, 153, 20);
    lbl_tempOutside = value(p, g, "lbl_tempOutside", 153, 30, 100);
    label(p, g, "StaticText4", "Inside Temperature:", 9, 48, 153, 20);
    lbl_tempInside = value(p, g, "lbl_tempInside", 144, 48, 100);
    const int rowTops[4] = {75, 92, 109, 126};
    const int valueTops[4] = {75, 92, 109, 123};
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        label(p, g, "StaticText" + QString::number(33 + i), "Soil Temp " + n + ":", 9, rowTops[i],
              100, 20);
        lbl_soilTemp[i] = value(p, g, "lbl_soilTemp_" + n, 92, valueTops[i], 56);
    }
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        label(p, g, "StaticText" + QString::number(37 + i), "Leaf Temp " + n + ":", 174, rowTops[i],
              100, 20);
        lbl_leafTemp[i] = value(p, g, "lbl_leafTemp_" + n, 262, valueTops[i], 56);
    }
    struct ExtraRow
    {
        int caption;
        int left, top;
        int valueLeft, valueTop;
    };
    const ExtraRow extras[7] = {
        {44, 9, 156, 118, 156},   {43, 9, 173, 118, 172},   {42, 9, 190, 118, 190},
        {41, 9, 207, 118, 207},   {45, 174, 156, 284, 156}, {46, 174, 173, 284, 171},
        {47, 174, 190, 284, 190},
    };
    for (int i = 0; i < 7; ++i) {
        const ExtraRow &row = extras[i];
        const QString n = QString::number(i + 1);
        label(p, g, "StaticText" + QString::number(row.caption), "Remote Temp " + n + ":", row.left,
              row.top, 114, 20);
        lbl_extraTemp[i] = value(p, g, "lbl_extraTemp_" + n, row.valueLeft, row.valueTop, 56);
    }

    GroupBox2 = p.groupBox(w, "GroupBox2", "Moisture", 382, 280, 298, 318);
    g = GroupBox2;
    label(p, g, "StaticText7", "Outside Humidity:", 391, 304, 113, 20);
    lbl_humidityOutside = value(p, g, "lbl_humidityOutside", 509, 304, 100);
    label(p, g, "StaticText6", "Inside Humidity:", 391, 321, 113, 20);
    lbl_humidityInside = value(p, g, "lbl_humidityInside", 497, 321, 100);
    label(p, g, "StaticText21", "Dew Point:", 391, 345, 76, 20);
    lbl_dewpoint = value(p, g, "lbl_dewpoint", 473, 345, 117);
    label(p, g, "StaticText22", "Evapotranspiration Today:", 391, 371, 218, 20);
    lbl_evap_day = value(p, g, "lbl_evap_day", 565, 371, 100);
    label(p, g, "StaticText23", "Evapotranspiration This Month:", 391, 389, 218, 20);
    lbl_evap_month = value(p, g, "lbl_evap_month", 592, 389, 91);
    label(p, g, "StaticText24", "Evapotranspiration This Year:", 391, 407, 218, 20);
    lbl_evap_year = value(p, g, "lbl_evap_year", 583, 407, 100);
    const int moistureTops[4] = {434, 449, 465, 482};
    const int moistureValueTops[4] = {433, 449, 465, 482};
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        label(p, g, "StaticText" + QString::number(25 + i), "Soil Moisture " + n + ":", 391,
              moistureTops[i], 100, 20);
        lbl_soil_moisture[i]
            = value(p, g, "lbl_soil_moisture_" + n, 497, moistureValueTops[i], 100);
    }
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        // The fourth caption has never had its colon.
        const QString caption = "Leaf Wetness " + n + (i < 3 ? ":" : "");
        label(p, g, "StaticText" + QString::number(29 + i), caption, 391, 512 + 17 * i, 100, 20);
        slide_leaf[i] = leafSlider(w, g, "slide_leaf_" + n, 497, 516 + 17 * i);
    }
}

// Wind and rain.
void extendedWindow::_CreateControls1()
{
    QWidget *w = content();
    ControlPlacer p(w);

    GroupBox3 = p.groupBox(w, "GroupBox3", "Wind", 382, 5, 298, 90);
    QGroupBox *g = GroupBox3;
    label(p, g, "StaticText3", "Wind Speed:", 392, 30, 100, 20);
    lbl_windSpeed = value(p, g, "lbl_windSpeed", 485, 30, 100);
    label(p, g, "StaticText2", "10 minute average:", 392, 49, 128, 20);
    lbl_windSpeedAverage = value(p, g, "lbl_windSpeedAverage", 519, 48, 100);
    label(p, g, "StaticText1", "Wind Direction:", 392, 68, 100, 20);
    lbl_windDirection = value(p, g, "lbl_windDirection", 494, 68, 100);
    Canvas1 = p.canvas(g, "Canvas1", 616, 30, 50, 50);

    GroupBox4 = p.groupBox(w, "GroupBox4", "Rain", 382, 108, 298, 158);
    g = GroupBox4;
    label(p, g, "StaticText13", "Rain Rate:", 392, 140, 75, 20);
    lbl_rain_rate = value(p, g, "lbl_rain_rate", 467, 140, 100);
    label(p, g, "StaticText12", "Rain Storm:", 392, 158, 75, 20);
    lbl_rain_storm = value(p, g, "lbl_rain_storm", 467, 158, 100);
    StaticText11 = label(p, g, "StaticText11", "Storm Started:", 392, 176, 93, 20);
    StaticText11->hide();
    lbl_storm_start = value(p, g, "lbl_storm_start", 490, 176, 140);
    lbl_storm_start->hide();
    label(p, g, "StaticText10", "Rain Today:", 392, 199, 75, 20);
    lbl_rain_day = value(p, g, "lbl_rain_day", 473, 199, 118);
    label(p, g, "StaticText9", "Rain This Month:", 392, 217, 112, 20);
    lbl_rain_month = value(p, g, "lbl_rain_month", 506, 217, 118);
    label(p, g, "StaticText8", "Rain This Year:", 392, 235, 100, 20);
    lbl_rain_year = value(p, g, "lbl_rain_year", 491, 235, 118);
}

// Sun, moon, pressure, light, forecast, batteries and the time of the reading.
void extendedWindow::_CreateControls2()
{
    QWidget *w = content();
    ControlPlacer p(w);

    GroupBox5 = p.groupBox(w, "GroupBox5", "Other", 0, 235, 367, 363);
    QGroupBox *g = GroupBox5;
    label(p, g, "StaticText14", "Sunrise:", 12, 263, 100, 20);
    lbl_sunrise = p.label(g, "lbl_sunrise", "lbl_sunrise", 64, 264, 100, 20, 12);
    label(p, g, "StaticText15", "Sunset:", 12, 281, 100, 20);
    lbl_sunset = p.label(g, "lbl_sunset", "lbl_sunset", 60, 282, 100, 20, 12);
    img_moon = p.canvas(g, "img_moon", 301, 263, 45, 45);
    label(p, g, "StaticText16", "Barometric Pressure:", 12, 313, 132, 19);
    lbl_barometricPressure = value(p, g, "lbl_barometricPressure", 150, 313, 93);
    lbl_barometricTrend = value(p, g, "lbl_barometricTrend", 150, 330, 100);
    label(p, g, "StaticText19", "UV Index:", 12, 360, 100, 20);
    lbl_uvindex = value(p, g, "lbl_uvindex", 80, 360, 113);
    label(p, g, "StaticText20", "Solar Radiation:", 12, 378, 100, 20);
    lbl_solar = value(p, g, "lbl_solar", 117, 376, 100);
    img_forecast = p.canvas(g, "img_forecast", 106, 402, 87, 45);
    img_forecast_snow = p.canvas(g, "img_forecast_snow", 205, 402, 45, 45);
    img_forecast_snow->setBackdrop(forecast_snow(), QStringLiteral("forecast_snow"));
    img_forecast_snow->hide();
    lbl_forecast = value(p, g, "lbl_forecast", 12, 457, 340, 69);
    lbl_forecast->setWordWrap(true);
    lbl_forecast->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont italic = lbl_forecast->font();
    italic.setItalic(true);
    lbl_forecast->setFont(italic);
    label(p, g, "StaticText17", "Transmitter Battery Alerts:", 9, 529, 193, 20);
    lbl_battery_trans = value(p, g, "lbl_battery_trans", 187, 529, 100);
    label(p, g, "StaticText18", "Console Battery Voltage:", 9, 545, 190, 20);
    lbl_battery_console = value(p, g, "lbl_battery_console", 172, 545, 100);
    label(p, g, "StaticText49", "Updated:", 9, 571, 71, 20);
    lbl_updated = value(p, g, "lbl_updated", 74, 571, 244);
}

void extendedWindow::Event_Open()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("Extended Window Opening");
    markOpen();
    for (QLabel *l : valueLabels())
        l->clear();
    auto clearAll = [](const auto &labels) {
        for (QLabel *l : labels)
            l->clear();
    };
    clearAll(lbl_soilTemp);
    clearAll(lbl_leafTemp);
    clearAll(lbl_extraTemp);
    clearAll(lbl_soil_moisture);
    for (QSlider *slider : slide_leaf) {
        slider->setEnabled(false);
        slider->setValue(0);
    }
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
    if (!self || !reading)
        return;
    const WeatherItem &r = *reading;
    const App &a = app();
    const DisplayUnits units = DisplayUnits::fromApp();
    const FittedSensors sensors = FittedSensors::fromApp();

    lbl_tempInside->setText(recipes::temperature(r.Temp_Inside, units));
    lbl_tempOutside->setText(recipes::temperature(r.Temp_Outside, units));
    lbl_dewpoint->setText(recipes::temperature(r.Dewpoint, units));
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
    lbl_forecast->setText(weatherMod::ForecastToString(r.Forecast_Rule));
    showMoon(img_moon, a.moonPhase());

    auto sensorRow = [&units](QLabel *label, bool present, int storedF) {
        label->setText(present ? extendedTexts::sensorTemperature(storedF, units) : QString());
    };
    const int soil[4] = {r.Temp_Soil_1, r.Temp_Soil_2, r.Temp_Soil_3, r.Temp_Soil_4};
    for (int i = 0; i < 4; ++i)
        sensorRow(lbl_soilTemp[i], sensors.soilTemp[i], soil[i]);
    const int leaf[4] = {r.Temp_Leaf_1, r.Temp_Leaf_2, r.Temp_Leaf_3, r.Temp_Leaf_4};
    for (int i = 0; i < 4; ++i)
        sensorRow(lbl_leafTemp[i], sensors.leafTemp[i], leaf[i]);
    const int extra[7] = {r.Temp_Extra_1, r.Temp_Extra_2, r.Temp_Extra_3, r.Temp_Extra_4,
                          r.Temp_Extra_5, r.Temp_Extra_6, r.Temp_Extra_7};
    for (int i = 0; i < 7; ++i)
        sensorRow(lbl_extraTemp[i], sensors.extraTemp[i], extra[i]);

    lbl_battery_console->setText(extendedTexts::consoleBattery(r.Battery_Console));
    lbl_battery_trans->setText(r.Battery_Transmitter);

    lbl_uvindex->setText(sensors.uv ? extendedTexts::uvIndex(r.UV_Index) : QString());
    lbl_solar->setText(
        sensors.solar ? extendedTexts::solarRadiation(r.Solar_Radiation, a.units.solarRadiation)
                      : QString());
    const int moisture[4]
        = {r.Moisture_Soil_1, r.Moisture_Soil_2, r.Moisture_Soil_3, r.Moisture_Soil_4};
    for (int i = 0; i < 4; ++i) {
        lbl_soil_moisture[i]->setText(
            sensors.soilMoisture[i] ? extendedTexts::soilMoisture(moisture[i], a.units.soilMoisture)
                                    : QString());
    }
    // The console has no setting of its own for evapotranspiration: it comes with the solar
    // sensor.
    const bool evapotranspiration = sensors.solar;
    lbl_evap_day->setText(evapotranspiration ? extendedTexts::evapotranspirationDay(r.ET_Day, units)
                                             : QString());
    lbl_evap_month->setText(
        evapotranspiration ? extendedTexts::evapotranspiration(r.ET_Month, units) : QString());
    lbl_evap_year->setText(evapotranspiration ? extendedTexts::evapotranspiration(r.ET_Year, units)
                                              : QString());

    const int wetness[4]
        = {r.Moisture_Leaf_1, r.Moisture_Leaf_2, r.Moisture_Leaf_3, r.Moisture_Leaf_4};
    for (int i = 0; i < 4; ++i) {
        // A sensor without a value reads like an absent one, rather than as a full scale.
        const bool shown = sensors.leafWetness[i] && extendedTexts::hasLeafWetness(wetness[i]);
        slide_leaf[i]->setEnabled(shown);
        slide_leaf[i]->setValue(shown ? wetness[i] : 0);
    }
}
