#pragma once

#include "timer.h"

namespace weatherMod {

// The refresh timers of the application: each firing asks for a refresh of the open windows,
// which starts both polls and returns without waiting for them.
class myRefreshTimer : public Timer
{
    Q_OBJECT
public:
    explicit myRefreshTimer(QObject *parent = nullptr);

protected:
    void Event_Action() override;
};

} // namespace weatherMod
