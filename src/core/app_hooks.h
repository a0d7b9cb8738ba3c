#pragma once

class QObject;

// Calls that go up the layers: from the console poll to the windows and the log export, from
// the state to the shell. The layers above override what they provide; the defaults do nothing,
// so each library runs alone with a recording subclass in its tests.
class AppHooks
{
public:
    virtual ~AppHooks() = default;

    // Shell
    virtual void updateOpenWindows() { }

    // Main monitor
    virtual void mainWindow_refreshing(bool) { }
    virtual void mainWindow_updateDisplay() { }
    // The open main monitor, or null; an upload marks this window busy and later clears the mark
    // on the same window only (held in a QPointer, so a closed window reads as null).
    virtual QObject *mainWindow_instance() { return nullptr; }
    virtual void mainWindow_exporting(QObject * /*window*/, bool) { }
    // Export and Refresh buttons, by whether a console was found
    virtual void mainWindow_ButtonEnabler(bool) { }
    // Floating windows, extended and compact monitors, history
    virtual void float_inside_refreshTemp() { }
    virtual void float_outside_refreshTemp() { }
    virtual void extendedWindow_updateDisplay() { }
    virtual void compactWindow_updateDisplay() { }
    virtual void historyWindow_refreshHistory() { }
    // Light window
    virtual void lightWindow_Refreshing(bool) { }
    virtual void lightWindow_ButtonEnabler(bool) { }
    // Highs-and-lows window and drawer
    virtual void highlowWindow_refreshing(bool) { }
    virtual void highlowWindow_ButtonEnabler(bool) { }
    virtual void highlowWindow_updateDisplay() { }
    virtual void highlowDrawer_refreshHighLowDrawer() { }

    // Log export
    virtual int exportWeather_logfile_count() { return 0; }
    virtual void exportWeather_exportWeatherToFile() { }
};
