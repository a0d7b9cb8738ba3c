#pragma once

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

// Readings not yet written to the log file, newest last; guarded by app().arrayInUse. Only the log
// export empties it. It keeps at most the newest kWeatherArrayCap readings.
extern std::deque<WeatherReading> WeatherArray;
constexpr std::size_t kWeatherArrayCap = 10000;

// The newest good reading, also after the log export has emptied WeatherArray; guarded by
// app().arrayInUse. Windows, uploads and scripting read the newest reading here.
extern WeatherReading NewestWeather;

// The last 50 readings; guarded by app().historyArrayInUse together with HistoryCounter. A reading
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

// Takes app().arrayInUse, copies NewestWeather and gives the lock back; nothing before the first
// good reading.
std::optional<WeatherItem> copyNewestWeather();

// Decodes a reply and stores the reading: first in WeatherArray and the newest slot under
// app().arrayInUse, then in the ring under app().historyArrayInUse, never holding both. False when
// a test failed; nothing is stored then.
bool parseWeatherPacket(const QByteArray &reply);

// Empties every store and forgets the cap report, as at program start.
void resetWeatherStores();

} // namespace weatherMod
