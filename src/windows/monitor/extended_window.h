#pragma once

#include "display_window.h"
#include "reading_labels.h"
#include "shared_instance.h"

#include <array>

class PictureCanvas;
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
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();

    ReadingLabels m_labels;
    std::array<QSlider *, 4> slide_leaf{};
    PictureCanvas *img_moon = nullptr;
    PictureCanvas *img_forecast = nullptr;
    PictureCanvas *img_forecast_snow = nullptr;
};
