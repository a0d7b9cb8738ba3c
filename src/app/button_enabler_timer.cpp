/*
 * On each firing, announces haveSerialPort to the window observers through consoleFound; the
 * application repeats it every minute.
 */
#include "button_enabler_timer.h"

#include "app.h"

ButtonEnablerTimer::ButtonEnablerTimer(QObject *parent) : Timer(parent) { }

void ButtonEnablerTimer::Event_Action()
{
    App &a = app();
    a.windows().announce(&WindowObserver::consoleFound, a.haveSerialPort);
}
