#pragma once

#include "thread.h"

// The start-up port test: opens the console's port, wakes the console (up to three tries, the
// first one waiting ten seconds) and records the outcome in app().haveSerialPort. A console that
// answered gets the first refresh of the open windows at once.
class quickPortTestThread : public Thread
{
    Q_OBJECT
public:
    explicit quickPortTestThread(QObject *parent = nullptr);
    ~quickPortTestThread() override;

protected:
    void Event_Run() override;
};
