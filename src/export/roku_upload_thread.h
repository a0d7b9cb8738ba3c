#pragma once

#include "upload_thread.h"

namespace exportWeather {

// Shows the newest reading on a SoundBridge display. The run writes no trace line and records
// nothing.
class RokuUploadThread : public UploadThread
{
public:
    explicit RokuUploadThread(QObject *parent = nullptr);

protected:
    void serviceWork(const WeatherItem &reading, const Date &utcMoment) override;
};

} // namespace exportWeather
