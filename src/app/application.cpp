#include "application.h"

#include "debug_log.h"

#include "app.h"
#include "bundle_pictures.h"
#include "button_enabler_timer.h"
#include "fiber_task.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "light_control_thread.h"
#include "message_box.h"
#include "my_refresh_timer.h"
#include "plist.h"
#include "plist_dump.h"
#include "quick_port_test_thread.h"
#include "serial_port.h"
#include "settings_model.h"
#include "splash_window.h"
#include "weather_mod.h"

#include "export_weather.h"
#include "log_writer.h"
#include "service_secrets.h"
#include "web_services_refresh_timer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QWidget>

namespace {

constexpr int kButtonEnablerPeriodMs = 60000;
constexpr int kSettingsChangedDelayMs = 1000;
// While a window refuses to close, the quit asks again this often besides at the end of each poll.
constexpr int kQuitRetryMs = 1000;
// How long the close steps give a poll that is under way to store its reading before the last
// log write; well inside the quit's own bound.
constexpr int kPollEndWaitMs = 3000;
constexpr int kPollEndCheckMs = 20;

bool pollRunning()
{
    const auto running
        = [](const Thread *thread) { return thread && thread->State() != Thread::NotRunning; };
    return running(weatherMod::myGetWeatherThread.get())
        || running(weatherMod::myGetHighLowThread.get());
}

std::unique_ptr<Timer> makeWebServicesTimer()
{
    return std::make_unique<exportWeather::myWebServicesRefreshTimer>();
}

} // namespace

Application::Application(QObject *parent) : QObject(parent)
{
    m_quitRetry.setInterval(kQuitRetryMs);
    connect(&m_quitRetry, &QTimer::timeout, this, &Application::continueQuit);
    m_quitBound.setSingleShot(true);
    m_quitBound.setInterval(kQuitBoundMs);
    connect(&m_quitBound, &QTimer::timeout, this, [this] {
        qCDebug(lcApp).noquote() << QStringLiteral("App: quit: close steps did not finish in time");
        finishQuit();
    });
    // The store links no GUI: its dumps reach the desktop clipboard and its debug messages a
    // message box through these hooks.
    plistClipboard::setAccess(
        [] { return QApplication::clipboard()->text(); },
        [](const QString &text) { QApplication::clipboard()->setText(text); });
    plist::setDebugMessageHandler([](const QString &message) { postMessageBox(message); });
}

Application::~Application()
{
    // What the program's end releases: the threads first, so that a fiber still parked unwinds
    // while the objects it uses exist, then the port and the hooks that point into this object.
    m_closeSteps.reset();
    m_hooks.setPortTest(nullptr);
    m_portTest.reset();
    weatherMod::myGetWeatherThread.reset();
    weatherMod::myGetHighLowThread.reset();
    weatherMod::myLightControl.reset();
    exportWeather::resetModule();
    // The keyring reader belongs to a singleton that outlives main(): a read still waiting at quit
    // (an unlock prompt nobody answered) must unwind now, while the fiber's caller still exists.
    exportWeather::ServiceSecrets::instance().reset();
    App &a = app();
    a.timer_ButtonEnabler = nullptr;
    a.timer_Refresh = nullptr;
    a.timer_SettingsChangedRefresh = nullptr;
    a.timer_WebServicesRefresh = nullptr;
    a.myPrefs = nullptr;
    a.masterPort.reset();
    a.haveSerialPort = false;
    a.setHooks(nullptr);
    plistClipboard::setAccess(nullptr, nullptr);
    plist::setDebugMessageHandler(nullptr);
}

QString Application::preferencesFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(QStringLiteral("com.Pelorant.cirrulon.plist"));
}

void Application::makeDefaultView()
{
    splash::showAtStartup();
}

void Application::Event_Open()
{
    if (m_started)
        return;
    m_started = true;
    appStartup();
}

void Application::appStartup()
{
    App &a = app();
    a.setHooks(&m_hooks);
    a.quitting = false;
    qCDebug(lcApp).noquote() << QStringLiteral("App: appStartup");

    const QString prefsPath = preferencesFilePath();
    QDir().mkpath(QFileInfo(prefsPath).absolutePath());
    m_prefs = std::make_unique<plist>(prefsPath);
    a.myPrefs = m_prefs.get();
    // The first setting read overwrites the load's error state, so a file that could not be read
    // is told here or never.
    if (m_prefs->error)
        qCDebug(lcApp).noquote() << QStringLiteral("App: preferences: ") + m_prefs->errorMessage;

    const SettingsValue s = settingsModel::read(*m_prefs->root);

    m_buttonEnabler = std::make_unique<ButtonEnablerTimer>();
    m_buttonEnabler->setMode(Timer::ModeMultiple);
    m_buttonEnabler->setPeriod(kButtonEnablerPeriodMs);
    a.timer_ButtonEnabler = m_buttonEnabler.get();

    m_refresh = std::make_unique<weatherMod::myRefreshTimer>();
    m_refresh->setMode(Timer::ModeMultiple);
    a.timer_Refresh = m_refresh.get();

    m_settingsChangedRefresh = std::make_unique<weatherMod::myRefreshTimer>();
    m_settingsChangedRefresh->setMode(Timer::ModeSingle);
    m_settingsChangedRefresh->setPeriod(kSettingsChangedDelayMs);
    m_settingsChangedRefresh->setEnabled(false);
    a.timer_SettingsChangedRefresh = m_settingsChangedRefresh.get();

    m_webServicesRefresh = makeWebServicesTimer();
    m_webServicesRefresh->setMode(Timer::ModeMultiple);
    a.timer_WebServicesRefresh = m_webServicesRefresh.get();

    // The timers' periods, the export settings, the position, sensors and units, as the
    // settings sheet's OK puts them in force too.
    settingsModel::apply(s);
    exportWeather::config.Twitter_last_forecast.clear();
    exportWeather::config.Twitter_last_condition.clear();

    a.windows().reset();

    preparePictures();

    // A port index beyond the system's list leaves the port without a device: the port test's
    // open fails and no console is found.
    auto port = std::make_unique<SerialPort>();
    port->setBaudRate(s.baudRate);
    port->setPortName(systemSerialPorts().value(s.portIndex));
    a.masterPort = std::move(port);

    // The poll and upload threads exist before the port test can ask for the first refresh.
    weatherMod::setupWeatherThreads();
    exportWeather::setupExports();
    exportWeather::listenToPolls();
    connect(weatherMod::myGetWeatherThread.get(), &Thread::finished, this, [this] {
        if (m_quitRequested)
            continueQuit();
    });
    connect(weatherMod::myGetHighLowThread.get(), &Thread::finished, this, [this] {
        if (m_quitRequested)
            continueQuit();
    });

    m_portTest = std::make_unique<quickPortTestThread>();
    m_hooks.setPortTest(m_portTest.get());
    m_portTest->Run();

    loadServicePasswords();
}

void Application::preparePictures()
{
    for (QImage *(*accessor)() :
         {moon_new, moon_waxing_crescent, moon_first_quarter, moon_waxing_gibbous, moon_full,
          moon_waning_gib, moon_last_quarter, moon_waning_crescent, forecast_clouds,
          forecast_partial, forecast_raincloud, forecast_snow, forecast_sun, forecast_sunrain}) {
        if (QImage *picture = accessor())
            makeWhiteTransparent(*picture);
    }
}

void Application::loadServicePasswords()
{
    // The keyring answers in its own time; the uploads wait for it, start-up never does.
    exportWeather::ServiceSecrets::instance().loadPasswords();
}

void Application::quit()
{
    if (m_quitRequested)
        return;
    m_quitRequested = true;
    App &a = app();
    qCDebug(lcApp).noquote() << QStringLiteral("App: quit");
    a.quitting = true;
    for (Timer *timer : {static_cast<Timer *>(m_buttonEnabler.get()), m_refresh.get(),
                         m_settingsChangedRefresh.get(), m_webServicesRefresh.get()}) {
        if (timer)
            timer->setEnabled(false);
    }
    continueQuit();
}

bool Application::closeWindows()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    bool allClosed = true;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->close())
            allClosed = false;
    }
    return allClosed;
}

void Application::continueQuit()
{
    if (m_closing || m_finished)
        return;
    if (!closeWindows()) {
        qCDebug(lcApp).noquote() << QStringLiteral("App: quit: a window is still busy");
        if (!m_quitRetry.isActive())
            m_quitRetry.start();
        return;
    }
    m_quitRetry.stop();
    m_closing = true;
    m_quitBound.start();
    m_closeSteps = std::make_unique<FiberTask>([this] { Event_Close(); });
    connect(m_closeSteps.get(), &Thread::finished, this, &Application::finishQuit);
    m_closeSteps->Run();
}

void Application::Event_Close()
{
    if (m_prefs) {
        m_prefs->Save();
        if (m_prefs->error)
            qCDebug(lcApp).noquote()
                << QStringLiteral("App: preferences not saved: ") + m_prefs->errorMessage;
    }
    QElapsedTimer waited;
    waited.start();
    while (pollRunning() && waited.elapsed() < kPollEndWaitMs)
        sleepRealMs(kPollEndCheckMs);
    if (exportWeather::logWritePending())
        exportWeather::exportWeatherToFile();
}

void Application::finishQuit()
{
    if (m_finished)
        return;
    m_finished = true;
    m_quitBound.stop();
    // A quit that ran out of time still keeps the preferences.
    if (m_closeSteps && m_closeSteps->State() != Thread::NotRunning && m_prefs)
        m_prefs->Save();
    emit quitFinished();
}
