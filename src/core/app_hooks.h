#pragma once

// The few calls that go up the layers and are not news for the windows (those go through the
// window registry): the refresh request to the shell and the poll's call of the log export. The
// layers above override what they provide; the defaults do nothing, so each library runs alone with
// a recording subclass in its tests.
class AppHooks
{
public:
    virtual ~AppHooks() = default;

    // Shell
    virtual void updateOpenWindows() { }

    // Log export
    virtual int exportWeather_logfile_count() { return 0; }
    virtual void exportWeather_exportWeatherToFile() { }
};
