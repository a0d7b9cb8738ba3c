#pragma once

#include "thread.h"

#include <QString>

#include <deque>

// Moves the console's port object to another device and rate. The switch waits its turn on the
// line like every other exchange, so it runs in this fiber; requests that come while one runs are
// worked off in order.
class PortSwitchThread : public Thread
{
    Q_OBJECT
public:
    explicit PortSwitchThread(QObject *parent = nullptr);
    ~PortSwitchThread() override;

    void request(const QString &portName, int baudSetting);

protected:
    void Event_Run() override;

private:
    struct Request
    {
        QString portName;
        int baudSetting;
    };
    std::deque<Request> m_pending;
};
