#pragma once

#include "upload_thread.h"

namespace exportWeather {

// Sends the newest reading to CWOP as one APRS weather report over APRS-IS: a login line, then the
// packet four seconds later, then the connection is closed. Nothing the server sends is read.
class CWOPUploadThread : public UploadThread
{
public:
    explicit CWOPUploadThread(QObject *parent = nullptr);
    ~CWOPUploadThread() override { stopFiber(); }

protected:
    void serviceWork(const WeatherItem &reading, const Date &utcMoment) override;
};

} // namespace exportWeather
