#pragma once

#include "display_window.h"
#include "shared_instance.h"

#include <array>

class PictureCanvas;
class QGroupBox;
class QLabel;
class QSlider;

// The extended monitor: every value of the newest reading in five boxes, the optional sensors
// among them filled only while the user has declared them present. A read-only display with no
// buttons and no busy mark. Reach it through instance() (which opens it) or existing() (null while
// closed).
class extendedWindow : public DisplayWindow, public SharedInstance<extendedWindow>
{
    Q_OBJECT
public:
    void readingStored() override { updateDisplay(); }

    void Event_Open();

    // Fills every value control from the newest reading; with none stored nothing changes. May
    // wait for the store's lock when called in a fiber; a window that closed meanwhile is left
    // alone.
    void updateDisplay();

private:
    friend class SharedInstance<extendedWindow>;
    extendedWindow();
    void CreateControls();
    // The labels that show a reading's values, each once: they paint what lies under them
    // themselves and are emptied when the window opens.
    QList<QLabel *> valueLabels() const;
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();

    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QGroupBox *GroupBox5 = nullptr;

    QLabel *lbl_tempOutside = nullptr;
    QLabel *lbl_tempInside = nullptr;
    std::array<QLabel *, 4> lbl_soilTemp{};
    std::array<QLabel *, 4> lbl_leafTemp{};
    std::array<QLabel *, 7> lbl_extraTemp{};

    QLabel *lbl_humidityOutside = nullptr;
    QLabel *lbl_humidityInside = nullptr;
    QLabel *lbl_dewpoint = nullptr;
    QLabel *lbl_evap_day = nullptr;
    QLabel *lbl_evap_month = nullptr;
    QLabel *lbl_evap_year = nullptr;
    std::array<QLabel *, 4> lbl_soil_moisture{};
    std::array<QSlider *, 4> slide_leaf{};

    QLabel *lbl_windSpeed = nullptr;
    QLabel *lbl_windSpeedAverage = nullptr;
    QLabel *lbl_windDirection = nullptr;
    PictureCanvas *Canvas1 = nullptr;

    QLabel *lbl_rain_rate = nullptr;
    QLabel *lbl_rain_storm = nullptr;
    QLabel *StaticText11 = nullptr;
    QLabel *lbl_storm_start = nullptr;
    QLabel *lbl_rain_day = nullptr;
    QLabel *lbl_rain_month = nullptr;
    QLabel *lbl_rain_year = nullptr;

    QLabel *lbl_sunrise = nullptr;
    QLabel *lbl_sunset = nullptr;
    PictureCanvas *img_moon = nullptr;
    QLabel *lbl_barometricPressure = nullptr;
    QLabel *lbl_barometricTrend = nullptr;
    QLabel *lbl_uvindex = nullptr;
    QLabel *lbl_solar = nullptr;
    PictureCanvas *img_forecast = nullptr;
    PictureCanvas *img_forecast_snow = nullptr;
    QLabel *lbl_forecast = nullptr;
    QLabel *lbl_battery_trans = nullptr;
    QLabel *lbl_battery_console = nullptr;
    QLabel *lbl_updated = nullptr;
};
