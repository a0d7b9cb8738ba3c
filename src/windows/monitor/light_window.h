#pragma once

#include "display_window.h"
#include "shared_instance.h"

#include <QList>
#include <QRect>

class BusyWheel;
class QPushButton;

// "Light Control": two buttons that switch the console's display lamps and a wheel that turns
// while a lamp command runs, whoever started it. It refuses to close while the wheel shows. Reach
// it through instance() (which opens it) or existing() (null while closed).
class lightWindow : public DisplayWindow, public SharedInstance<lightWindow>
{
    Q_OBJECT
public:
    // The lamp buttons wait while a lamp command runs and while a refresh starts the polls, and
    // follow whether a console was found.
    void lampBusy(bool busy) override { Refreshing(busy); }
    void pollsStarting(bool starting) override { ButtonEnabler(!starting); }
    void consoleFound(bool found) override { ButtonEnabler(found); }

    void Event_Open();

    // Both buttons follow whether a console was found; the wheel is left as it is.
    void ButtonEnabler(bool enabled);
    // The lamp command's busy mark: the wheel turns and the buttons are off while it runs.
    void Refreshing(bool busy);

    // The lamp command runs in a fiber of its own; these only hand it the state and return. The
    // busy mark follows the command through Refreshing.
    void btn_LightOn_Action();
    void btn_LightOff_Action();

    bool isBusy() const;

protected:
    bool Event_CancelClose(bool appQuitting) override;

private:
    friend class SharedInstance<lightWindow>;
    lightWindow();
    void CreateControls();
    // Centred over the front window and clear of the temperature windows shown.
    void placeOverFrontWindow();

    QPushButton *btn_LightOn = nullptr;
    QPushButton *btn_LightOff = nullptr;
    BusyWheel *chasingArrows_Lights = nullptr;
};
