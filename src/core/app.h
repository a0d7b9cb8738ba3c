#pragma once

#include "app_hooks.h"
#include "display_settings.h"
#include "fiber_semaphore.h"
#include "serial_port.h"
#include "settings_value.h"
#include "window_registry.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class plist;
class PortSwitchThread;
class Timer;

// How often the start-up port test runs again while no console has answered: at every refresh for
// the first five minutes, then at the first refresh five minutes after the last try, so a device
// that is not the console (or a port another program holds) is not tried every few seconds for
// months. Times are ticks, which the tick speed-up shortens as it does the refresh period.
class PortRetestPace
{
public:
    static constexpr std::int32_t kBriskTicks = 5 * 60 * 60;
    static constexpr std::int32_t kSlowTicks = 5 * 60 * 60;
    // A refresh timer may fire a little early: a try due this soon counts as due.
    static constexpr std::int32_t kEarlyTicks = 5 * 60;

    // The brisk pace again from `now`: the start-up test, and the settings sheet's Test and OK,
    // after which the user expects the console to be looked for at once.
    void restart(std::int32_t now);
    // True when a try is due at the refresh at `now`; the try is then counted as made.
    bool takeTurn(std::int32_t now);

private:
    std::optional<std::int32_t> m_since;
    std::int32_t m_last = 0;
};

// The application's shared run-time state. The Qt application object and the windows live in the
// layers above; they reach this state through app(), the windows register with its window
// registry and the shell with its hooks, so that the console, export and window libraries link and
// test alone.
class App
{
public:
    App();
    ~App();

    App(const App &) = delete;
    App &operator=(const App &) = delete;

    // Which windows are open, and the open windows that hear what the console and the export
    // announce. A window registers when it opens and leaves when it closes.
    WindowRegistry &windows() { return m_windows; }
    const WindowRegistry &windows() const { return m_windows; }

    // The open states by their names in the rest of the program.
    bool isOpen_floatInside() const { return m_windows.isOpen(WindowKind::floatInside); }
    bool isOpen_floatOutside() const { return m_windows.isOpen(WindowKind::floatOutside); }
    bool isOpen_mainMonitor() const { return m_windows.isOpen(WindowKind::mainMonitor); }
    bool isOpen_Settings() const { return m_windows.isOpen(WindowKind::Settings); }
    bool isOpen_Splash() const { return m_windows.isOpen(WindowKind::Splash); }
    bool isOpen_LightControl() const { return m_windows.isOpen(WindowKind::LightControl); }
    bool isOpen_extendedMonitor() const { return m_windows.isOpen(WindowKind::extendedMonitor); }
    bool isOpen_historyWindow() const { return m_windows.isOpen(WindowKind::historyWindow); }
    bool isOpen_HighLows() const { return m_windows.isOpen(WindowKind::HighLows); }
    bool isOpen_highLowDrawer() const { return m_windows.isOpen(WindowKind::highLowDrawer); }
    bool isOpen_CompactDisplay() const { return m_windows.isOpen(WindowKind::CompactDisplay); }

    // The console's line. Every exchange on it holds portInUse.
    std::unique_ptr<SerialPort> masterPort;
    bool haveSerialPort = false;
    PortRetestPace portRetest;

    Semaphore portInUse{1};

    // Owned by the application shell; null until start-up has created them.
    Timer *timer_Refresh = nullptr;
    Timer *timer_SettingsChangedRefresh = nullptr;
    Timer *timer_ButtonEnabler = nullptr;
    Timer *timer_WebServicesRefresh = nullptr;
    plist *myPrefs = nullptr;

    // The settings in force, held here alone: the start-up and the settings sheet's OK put a value
    // in force whole (settingsModel::apply), and the displays, the log and the uploads read it when
    // they use it. The uploads write back only what they change themselves (an upload's time, a
    // password the keyring gave).
    SettingsValue settings;
    // Parts of the settings in force under the names the displays use; the units carry their
    // labels here.
    DisplayUnits &units = settings.units;
    FittedSensors &sensors = settings.sensors;
    StationLocation &location = settings.location;

    bool SQL_enabled = false;

    // Set by the shutdown: nothing starts a poll while quitting.
    bool quitting = false;

    // The application's refresh request; the shell registers the real one.
    void updateOpenWindows();

    // Sets the six unit labels from the four unit choices.
    void updateUnitStrings() { units.updateLabels(); }
    // A decimal-degrees text as degrees and minutes for the APRS position, without the
    // hemisphere letter; the empty text for a position beyond 90 (latitude) or 180 (longitude)
    // degrees.
    QString ConvertCoordsToLORAN(const QString &coordinate, bool isLongitude) const;
    int moonPhase(int year, int month, int day) const;
    int moonPhase() const;
    QString moonPhaseString(int phase) const;

    // Moves masterPort to a port that the settings window's test has just proved, at a stored
    // baud setting (a baud code or a rate). Runs in a fiber of its own under portInUse and
    // returns at once; haveSerialPort is True when the switch has happened.
    void receiveNewPort(const QString &portName, int baudSetting);
    // True while a port switch is queued or running.
    bool isSwitchingPort() const;

    // The log export and the start-up glue register themselves here. Never null: until a layer
    // registers, calls do nothing.
    AppHooks &hooks() { return *m_hooks; }
    void setHooks(AppHooks *hooks);

    // Every field back to its value at program start, a port switch in flight dropped and the
    // hooks unregistered; tests use it. The semaphores stay as they are: a holder releases its own.
    void reset();

private:
    WindowRegistry m_windows;
    AppHooks m_noHooks;
    AppHooks *m_hooks = &m_noHooks;
    std::unique_ptr<PortSwitchThread> m_portSwitch;
};

// The one application state of the process.
App &app();
