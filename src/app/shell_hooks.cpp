#include "shell_hooks.h"

#include "app.h"
#include "get_high_low_thread.h"
#include "timer.h"
#include "weather_mod.h"

#include "compact_window.h"
#include "export_weather.h"
#include "extended_window.h"
#include "float_inside.h"
#include "float_outside.h"
#include "high_low_drawer.h"
#include "high_low_window.h"
#include "history_window.h"
#include "light_window.h"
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

void ShellHooks::float_inside_refreshTemp()
{
    if (float_inside *window = float_inside::existing())
        window->refreshTemp();
}

void ShellHooks::float_outside_refreshTemp()
{
    if (float_outside *window = float_outside::existing())
        window->refreshTemp();
}

void ShellHooks::extendedWindow_updateDisplay()
{
    if (extendedWindow *window = extendedWindow::existing())
        window->updateDisplay();
}

void ShellHooks::compactWindow_updateDisplay()
{
    if (compactWindow *window = compactWindow::existing())
        window->updateDisplay();
}

void ShellHooks::historyWindow_refreshHistory()
{
    if (historyWindow *window = historyWindow::existing())
        window->refreshHistory();
}

void ShellHooks::lightWindow_Refreshing(bool busy)
{
    if (lightWindow *window = lightWindow::existing())
        window->Refreshing(busy);
}

void ShellHooks::lightWindow_ButtonEnabler(bool enabled)
{
    if (lightWindow *window = lightWindow::existing())
        window->ButtonEnabler(enabled);
}

int ShellHooks::exportWeather_logfile_count()
{
    return exportWeather::config.logfile_count;
}

void ShellHooks::exportWeather_exportWeatherToFile()
{
    exportWeather::exportWeatherToFile();
}
