#pragma once

#include "fiber_semaphore.h"
#include "packet_decoder.h"
#include "weather_item.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class HighLowItem;

// The console link's module: the reading stores, the holders of the console threads and the
// entry points that start the current-conditions poll.
namespace weatherMod {

class GetWeatherPacketThread;
class GetHighLowThread;
class LightControlThread;

// A stored reading. The same object sits in the history ring and the newest slot.
using WeatherReading = std::shared_ptr<const WeatherItem>;

// The reading stores and their two locks. The stores are this module's own, reached only through
// the calls below: WeatherArray (the readings not yet written to the log file) and NewestWeather
// under arrayInUse(), the ring WeatherHistoryArray and its HistoryCounter under
// historyArrayInUse(). The decoder stores each reading under arrayInUse() and
// then under historyArrayInUse(), never holding both; no holder parks while it holds either, so
// the event loop always finds them free. Every call below takes and gives back the lock it needs.
Semaphore &arrayInUse();
Semaphore &historyArrayInUse();

// WeatherArray keeps at most the newest kWeatherArrayCap readings.
constexpr std::size_t kWeatherArrayCap = 10000;
// The ring holds the last 50 readings: a reading goes into slot historyCount() mod 50.
constexpr int kHistorySlots = 50;

// The newest highs-and-lows record; replaced whole, read without a lock; null until the first
// good packet.
extern std::shared_ptr<const HighLowItem> WeatherHighLows;

// The console threads, made once at start-up by setupWeatherThreads.
extern std::unique_ptr<GetWeatherPacketThread> myGetWeatherThread;
extern std::unique_ptr<GetHighLowThread> myGetHighLowThread;
extern std::unique_ptr<LightControlThread> myLightControl;

// Waits n ticks of 1/60 s while the other threads and the event loop run; n <= 0 returns at once.
// Must run in a fiber.
void wait(int ticks);

// Creates the lamp, highs-and-lows and current-conditions threads, none started.
void setupWeatherThreads();
// Starts one current-conditions poll unless one is running or the application is quitting. A
// request that finds the poll running is dropped, not queued.
void getWeather();
void refreshJustWeather();

// Takes arrayInUse(), copies the newest reading and gives the lock back; nothing before the first
// good reading. The newest reading stays after the log has emptied the unlogged store.
std::optional<WeatherItem> copyNewestWeather();
// The newest reading itself, taken under arrayInUse(); null before the first good reading. A
// stored reading never changes, so it is read after the lock is given back.
WeatherReading newestReading();
// The ring's slots, taken under historyArrayInUse(); only the pointers are copied. Slots never
// written are null.
std::array<WeatherReading, kHistorySlots> historyReadings();
// Readings stored into the ring since start, counted under historyArrayInUse().
std::int64_t historyCount();
// How many readings wait for the log, counted under arrayInUse().
std::size_t unloggedCount();

// The readings that wait for the log, oldest first, as writeUnlogged hands them over. The store
// keeps each as its packet and the moments decoded with it, and decodes it again when visited.
class UnloggedStore;
class UnloggedReadings
{
public:
    explicit UnloggedReadings(const UnloggedStore &store) : m_store(store) { }
    std::size_t size() const;
    // Calls `visit` with each reading, oldest first, until it returns false; false then.
    bool forEach(const std::function<bool(const WeatherItem &)> &visit) const;

private:
    const UnloggedStore &m_store;
};

enum class UnloggedWrite {
    // The lock was in use and `write` was not called.
    Busy,
    // `write` returned false: the readings stay for the next try.
    Kept,
    // `write` returned true and the store was emptied.
    Emptied,
};

// The log's way to the unlogged readings: takes arrayInUse(), hands the readings to `write`, and
// empties the store when `write` returns true, all under the lock, so a reading is either in the
// written batch or stays for the next. `write` must not park. In a fiber the call waits for the
// lock; elsewhere, where no holder ever parks with it, a lock in use gives Busy.
UnloggedWrite writeUnlogged(const std::function<bool(const UnloggedReadings &)> &write);

// Decodes a reply and stores the reading: first in the unlogged store and the newest slot under
// arrayInUse(), then in the ring under historyArrayInUse(), never holding both. False when a test
// failed; nothing is stored then.
bool parseWeatherPacket(const QByteArray &reply);

// Stores a reading made elsewhere as parseWeatherPacket stores a decoded one (unlogged, newest,
// ring) and gives back the stored object: the seam through which tests and tools set readings the
// console could not send.
WeatherReading storeReading(const WeatherItem &reading);

// Empties every store and forgets the cap report, as at program start.
void resetWeatherStores();

} // namespace weatherMod
