#include "shell_hooks.h"

#include "app.h"
#include "get_high_low_thread.h"
#include "timer.h"
#include "weather_mod.h"

#ifdef CIRRULON_HAVE_EXPORT
#include "export_weather.h"
#endif

void ShellHooks::updateOpenWindows()
{
    App &a = app();
    if (a.quitting)
        return;
    if (a.timer_ButtonEnabler)
        a.timer_ButtonEnabler->setEnabled(false);
    if (a.isOpen_LightControl)
        a.hooks().lightWindow_ButtonEnabler(false);
    weatherMod::refreshJustWeather();
    weatherMod::refreshHighLows();
    if (a.isOpen_LightControl)
        a.hooks().lightWindow_ButtonEnabler(true);
    if (a.timer_ButtonEnabler)
        a.timer_ButtonEnabler->setEnabled(true);
}

int ShellHooks::exportWeather_logfile_count()
{
#ifdef CIRRULON_HAVE_EXPORT
    return exportWeather::logfile_count;
#else
    return 0;
#endif
}

void ShellHooks::exportWeather_exportWeatherToFile()
{
#ifdef CIRRULON_HAVE_EXPORT
    exportWeather::exportWeatherToFile();
#endif
}
