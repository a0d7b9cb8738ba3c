#pragma once

#include "display_window.h"
#include "reading_labels.h"
#include "shared_instance.h"

class PictureCanvas;

// The compact monitor: the outside and inside temperatures, the average wind, the rain rate, the
// forecast and the time of the newest reading in a small window. Reach it through instance()
// (which opens it) or existing() (null while closed).
class compactWindow : public DisplayWindow, public SharedInstance<compactWindow>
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
    friend class SharedInstance<compactWindow>;
    compactWindow();
    void CreateControls();
    void _CreateControls0();

    ReadingLabels m_labels;
    PictureCanvas *img_forecast_snow = nullptr;
    PictureCanvas *img_forecast = nullptr;
};
