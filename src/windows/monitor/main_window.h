#pragma once

#include "display_window.h"
#include "reading_labels.h"
#include "shared_instance.h"

class BusyWheel;
class PictureCanvas;
class QPushButton;

// The main monitor: the newest reading in three boxes, the forecast and the moon, and the Refresh
// and Export buttons with a busy wheel each. It refuses to close while a console poll runs.
// Reach it through instance() (which opens it) or existing() (null while closed).
class mainWindow : public DisplayWindow, public SharedInstance<mainWindow>
{
    Q_OBJECT
public:
    // The console's news: the poll's busy mark, the new reading with the mark's end, the uploads'
    // busy marks, and the buttons that need a console.
    void readingPollBusy() override { refreshing(true); }
    void readingStored() override
    {
        updateDisplay();
        refreshing(false);
    }
    void exportBusy(bool busy) override { exporting(busy); }
    void consoleFound(bool found) override { ButtonEnabler(found); }

    void Event_Open();

    // Fills every value control from the newest reading; with none stored nothing changes. May
    // wait for the store's lock when called in a fiber; a window that closed meanwhile is left
    // alone.
    void updateDisplay();
    // The console poll's busy mark.
    void refreshing(bool busy);
    // Both buttons follow whether a console was found.
    void ButtonEnabler(bool enabled);
    // An upload begins (true) or ends (false).
    void exporting(bool started);
    // Starts a console poll and a highs-and-lows poll.
    void RefreshNow();

    void btn_forceRefresh_Action();
    void btn_export_Action();

    // Uploads reported as begun and not yet as ended.
    int exportingCount() const { return counter_exporting; }

protected:
    bool Event_CancelClose(bool appQuitting) override;

private:
    friend class SharedInstance<mainWindow>;
    mainWindow();
    void CreateControls();

    int counter_exporting = 0;

    ReadingLabels m_labels;
    PictureCanvas *img_moon = nullptr;
    PictureCanvas *img_forecast = nullptr;
    PictureCanvas *img_forecast_snow = nullptr;
    QPushButton *btn_export = nullptr;
    BusyWheel *arrows_export = nullptr;
    BusyWheel *arrows_Refresh = nullptr;
    QPushButton *btn_forceRefresh = nullptr;
};
