#pragma once

#include "thread.h"

#include <QString>

#include <cstddef>
#include <optional>

class Date;
class WeatherItem;

namespace exportWeather {

// One upload run of a web service: the steps every service shares around its own work. A run
// marks the open main monitor busy, pauses 0 to 15 whole seconds so that the services do not all
// hit the network at once, works on a private copy of the newest reading and clears the busy mark
// only on the window it marked. Subclasses provide the service's own work in serviceWork.
class UploadThread : public Thread
{
public:
    // What sets the services apart in the shared steps.
    struct Service
    {
        // Trace line at the start of a run; empty writes none.
        QString runTrace;
        // The service's row in the service table: the account the run reads.
        std::optional<std::size_t> row;
        // recordLastUpdated keeps the moment of the reading sent as the account's "LastUpdated",
        // in the settings in force and below the service's node in the preferences tree; without
        // it (a service that records its own, or none) it records nothing.
        bool recordsLastUpdated = false;
        // The reading's moment is handed over in UTC; otherwise the UTC Date passed is the
        // reading's time stamp unchanged.
        bool hasUtcMoment = false;
    };

    explicit UploadThread(Service service, QObject *parent = nullptr);
    ~UploadThread() override;

    const Service &service() const { return m_service; }

    // "LastUpdated" text of a reading: short time, one blank, short date of its local time stamp.
    static QString lastUpdatedText(const Date &timeStamp);

protected:
    void Event_Run() final;

    // The service's own work on the private copy of the newest reading. Runs in the fiber and may
    // wait; it is called only when a reading exists. `utcMoment` holds the reading's moment with
    // a GMT offset of 0 when the service has a UTC moment.
    virtual void serviceWork(const WeatherItem &reading, const Date &utcMoment) = 0;

    // Records the reading's moment as the service's "LastUpdated", in the settings in force and
    // the preferences tree. A service calls it right before its request or connection, after
    // every check that can stop the run, so a configuration that can never send keeps the time
    // of its last real attempt.
    void recordLastUpdated(const WeatherItem &reading);

    // Whole seconds of the pause before the reading is copied: 0 to 15, drawn anew for each run.
    virtual int drawPauseSeconds();

private:
    Service m_service;
};

} // namespace exportWeather
