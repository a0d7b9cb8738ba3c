#include "quick_port_test_thread.h"

#include "debug_log.h"

#include "app.h"
#include "conversation.h"
#include "fiber_semaphore.h"
#include "serial_port.h"

namespace {

// A console that has just been switched on may take long to answer its first wake-up.
constexpr int kFirstTryWaitTicks = 600;

weatherMod::WakeUpTraces quickTestTraces()
{
    weatherMod::WakeUpTraces traces;
    for (int i = 0; i < weatherMod::kWakeUpTries; ++i) {
        const QString ping = QStringLiteral("Quick Port test: Ping ") + QString::number(i + 1);
        traces.success[i] = ping + QStringLiteral(" acknowledged");
        traces.missed[i] = ping
            + (i + 1 < weatherMod::kWakeUpTries ? QStringLiteral(" missed, retrying")
                                                : QStringLiteral(" missed, aborting"));
    }
    return traces;
}

} // namespace

quickPortTestThread::quickPortTestThread(QObject *parent) : Thread(parent) { }

quickPortTestThread::~quickPortTestThread()
{
    stopFiber();
}

void quickPortTestThread::Event_Run()
{
    App &a = app();
    qCDebug(lcConsole).noquote() << QStringLiteral("Quick Port test: Thread Starting");
    bool awake = false;
    if (a.masterPort) {
        SerialPort &port = *a.masterPort;
        if (port.Open()) {
            qCDebug(lcConsole).noquote() << QStringLiteral("Quick Port test: serial port opened");
            SemaphoreLock portLock(a.portInUse);
            awake = weatherMod::wakeConsole(
                port, quickTestTraces(),
                {kFirstTryWaitTicks, weatherMod::kReplyWaitTicks, weatherMod::kReplyWaitTicks});
            // A device that is no console (a GPS or a modem on the wrong port) may talk on its
            // own: closed, it costs nothing until the user picks a port that passes the test.
            if (!awake)
                port.Close();
        } else {
            // Tries on a port that is not open cannot be answered: say why and end at once.
            qCDebug(lcConsole).noquote()
                << QStringLiteral("Quick Port test: serial port could not be opened");
            qCDebug(lcConsole).noquote() << QStringLiteral("Quick Port test: ") + port.lastError();
        }
    }
    a.haveSerialPort = awake;
    if (a.haveSerialPort && !a.quitting) {
        qCDebug(lcConsole).noquote()
            << QStringLiteral("Quick Port test: Initial Refresh All Windows");
        a.updateOpenWindows();
    }
    qCDebug(lcConsole).noquote() << QStringLiteral("Quick Port test: Thread Ending");
}
