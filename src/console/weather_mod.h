#pragma once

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

// CRC-16/XMODEM remainder (polynomial x^16 + x^12 + x^5 + 1, i.e. 0x1021, no reflection, no final
// XOR) of `bytes` continued from `start`, without the 16 zero bits appended. Over a packet that
// ends in its own CRC, high byte first, the remainder from a start of 0 is 0.
int calculateCRC(int start, const QByteArray &bytes);

// A decoded reply: the reading, or the trace line of the first test that failed.
struct WeatherPacketResult
{
    std::optional<WeatherItem> item;
    QString failure;
};

// Tests a reply to "LOOP 1" (length 99, or 100 with the acknowledgement first; "LOO"; CRC) and
// builds the reading. `entered` is the moment of decoding: the time stamp and the day of sunrise
// and sunset.
WeatherPacketResult decodeWeatherPacket(const QByteArray &reply, const Date &entered);

// The transmitter-battery text of the packet's alarm byte and the console-battery volts of its
// voltage word.
QString batteryTransmitterText(int alarmByte);
float batteryConsoleVolts(int word);
// The packet's hhmm word on the day of `day`, second 0; the no-date marker when it is no time of
// day.
Date timeOfDayFromWord(int word, const Date &day);

// Decodes a reply and stores the reading: first in WeatherArray and the newest slot under
// app().arrayInUse, then in the ring under app().historyArrayInUse, never holding both. False when
// a test failed; nothing is stored then.
bool parseWeatherPacket(const QByteArray &reply);

// Empties every store and forgets the cap report, as at program start.
void resetWeatherStores();

} // namespace weatherMod
