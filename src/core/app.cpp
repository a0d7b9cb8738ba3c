/*
 * Implements the process-wide App. It forwards to the coordinate and moon-phase functions and to
 * the registered hooks, paces the port retests, creates the port-switch worker when it is first
 * needed, and resets fields to their start-up values. All callers reach the single static instance
 * that app() returns.
 */
#include "app.h"

#include "coordinates.h"
#include "moon_phase.h"
#include "port_switch_thread.h"
#include "unit_strings.h"

App::App() = default;
App::~App() = default;

void App::updateOpenWindows()
{
    m_hooks->updateOpenWindows();
}

DisplayUnits DisplayUnits::fromApp()
{
    return app().units;
}

FittedSensors FittedSensors::fromApp()
{
    return app().sensors;
}

void DisplayUnits::updateLabels()
{
    const UnitStrings labels = unitStringsFor(millimeters, celsius, kph, millibars);
    rain = labels.rain;
    temp = labels.temp;
    speed = labels.speed;
    pressure = labels.pressure;
    soilMoisture = labels.soilMoisture;
    solarRadiation = labels.solarRadiation;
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

namespace {

// Ticks from `earlier` to `later` on the tick clock, which wraps after a year or more.
std::uint32_t ticksBetween(std::int32_t earlier, std::int32_t later)
{
    // Unsigned subtraction wraps modulo 2^32, so the difference stays right when the signed tick
    // count flips sign. For example, earlier = INT32_MAX and later = INT32_MIN give 1.
    return std::uint32_t(later) - std::uint32_t(earlier);
}

} // namespace

void PortRetestPace::restart(std::int32_t now)
{
    m_since = now;
    m_last = now;
}

bool PortRetestPace::takeTurn(std::int32_t now)
{
    // The first call ever starts the brisk window at its own tick, so it always counts as a turn.
    if (!m_since)
        restart(now);
    const bool brisk = ticksBetween(*m_since, now) < std::uint32_t(kBriskTicks);
    // Once the brisk window has passed, a turn needs kSlowTicks - kEarlyTicks = 18000 - 300 =
    // 17700 ticks since the last turn. Inside the window, every call is a turn.
    if (!brisk && ticksBetween(m_last, now) < std::uint32_t(kSlowTicks - kEarlyTicks))
        return false;
    // Only a granted turn moves m_last, so refused calls do not push the next try further back.
    m_last = now;
    return true;
}

void App::receiveNewPort(const QString &portName, int baudSetting)
{
    // The worker is created on the first request and kept afterwards. Later requests queue on the
    // same worker.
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
    // Passing null restores the do-nothing default, so hooks() never dereferences a null pointer.
    m_hooks = hooks ? hooks : &m_noHooks;
}

void App::reset()
{
    // The switch's fiber first: it unwinds while the port it uses still exists.
    m_portSwitch.reset();
    m_windows.reset();
    masterPort.reset();
    haveSerialPort = false;
    portRetest = {};
    timer_Refresh = timer_SettingsChangedRefresh = timer_ButtonEnabler = timer_WebServicesRefresh
        = nullptr;
    myPrefs = nullptr;
    settings = {};
    SQL_enabled = false;
    quitting = false;
    setHooks(nullptr);
}

App &app()
{
    static App instance;
    return instance;
}
