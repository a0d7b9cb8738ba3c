#pragma once

#include "app_hooks.h"

// The shell's side of the hooks: the refresh of the open windows, and the calls from the console
// up to the log export. The windows' own hooks are added here as each window lands; until then a
// call to a window does nothing, as no window is open.
class ShellHooks : public AppHooks
{
public:
    // Starts both polls, holding off the button enabler and the lamp buttons while it does.
    void updateOpenWindows() override;

    // The first window on screen, shown before the application's Open event: the splash, whose
    // own step later opens the main monitor and the first-run window.
    virtual void makeDefaultView() { }

    int exportWeather_logfile_count() override;
    void exportWeather_exportWeatherToFile() override;
};
