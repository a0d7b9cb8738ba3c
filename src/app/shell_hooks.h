#pragma once

#include "app_hooks.h"

class quickPortTestThread;

// The shell's side of the hooks: the refresh request.
class ShellHooks : public AppHooks
{
public:
    // Starts both polls, holding off the button enabler and telling the open windows while it does.
    // Until a console has answered, a refresh runs the start-up port test again instead, when its
    // pace (app().portRetest) says a try is due.
    void updateOpenWindows() override;

    void setPortTest(quickPortTestThread *test) { m_portTest = test; }

private:
    quickPortTestThread *m_portTest = nullptr;
};
