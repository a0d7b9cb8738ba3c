#pragma once

#include "thread.h"

// A fiber that updates a window's display as a poll does: it may have to wait for the store's
// lock, and the window may close meanwhile.
template<class Window>
class LateDisplay : public Thread
{
public:
    ~LateDisplay() override { stopFiber(); }

protected:
    void Event_Run() override
    {
        if (Window *w = Window::existing())
            w->updateDisplay();
        done = true;
    }

public:
    bool done = false;
};
