#include "my_refresh_timer.h"

#include "app.h"

namespace weatherMod {

myRefreshTimer::myRefreshTimer(QObject *parent) : Timer(parent) { }

void myRefreshTimer::Event_Action()
{
    app().dbgOut(lcConsole, QStringLiteral("Timer Refresh"));
    app().updateOpenWindows();
}

} // namespace weatherMod
