#include "app.h"

#include "coordinates.h"
#include "moon_phase.h"
#include "port_switch_thread.h"
#include "unit_strings.h"

Q_LOGGING_CATEGORY(lcApp, "cirrulon.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConsole, "cirrulon.console", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWindows, "cirrulon.windows", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "cirrulon.settings", QtWarningMsg)

App::App() = default;
App::~App() = default;

void App::dbgOut(QMessageLogger::CategoryFunction category, const QString &message) const
{
    if (traceSink)
        traceSink(message);
    qCDebug(category).noquote() << message;
}

void App::updateOpenWindows()
{
    m_hooks->updateOpenWindows();
}

void App::updateUnitStrings()
{
    const UnitStrings labels
        = unitStringsFor(units_rainMillimeters, units_tempCelsius, units_windKPH, units_pressureMB);
    unitString_rain = labels.rain;
    unitString_temp = labels.temp;
    unitString_speed = labels.speed;
    unitString_pressure = labels.pressure;
    unitString_soilMoisture = labels.soilMoisture;
    unitString_solarRadiation = labels.solarRadiation;
}

QString App::ConvertCoordsToLORAN(const QString &coordinate, bool isLongitude) const
{
    return coordinateText(coordinate, isLongitude).value_or(QString());
}

int App::moonPhase(int year, int month, int day) const
{
    return ::moonPhase(year, month, day);
}

int App::moonPhase() const
{
    return ::moonPhase();
}

QString App::moonPhaseString(int phase) const
{
    return ::moonPhaseString(phase);
}

void App::receiveNewPort(const QString &portName, int baudSetting)
{
    if (!m_portSwitch)
        m_portSwitch = std::make_unique<PortSwitchThread>();
    m_portSwitch->request(portName, baudSetting);
}

bool App::isSwitchingPort() const
{
    return m_portSwitch && m_portSwitch->State() != Thread::NotRunning;
}

void App::setHooks(AppHooks *hooks)
{
    m_hooks = hooks ? hooks : &m_noHooks;
}

void App::reset()
{
    // The switch's fiber first: it unwinds while the port it uses still exists.
    m_portSwitch.reset();
    m_windows.reset();
    masterPort.reset();
    haveSerialPort = false;
    timer_Refresh = timer_SettingsChangedRefresh = timer_ButtonEnabler = timer_WebServicesRefresh
        = nullptr;
    myPrefs = nullptr;
    Sensors_Leaf_Temp = {};
    Sensors_Leaf_Wetness = {};
    Sensors_Soil_Temp = {};
    Sensors_Soil_Moisture = {};
    Sensors_Extra_Temp = {};
    Sensors_UV = Sensors_Solar = false;
    units_windKPH = units_rainMillimeters = units_tempCelsius = units_time24hr = false;
    units_pressureMB = false;
    unitString_temp.clear();
    unitString_rain.clear();
    unitString_speed.clear();
    unitString_pressure.clear();
    unitString_soilMoisture.clear();
    unitString_solarRadiation.clear();
    SQL_enabled = false;
    latitude.clear();
    longitude.clear();
    quitting = false;
    traceSink = nullptr;
    setHooks(nullptr);
}

App &app()
{
    static App instance;
    return instance;
}
