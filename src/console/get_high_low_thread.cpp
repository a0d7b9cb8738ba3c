#include "get_high_low_thread.h"

#include "debug_log.h"

#include "app.h"
#include "conversation.h"
#include "fiber_semaphore.h"
#include "high_low_decoder.h"
#include "weather_mod.h"

namespace weatherMod {

namespace {

const QString kTracePrefix = QStringLiteral("weatherMod: getHiLows");

// Wakes the console, asks for the highs and lows and decodes the reply while the line is still
// held, so that a waiting exchange also waits for the new record.
void pollHighLows(SerialPort &port)
{
    if (port.Open())
        qCDebug(lcConsole).noquote() << QStringLiteral("weatherMod: serial port opened");
    else
        qCDebug(lcConsole).noquote()
            << QStringLiteral("weatherMod: serial port could not be opened");

    if (!wakeConsole(port, WakeUpTraces::tryStyle(kTracePrefix)))
        return;

    const QByteArray reply
        = sendCommand(port, QByteArrayLiteral("HILOWS"), 1 + kHiLowsPacketLength);
    if (!isAcknowledged(reply)) {
        qCDebug(lcConsole).noquote() << kTracePrefix + QStringLiteral(": missed ACK for HILOWS");
        return;
    }
    qCDebug(lcConsole).noquote() << kTracePrefix + QStringLiteral(": ACK for HILOWS");
    parseHiLows(reply);
}

} // namespace

GetHighLowThread::GetHighLowThread(QObject *parent) : Thread(parent) { }

GetHighLowThread::~GetHighLowThread()
{
    stopFiber();
}

void GetHighLowThread::Event_Run()
{
    App &a = app();
    qCDebug(lcConsole).noquote() << kTracePrefix;
    if (!a.haveSerialPort || !a.masterPort || a.quitting)
        return;

    a.windows().announce(&WindowObserver::highLowsPollBusy);

    {
        SemaphoreLock line(a.portInUse);
        pollHighLows(*a.masterPort);
    }

    // After a failed poll the windows show the previous record again and lose their busy mark.
    a.windows().announce(&WindowObserver::highLowsStored);
}

void GetHighLows()
{
    if (app().quitting || !myGetHighLowThread)
        return;
    if (myGetHighLowThread->State() == Thread::NotRunning)
        myGetHighLowThread->Run();
}

void refreshHighLows()
{
    GetHighLows();
}

void refreshAllWeather()
{
    getWeather();
    GetHighLows();
}

} // namespace weatherMod
