#pragma once

// The call that goes up the layers and is not news for the windows or the log export (those go
// through the window registry): the refresh request to the shell. The shell overrides it; the
// default does nothing, so each library runs alone with a recording subclass in its tests.
class AppHooks
{
public:
    virtual ~AppHooks() = default;

    // Shell
    virtual void updateOpenWindows() { }
};
