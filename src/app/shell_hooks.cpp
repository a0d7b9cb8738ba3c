#include "shell_hooks.h"

#include "app.h"
#include "get_high_low_thread.h"
#include "quick_port_test_thread.h"
#include "timer.h"
#include "weather_mod.h"

void ShellHooks::updateOpenWindows()
{
    App &a = app();
    if (a.quitting)
        return;
    // People leave the program running for months: a console missed at start is looked for at
    // the refreshes, at the pace the port test keeps (every refresh at first, then every five
    // minutes), and the test that finds it asks for the first polls itself. A port switch under
    // way brings a console of its own.
    if (!a.haveSerialPort && m_portTest) {
        if (!a.isSwitchingPort())
            m_portTest->runAgain();
        return;
    }
    if (a.timer_ButtonEnabler)
        a.timer_ButtonEnabler->setEnabled(false);
    a.windows().announce(&WindowObserver::pollsStarting, true);
    weatherMod::refreshJustWeather();
    weatherMod::refreshHighLows();
    a.windows().announce(&WindowObserver::pollsStarting, false);
    if (a.timer_ButtonEnabler)
        a.timer_ButtonEnabler->setEnabled(true);
}
