#include "quick_port_test_thread.h"

#include "debug_log.h"

#include "app.h"
#include "conversation.h"
#include "fiber_semaphore.h"
#include "serial_port.h"

#include <utility>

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

void quickPortTestThread::runAgain()
{
    if (State() != NotRunning)
        return;
    if (!app().portRetest.takeTurn(Ticks()))
        return;
    m_again = true;
    Run();
}

void quickPortTestThread::Event_Run()
{
    App &a = app();
    qCDebug(lcConsole).noquote() << QStringLiteral("Quick Port test: Thread Starting");
    // Only the test at start-up tells the user; the ones that follow at each refresh are quiet.
    const bool again = std::exchange(m_again, false);
    if (!again)
        a.portRetest.restart(Ticks());
    bool awake = false;
    QString failure;
    if (a.masterPort) {
        SerialPort &port = *a.masterPort;
        // The start-up test says why in its own words; a retest lets the port tell what is news
        // (another cause, or another program holding the port), once.
        if (port.Open(again ? SerialPort::OpenReport::ByPort : SerialPort::OpenReport::ByCaller)) {
            qCDebug(lcConsole).noquote() << QStringLiteral("Quick Port test: serial port opened");
            SemaphoreLock portLock(a.portInUse);
            // Only a console just switched on needs long for its first answer.
            const int firstWait = again ? weatherMod::kReplyWaitTicks : kFirstTryWaitTicks;
            awake = weatherMod::wakeConsole(
                port, quickTestTraces(),
                {firstWait, weatherMod::kReplyWaitTicks, weatherMod::kReplyWaitTicks});
            // A device that is no console (a GPS or a modem on the wrong port) may talk on its
            // own: closed, it costs nothing until a later test finds a console there.
            if (!awake) {
                failure = QStringLiteral("no answer on %1 at %2 bit/s (check the cable, that the "
                                         "console is on, and its rate)")
                              .arg(port.portName())
                              .arg(port.baudRate());
                port.Close();
            }
        } else {
            // Tries on a port that is not open cannot be answered: say why and end at once.
            qCDebug(lcConsole).noquote()
                << QStringLiteral("Quick Port test: serial port could not be opened");
            qCDebug(lcConsole).noquote() << QStringLiteral("Quick Port test: ") + port.lastError();
            failure = port.lastError();
        }
    }
    if (!failure.isEmpty() && !again)
        qCWarning(lcConsole).noquote()
            << QStringLiteral("No console found at start-up: %1. The port is tried again at "
                              "every refresh for five minutes, then every five minutes; to use "
                              "another port or rate, choose them in Edit > Preferences (Device "
                              "tab), press Test, then OK.")
                   .arg(failure);
    a.haveSerialPort = awake;
    if (a.haveSerialPort && !a.quitting) {
        qCDebug(lcConsole).noquote()
            << QStringLiteral("Quick Port test: Initial Refresh All Windows");
        a.updateOpenWindows();
    }
    qCDebug(lcConsole).noquote() << QStringLiteral("Quick Port test: Thread Ending");
}
