#pragma once

#include "timer.h"

// Enables the refresh buttons of the open windows while a console is found, and disables them
// while none is.
class ButtonEnablerTimer : public Timer
{
    Q_OBJECT
public:
    explicit ButtonEnablerTimer(QObject *parent = nullptr);

protected:
    void Event_Action() override;
};
