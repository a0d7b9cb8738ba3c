#pragma once

#include "thread.h"

namespace weatherMod {

// The highs-and-lows poll: one run wakes the console, sends "HILOWS", decodes the reply while it
// still holds the line, and refreshes the highs-and-lows window and drawer when they are open.
class GetHighLowThread : public Thread
{
    Q_OBJECT
public:
    explicit GetHighLowThread(QObject *parent = nullptr);
    ~GetHighLowThread() override;

protected:
    void Event_Run() override;
};

// Starts one highs-and-lows poll unless one is running or the application is quitting; a request
// that finds the poll running is dropped, not queued.
void GetHighLows();
void refreshHighLows();
// The current-conditions poll first, then the highs-and-lows poll.
void refreshAllWeather();

} // namespace weatherMod
