#pragma once

#include "app_hooks.h"

// The shell's side of the hooks: the refresh request.
class ShellHooks : public AppHooks
{
public:
    // Starts both polls, holding off the button enabler and telling the open windows while it does.
    void updateOpenWindows() override;
};
