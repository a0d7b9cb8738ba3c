#pragma once

#include "upload_thread.h"

namespace exportWeather {

// Posts the newest reading as a status update: the current conditions, the forecast, both, or
// the two in turn, each only when it changed. A post records its own "LastUpdated" once it has
// been sent, so the shared steps record nothing before it.
class TwitterThread : public UploadThread
{
public:
    explicit TwitterThread(QObject *parent = nullptr);
    ~TwitterThread() override { stopFiber(); }

protected:
    void serviceWork(const WeatherItem &reading, const Date &utcMoment) override;
};

} // namespace exportWeather
