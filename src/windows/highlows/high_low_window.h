#pragma once

#include "display_window.h"
#include "reading_labels.h"
#include "shared_instance.h"

class BusyWheel;
class QPushButton;

// "Highs and Lows": the day, month and year extremes of the newest highs-and-lows record, with
// the times of the day's extremes, a Refresh button and the toggle of the drawer that lists every
// field. Reach it through instance() (which opens it) or existing() (null while closed).
class highlowWindow : public DisplayWindow, public SharedInstance<highlowWindow>
{
    Q_OBJECT
public:
    // The poll's busy mark; the record shown with the mark's end, also after a failed poll.
    void highLowsPollBusy() override { refreshing(true); }
    void highLowsStored() override
    {
        refreshing(false);
        updateDisplay();
    }
    void consoleFound(bool found) override { ButtonEnabler(found); }

    void Event_Open();

    // Fills the labels from the newest record (nothing changes without one) and rebuilds the
    // drawer while it is shown; passes through the busy mark and ends idle.
    void updateDisplay();
    void refreshing(bool busy);
    void ButtonEnabler(bool enabled);

    void btn_details_Action();
    // The drawer went away without the toggle: the toggle offers to show it again.
    void drawerClosed();
    void btn_forceRefresh_Action();

protected:
    void Event_Close() override;

private:
    friend class SharedInstance<highlowWindow>;
    highlowWindow();
    void CreateControls();

    QPushButton *btn_details = nullptr;
    BusyWheel *arrows_Refresh = nullptr;
    QPushButton *btn_forceRefresh = nullptr;
    RecordLabels<HighLowItem> m_labels;
};
