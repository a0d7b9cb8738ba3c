#include "shell_hooks.h"

#include "app.h"
#include "get_high_low_thread.h"
#include "timer.h"
#include "weather_mod.h"

#include "export_weather.h"
#include "high_low_drawer.h"
#include "high_low_window.h"
#include "main_window.h"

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

void ShellHooks::mainWindow_refreshing(bool busy)
{
    if (mainWindow *window = mainWindow::existing())
        window->refreshing(busy);
}

void ShellHooks::mainWindow_updateDisplay()
{
    if (mainWindow *window = mainWindow::existing())
        window->updateDisplay();
}

QObject *ShellHooks::mainWindow_instance()
{
    return mainWindow::existing();
}

void ShellHooks::mainWindow_exporting(QObject *window, bool started)
{
    // Only the window the upload marked, and only while it is still open.
    auto *marked = qobject_cast<mainWindow *>(window);
    if (marked && marked == mainWindow::existing())
        marked->exporting(started);
}

void ShellHooks::mainWindow_ButtonEnabler(bool enabled)
{
    if (mainWindow *window = mainWindow::existing())
        window->ButtonEnabler(enabled);
}

void ShellHooks::highlowWindow_refreshing(bool busy)
{
    if (highlowWindow *window = highlowWindow::existing())
        window->refreshing(busy);
}

void ShellHooks::highlowWindow_updateDisplay()
{
    if (highlowWindow *window = highlowWindow::existing())
        window->updateDisplay();
}

void ShellHooks::highlowWindow_ButtonEnabler(bool enabled)
{
    if (highlowWindow *window = highlowWindow::existing())
        window->ButtonEnabler(enabled);
}

void ShellHooks::highlowDrawer_refreshHighLowDrawer()
{
    if (highlowDrawer *drawer = highlowDrawer::existing())
        drawer->refreshHighLowDrawer();
}

int ShellHooks::exportWeather_logfile_count()
{
    return exportWeather::logfile_count;
}

void ShellHooks::exportWeather_exportWeatherToFile()
{
    exportWeather::exportWeatherToFile();
}
