#include "button_enabler_timer.h"

#include "app.h"

ButtonEnablerTimer::ButtonEnablerTimer(QObject *parent) : Timer(parent) { }

void ButtonEnablerTimer::Event_Action()
{
    App &a = app();
    const bool found = a.haveSerialPort;
    if (a.isOpen_mainMonitor)
        a.hooks().mainWindow_ButtonEnabler(found);
    if (a.isOpen_HighLows)
        a.hooks().highlowWindow_ButtonEnabler(found);
    if (a.isOpen_LightControl)
        a.hooks().lightWindow_ButtonEnabler(found);
}
