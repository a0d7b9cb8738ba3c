#include "get_weather_packet_thread.h"

#include "debug_log.h"

#include "app.h"
#include "conversation.h"
#include "fiber_semaphore.h"
#include "serial_port.h"
#include "weather_mod.h"

namespace weatherMod {

namespace {

// The acknowledgement and the 99-byte packet.
constexpr int kLoopReplyLength = 100;

const QString kPrefix = QStringLiteral("weatherMod: refreshWeather");

} // namespace

GetWeatherPacketThread::GetWeatherPacketThread(QObject *parent) : Thread(parent) { }

GetWeatherPacketThread::~GetWeatherPacketThread()
{
    stopFiber();
}

void GetWeatherPacketThread::Event_Run()
{
    App &a = app();
    qCDebug(lcConsole).noquote() << kPrefix;
    // A run queued just before the quit began does not start a conversation either.
    if (!a.haveSerialPort || !a.masterPort || a.quitting)
        return;
    a.windows().announce(&WindowObserver::readingPollBusy);

    QByteArray reply;
    bool acknowledged = false;
    {
        SemaphoreLock portLock(a.portInUse);
        SerialPort &port = *a.masterPort;
        const bool opened = port.Open();
        qCDebug(lcConsole).noquote()
            << (opened ? QStringLiteral("RefreshWeather: serial port opened")
                       : QStringLiteral("RefreshWeather: serial port could not be opened"));
        if (wakeConsole(port, WakeUpTraces::tryStyle(kPrefix))) {
            reply = sendCommand(port, QByteArrayLiteral("LOOP 1"), kLoopReplyLength);
            acknowledged = isAcknowledged(reply);
            qCDebug(lcConsole).noquote()
                << (acknowledged ? kPrefix + QStringLiteral(": ACK for LOOP")
                                 : kPrefix + QStringLiteral(": missed ACK for LOOP"));
        }
    }

    if (acknowledged)
        parseWeatherPacket(reply);

    // The log export hears it first and writes the log when its count is reached.
    a.windows().announce(&WindowObserver::readingStored);
}

} // namespace weatherMod
