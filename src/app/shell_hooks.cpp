#include "shell_hooks.h"

#include "app.h"
#include "get_high_low_thread.h"
#include "timer.h"
#include "weather_mod.h"

void ShellHooks::updateOpenWindows()
{
    App &a = app();
    if (a.quitting)
        return;
    if (a.timer_ButtonEnabler)
        a.timer_ButtonEnabler->setEnabled(false);
    a.windows().announce(&WindowObserver::pollsStarting, true);
    weatherMod::refreshJustWeather();
    weatherMod::refreshHighLows();
    a.windows().announce(&WindowObserver::pollsStarting, false);
    if (a.timer_ButtonEnabler)
        a.timer_ButtonEnabler->setEnabled(true);
}
