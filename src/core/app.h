#pragma once

#include "app_hooks.h"
#include "fiber_semaphore.h"
#include "serial_port.h"

#include <QLoggingCategory>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class plist;
class PortSwitchThread;
class Timer;

Q_DECLARE_LOGGING_CATEGORY(lcApp)

// The application's shared run-time state. The Qt application object and the windows live in the
// layers above; they reach this state through app() and register themselves through the hooks,
// so that the console, export and window libraries link and test alone.
class App
{
public:
    App();
    ~App();

    App(const App &) = delete;
    App &operator=(const App &) = delete;

    // Open-window flags, set by each window's open and cleared by its close.
    bool isOpen_floatInside = false;
    bool isOpen_floatOutside = false;
    bool isOpen_mainMonitor = false;
    bool isOpen_Settings = false;
    bool isOpen_Splash = false;
    bool isOpen_LightControl = false;
    bool isOpen_extendedMonitor = false;
    bool isOpen_historyWindow = false;
    bool isOpen_HighLows = false;
    bool isOpen_highLowDrawer = false;
    bool isOpen_CompactDisplay = false;

    // The console's line. Every exchange on it holds portInUse.
    std::unique_ptr<SerialPort> masterPort;
    bool haveSerialPort = false;

    Semaphore portInUse{1};
    Semaphore arrayInUse{1};
    Semaphore historyArrayInUse{1};

    // Owned by the application shell; null until start-up has created them.
    Timer *timer_Refresh = nullptr;
    Timer *timer_SettingsChangedRefresh = nullptr;
    Timer *timer_ButtonEnabler = nullptr;
    Timer *timer_WebServicesRefresh = nullptr;
    plist *myPrefs = nullptr;

    std::array<bool, 4> Sensors_Leaf_Temp{};
    std::array<bool, 4> Sensors_Leaf_Wetness{};
    std::array<bool, 4> Sensors_Soil_Temp{};
    std::array<bool, 4> Sensors_Soil_Moisture{};
    std::array<bool, 7> Sensors_Extra_Temp{};
    bool Sensors_UV = false;
    bool Sensors_Solar = false;

    bool units_windKPH = false;
    bool units_rainMillimeters = false;
    bool units_tempCelsius = false;
    bool units_time24hr = false;
    bool units_pressureMB = false;

    QString unitString_temp;
    QString unitString_rain;
    QString unitString_speed;
    QString unitString_pressure;
    QString unitString_soilMoisture;
    QString unitString_solarRadiation;

    bool SQL_enabled = false;
    QString latitude;
    QString longitude;

    // Set by the shutdown: nothing starts a poll while quitting.
    bool quitting = false;

    // The program's trace hook. Lines go to the debug-log category of the part that writes them and
    // are off by default; no caller passes a password or a URL that carries one.
    void dbgOut(const QString &message) const;
    // Tests read the trace lines here.
    std::function<void(const QString &)> traceSink;

    // The application's refresh request; the shell registers the real one.
    void updateOpenWindows();

    // Sets the six unit labels from the four unit choices.
    void updateUnitStrings();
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

    // Windows, the log export and the start-up glue register themselves here. Never null: until a
    // layer registers, calls do nothing.
    AppHooks &hooks() { return *m_hooks; }
    void setHooks(AppHooks *hooks);

    // Every field back to its value at program start, a port switch in flight dropped and the
    // hooks unregistered; tests use it. The semaphores stay as they are: a holder releases its own.
    void reset();

private:
    AppHooks m_noHooks;
    AppHooks *m_hooks = &m_noHooks;
    std::unique_ptr<PortSwitchThread> m_portSwitch;
};

// The one application state of the process.
App &app();
