#pragma once

#include "thread.h"

// The start-up port test: opens the console's port, wakes the console (up to three tries, the
// first one waiting ten seconds) and records the outcome in app().haveSerialPort. A console that
// answered gets the first refresh of the open windows at once. A start-up test that found no
// console says so once on stderr, with the cause and what the user can do; the port it closes is
// left as it was found.
class quickPortTestThread : public Thread
{
    Q_OBJECT
public:
    explicit quickPortTestThread(QObject *parent = nullptr);
    ~quickPortTestThread() override;

    // The test once more on the port and rate in force, with the usual reply waits, when
    // app().portRetest says a try is due: a console missed at start (noise on the line, a port
    // another program held, the console at another rate or not yet plugged in) is taken up when
    // it answers. Only news is told: another cause of failure, another program holding the port.
    // Does nothing while a test runs.
    void runAgain();

protected:
    void Event_Run() override;

private:
    bool m_again = false;
};
