#pragma once

#include "thread.h"

#include <optional>

namespace weatherMod {

// Switches the console's display lamps. The conversation waits on the line and on the console, so
// it runs in this fiber, never on the event loop: callers queue a state and return at once. Only
// the state asked for last waits: requests that arrive while the line is busy replace each other,
// so a burst of them cannot hold the polls back and the lamps end as last asked.
class LightControlThread : public Thread
{
    Q_OBJECT
public:
    explicit LightControlThread(QObject *parent = nullptr);
    ~LightControlThread() override;

    // Asks for one lamp state (1 on, anything else off), replacing a state still waiting, and
    // starts the fiber when it is idle.
    void request(int state);
    // The whole lamp conversation; must run in a fiber. Does nothing without a console.
    void setLight(int state);

    int pendingCount() const { return m_pending ? 1 : 0; }

protected:
    // Works off the waiting state until none is left.
    void Event_Run() override;

private:
    std::optional<int> m_pending;
};

// The lamp command of the menu, the light window and the scripting interface: queues the state on
// weatherMod::myLightControl and returns without waiting for the console.
void controlLight(int state);

} // namespace weatherMod
