#pragma once

#include "thread.h"

namespace weatherMod {

// The current-conditions poll: one run wakes the console, sends "LOOP 1", decodes and stores the
// reply, writes the log file when enough readings wait, and refreshes the open monitor windows.
class GetWeatherPacketThread : public Thread
{
    Q_OBJECT
public:
    explicit GetWeatherPacketThread(QObject *parent = nullptr);
    ~GetWeatherPacketThread() override;

protected:
    void Event_Run() override;
};

} // namespace weatherMod
