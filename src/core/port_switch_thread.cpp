#include "port_switch_thread.h"

#include "debug_log.h"

#include "app.h"
#include "baud_setting.h"
#include "fiber_semaphore.h"
#include "serial_port.h"

PortSwitchThread::PortSwitchThread(QObject *parent) : Thread(parent) { }

PortSwitchThread::~PortSwitchThread()
{
    stopFiber();
}

void PortSwitchThread::request(const QString &portName, int baudSetting)
{
    m_pending.push_back({portName, baudSetting});
    Run();
}

void PortSwitchThread::Event_Run()
{
    App &a = app();
    while (!m_pending.empty()) {
        const Request next = m_pending.front();
        m_pending.pop_front();
        qCDebug(lcApp).noquote() << QStringLiteral("App: receiveNewPort");
        if (!a.masterPort)
            continue;
        a.haveSerialPort = false;
        a.portRetest.restart(Ticks());
        {
            SemaphoreLock line(a.portInUse);
            SerialPort &port = *a.masterPort;
            port.Reset();
            port.setPortName(next.portName);
            port.setBaudRate(baudRateForSetting(next.baudSetting));
            if (port.Open())
                qCDebug(lcApp).noquote() << QStringLiteral("receiveNewPort: serial port opened");
            else
                qCDebug(lcApp).noquote()
                    << QStringLiteral("receiveNewPort: serial port could not be opened: ")
                        + port.lastError();
        }
        // The settings window hands over only a port on which its own test just found the
        // console, so the port counts as found even when this open failed; the next poll retries.
        a.haveSerialPort = true;
    }
}
