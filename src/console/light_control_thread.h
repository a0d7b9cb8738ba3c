#pragma once

#include "thread.h"

#include <deque>

namespace weatherMod {

// Switches the console's display lamps. The conversation waits on the line and on the console, so
// it runs in this fiber, never on the event loop: callers queue a state and return at once. The
// queue keeps requests that arrive while the line is busy, in the order they came.
class LightControlThread : public Thread
{
    Q_OBJECT
public:
    explicit LightControlThread(QObject *parent = nullptr);
    ~LightControlThread() override;

    // Queues one lamp command (1 on, anything else off) and starts the fiber when it is idle.
    void request(int state);
    // The whole lamp conversation; must run in a fiber. Does nothing without a console.
    void setLight(int state);

    int pendingCount() const { return static_cast<int>(m_pending.size()); }

protected:
    // Works off the queued requests one after the other.
    void Event_Run() override;

private:
    std::deque<int> m_pending;
};

// The lamp command of the menu, the light window and the scripting interface: queues the state on
// weatherMod::myLightControl and returns without waiting for the console.
void controlLight(int state);

} // namespace weatherMod
