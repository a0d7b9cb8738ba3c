#pragma once

#include "fiber_semaphore.h"
#include "packet_decoder.h"
#include "weather_item.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class HighLowItem;

// The console link's module: the reading stores, the holders of the console threads and the
// entry points that start the current-conditions poll.
namespace weatherMod {

class GetWeatherPacketThread;
class GetHighLowThread;
class LightControlThread;

// A stored reading. The same object sits in WeatherArray, the history ring and the newest slot.
using WeatherReading = std::shared_ptr<const WeatherItem>;

// The reading stores and their two locks. The decoder stores each reading under arrayInUse (the
// unlogged readings and the newest) and then under historyArrayInUse (the ring), never holding
// both; no holder parks while it holds either, so the event loop always finds them free. Readers
// go through the functions below, which take and give back the lock themselves; only the log
// export holds arrayInUse across its whole write, as the one that empties WeatherArray.
Semaphore &arrayInUse();
Semaphore &historyArrayInUse();

// Readings not yet written to the log file, newest last; guarded by arrayInUse(). Only the log
// export empties it. It keeps at most the newest kWeatherArrayCap readings.
extern std::deque<WeatherReading> WeatherArray;
constexpr std::size_t kWeatherArrayCap = 10000;

// The newest good reading, also after the log export has emptied WeatherArray; guarded by
// arrayInUse(). Windows, uploads and scripting read the newest reading here.
extern WeatherReading NewestWeather;

// The last 50 readings; guarded by historyArrayInUse() together with HistoryCounter. A reading
// goes into slot HistoryCounter mod 50; slots never written are null.
constexpr int kHistorySlots = 50;
extern std::array<WeatherReading, kHistorySlots> WeatherHistoryArray;
// Readings stored into the ring since start; wide enough never to wrap.
extern std::int64_t HistoryCounter;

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

// Takes arrayInUse(), copies NewestWeather and gives the lock back; nothing before the first
// good reading.
std::optional<WeatherItem> copyNewestWeather();
// The newest reading itself, taken under arrayInUse(); null before the first good reading. A
// stored reading never changes, so it is read after the lock is given back.
WeatherReading newestReading();
// The ring's slots, taken under historyArrayInUse(); only the pointers are copied.
std::array<WeatherReading, kHistorySlots> historyReadings();
// How many readings wait for the log, counted under arrayInUse().
std::size_t unloggedCount();

// Decodes a reply and stores the reading: first in WeatherArray and the newest slot under
// arrayInUse(), then in the ring under historyArrayInUse(), never holding both. False when a test
// failed; nothing is stored then.
bool parseWeatherPacket(const QByteArray &reply);

// Empties every store and forgets the cap report, as at program start.
void resetWeatherStores();

} // namespace weatherMod
