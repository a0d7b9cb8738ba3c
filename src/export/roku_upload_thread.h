#pragma once

#include "upload_thread.h"

namespace exportWeather {

// Shows the newest reading as a scrolling line on a SoundBridge display: font, marquee for 20
// seconds, end of the display mode. Nothing is read back from the device. The run writes no trace
// line and records nothing.
class RokuUploadThread : public UploadThread
{
public:
    explicit RokuUploadThread(QObject *parent = nullptr);
    ~RokuUploadThread() override { stopFiber(); }

protected:
    void serviceWork(const WeatherItem &reading, const Date &utcMoment) override;
};

} // namespace exportWeather
