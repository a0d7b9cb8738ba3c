#pragma once

#include "timer.h"

namespace exportWeather {

// The upload timer: each time it fires, one upload request to every enabled service.
class myWebServicesRefreshTimer : public Timer
{
public:
    explicit myWebServicesRefreshTimer(QObject *parent = nullptr);

protected:
    void Event_Action() override;
};

} // namespace exportWeather
