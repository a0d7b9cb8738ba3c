/*
 * Each firing logs a trace line and asks the application to refresh its open windows.
 */
#include "my_refresh_timer.h"

#include "debug_log.h"

#include "app.h"

namespace weatherMod {

myRefreshTimer::myRefreshTimer(QObject *parent) : Timer(parent) { }

void myRefreshTimer::Event_Action()
{
    qCDebug(lcConsole).noquote() << QStringLiteral("Timer Refresh");
    app().updateOpenWindows();
}

} // namespace weatherMod
