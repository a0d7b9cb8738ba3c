#include "weather_mod.h"

#include "debug_log.h"

#include "app.h"
#include "fiber_semaphore.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "light_control_thread.h"
#include "thread.h"

namespace weatherMod {

std::deque<WeatherReading> WeatherArray;
WeatherReading NewestWeather;
std::array<WeatherReading, kHistorySlots> WeatherHistoryArray;
std::int64_t HistoryCounter = 0;
std::shared_ptr<const HighLowItem> WeatherHighLows;

std::unique_ptr<GetWeatherPacketThread> myGetWeatherThread;
std::unique_ptr<GetHighLowThread> myGetHighLowThread;
std::unique_ptr<LightControlThread> myLightControl;

namespace {

Semaphore unloggedLock{1};
Semaphore historyLock{1};

// Set once a reading that never reached the log has been dropped at the cap; cleared when the
// store is below the cap again, so a later loss is reported again.
bool capLossReported = false;

} // namespace

Semaphore &arrayInUse()
{
    return unloggedLock;
}

Semaphore &historyArrayInUse()
{
    return historyLock;
}

void wait(int ticks)
{
    waitTicks(ticks);
}

void setupWeatherThreads()
{
    myLightControl = std::make_unique<LightControlThread>();
    myGetHighLowThread = std::make_unique<GetHighLowThread>();
    myGetWeatherThread = std::make_unique<GetWeatherPacketThread>();
}

void getWeather()
{
    if (app().quitting || !myGetWeatherThread)
        return;
    if (myGetWeatherThread->State() == Thread::NotRunning)
        myGetWeatherThread->Run();
}

void refreshJustWeather()
{
    getWeather();
}

std::optional<WeatherItem> copyNewestWeather()
{
    SemaphoreLock lock(unloggedLock);
    if (!NewestWeather)
        return std::nullopt;
    return NewestWeather->copy();
}

WeatherReading newestReading()
{
    SemaphoreLock lock(unloggedLock);
    return NewestWeather;
}

std::array<WeatherReading, kHistorySlots> historyReadings()
{
    SemaphoreLock lock(historyLock);
    return WeatherHistoryArray;
}

std::size_t unloggedCount()
{
    SemaphoreLock lock(unloggedLock);
    return WeatherArray.size();
}

bool parseWeatherPacket(const QByteArray &reply)
{
    qCDebug(lcConsole).noquote() << QStringLiteral("weatherMod: parseWeatherPacket");
    std::optional<PacketRejection> rejection;
    WeatherReading reading = decodeWeatherReading(reply, Date(), rejection);
    if (!reading) {
        qCDebug(lcConsole).noquote() << rejection->trace;
        return false;
    }

    // Neither store is held across a park, and never both at once.
    bool droppedUnlogged = false;
    {
        SemaphoreLock lock(unloggedLock);
        WeatherArray.push_back(reading);
        NewestWeather = reading;
        if (WeatherArray.size() > kWeatherArrayCap) {
            WeatherArray.pop_front();
            droppedUnlogged = !capLossReported;
            capLossReported = true;
        } else if (WeatherArray.size() < kWeatherArrayCap) {
            capLossReported = false;
        }
    }
    if (droppedUnlogged)
        qCDebug(lcConsole).noquote()
            << QStringLiteral("weatherMod: parseWeatherPacket: WeatherArray holds %1 "
                              "readings; dropping the oldest, which never reached the log")
                   .arg(kWeatherArrayCap);
    {
        SemaphoreLock lock(historyLock);
        // The last holder takes the caller's reference: one count less to move on each reading.
        WeatherHistoryArray[static_cast<std::size_t>(HistoryCounter % kHistorySlots)]
            = std::move(reading);
        ++HistoryCounter;
    }
    return true;
}

void resetWeatherStores()
{
    WeatherArray.clear();
    NewestWeather.reset();
    WeatherHistoryArray.fill(nullptr);
    HistoryCounter = 0;
    WeatherHighLows.reset();
    capLossReported = false;
}

} // namespace weatherMod
