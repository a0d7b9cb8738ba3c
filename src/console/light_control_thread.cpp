#include "light_control_thread.h"

#include "debug_log.h"

#include "app.h"
#include "conversation.h"
#include "fiber_semaphore.h"
#include "serial_port.h"
#include "thread.h"
#include "weather_mod.h"

#include <utility>

namespace weatherMod {

namespace {

const QString kTracePrefix = QStringLiteral("weatherMod: controlLight");
// The console answers the lamp command with LF CR "OK" LF CR.
constexpr int kLampAnswerLength = 6;
// Time the console may take before it starts that answer.
constexpr int kLampAnswerLatencyMs = 50;

// The answer is of no interest, but left on the line it would arrive in the middle of the next
// conversation's first wake-up and cost that conversation a try. While the line is still held,
// let it arrive and drop it.
void dropLampAnswer(SerialPort &port)
{
    sleepRealMs(readOnAllowanceMs(kLampAnswerLength, port.baudRate()) + kLampAnswerLatencyMs);
    discardStaleInput(port);
}

} // namespace

LightControlThread::LightControlThread(QObject *parent) : Thread(parent) { }

LightControlThread::~LightControlThread()
{
    stopFiber();
}

void LightControlThread::request(int state)
{
    m_pending = state;
    Run();
}

void LightControlThread::Event_Run()
{
    while (m_pending) {
        const int state = *std::exchange(m_pending, std::nullopt);
        setLight(state);
    }
}

void LightControlThread::setLight(int state)
{
    App &a = app();
    if (!a.haveSerialPort || !a.masterPort)
        return;

    a.windows().announce(&WindowObserver::lampBusy, true);

    const bool on = state == 1;
    qCDebug(lcConsole).noquote() << kTracePrefix
            + (on ? QStringLiteral(": on") : QStringLiteral(": off"));

    {
        // The port is used as the last opener left it: a lamp command never opens it.
        SemaphoreLock line(a.portInUse);
        SerialPort &port = *a.masterPort;
        if (wakeConsole(port, WakeUpTraces::tryStyle(kTracePrefix))) {
            sendCommandNoReply(port,
                               on ? QByteArrayLiteral("LAMPS 1") : QByteArrayLiteral("LAMPS 0"));
            dropLampAnswer(port);
        }
    }

    a.windows().announce(&WindowObserver::lampBusy, false);
}

void controlLight(int state)
{
    if (!myLightControl)
        return;
    myLightControl->request(state);
}

} // namespace weatherMod
