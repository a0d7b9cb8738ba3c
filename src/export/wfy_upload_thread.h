#pragma once

#include "upload_thread.h"

namespace exportWeather {

// Sends the newest reading to PWSweather as one HTTP GET whose query carries the station, its
// password and the values; the run ends when the request has ended or its time is up, and the reply
// is never read.
class WFYUploadThread : public UploadThread
{
public:
    explicit WFYUploadThread(QObject *parent = nullptr);
    ~WFYUploadThread() override { stopFiber(); }

protected:
    void serviceWork(const WeatherItem &reading, const Date &utcMoment) override;
};

} // namespace exportWeather
