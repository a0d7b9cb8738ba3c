#pragma once

#include "app_hooks.h"

// The shell's side of the hooks: the refresh of the open windows, the calls from the console up
// to the windows and to the log export. A call reaches a window only while it is open; it never
// creates one.
class ShellHooks : public AppHooks
{
public:
    // Starts both polls, holding off the button enabler and the lamp buttons while it does.
    void updateOpenWindows() override;

    void mainWindow_refreshing(bool busy) override;
    void mainWindow_updateDisplay() override;
    QObject *mainWindow_instance() override;
    void mainWindow_exporting(QObject *window, bool started) override;
    void mainWindow_ButtonEnabler(bool enabled) override;
    void highlowWindow_refreshing(bool busy) override;
    void highlowWindow_updateDisplay() override;
    void highlowWindow_ButtonEnabler(bool enabled) override;
    void highlowDrawer_refreshHighLowDrawer() override;
    void float_inside_refreshTemp() override;
    void float_outside_refreshTemp() override;
    void extendedWindow_updateDisplay() override;
    void compactWindow_updateDisplay() override;
    void historyWindow_refreshHistory() override;
    void lightWindow_Refreshing(bool busy) override;
    void lightWindow_ButtonEnabler(bool enabled) override;

    int exportWeather_logfile_count() override;
    void exportWeather_exportWeatherToFile() override;
};
