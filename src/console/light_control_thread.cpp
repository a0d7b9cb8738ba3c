#include "light_control_thread.h"

#include "app.h"
#include "conversation.h"
#include "fiber_semaphore.h"
#include "weather_mod.h"

namespace weatherMod {

namespace {

const QString kTracePrefix = QStringLiteral("weatherMod: controlLight");

} // namespace

LightControlThread::LightControlThread(QObject *parent) : Thread(parent) { }

LightControlThread::~LightControlThread() = default;

void LightControlThread::request(int state)
{
    m_pending.push_back(state);
    Run();
}

void LightControlThread::Event_Run()
{
    while (!m_pending.empty()) {
        const int state = m_pending.front();
        m_pending.pop_front();
        setLight(state);
    }
}

void LightControlThread::setLight(int state)
{
    App &a = app();
    if (!a.haveSerialPort || !a.masterPort)
        return;

    if (a.isOpen_LightControl)
        a.hooks().lightWindow_Refreshing(true);

    const bool on = state == 1;
    a.dbgOut(kTracePrefix + (on ? QStringLiteral(": on") : QStringLiteral(": off")));

    {
        // The port is used as the last opener left it: a lamp command never opens it.
        SemaphoreLock line(a.portInUse);
        SerialPort &port = *a.masterPort;
        if (wakeConsole(port, WakeUpTraces::tryStyle(kTracePrefix)))
            sendCommandNoReply(port,
                               on ? QByteArrayLiteral("LAMPS 1") : QByteArrayLiteral("LAMPS 0"));
    }

    if (a.isOpen_LightControl)
        a.hooks().lightWindow_Refreshing(false);
}

void controlLight(int state)
{
    if (!myLightControl)
        return;
    myLightControl->request(state);
}

} // namespace weatherMod
