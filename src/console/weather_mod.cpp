#include "weather_mod.h"

#include "app.h"
#include "fiber_semaphore.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "light_control_thread.h"
#include "missing_values.h"
#include "thread.h"

#include <QtGlobal>

#include <cstdint>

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

// The LOOP packet as the console sends it after the acknowledgement byte.
constexpr int kPacketLength = 99;
constexpr int kSensorTemperatureOffset = 90;

// Set once a reading that never reached the log has been dropped at the cap; cleared when the
// store is below the cap again, so a later loss is reported again.
bool capLossReported = false;

int byteAt(const QByteArray &packet, int offset)
{
    return static_cast<unsigned char>(packet[offset]);
}

// Words come low byte first.
int wordAt(const QByteArray &packet, int offset)
{
    return byteAt(packet, offset) + 256 * byteAt(packet, offset + 1);
}

int signedWordAt(const QByteArray &packet, int offset)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(wordAt(packet, offset)));
}

float scaled(int value, double divisor)
{
    return static_cast<float>(value / divisor);
}

} // namespace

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
    SemaphoreLock lock(app().arrayInUse);
    if (!NewestWeather)
        return std::nullopt;
    return NewestWeather->copy();
}

int calculateCRC(int start, const QByteArray &bytes)
{
    // Bit by bit, most significant bit first: shift the bit in, and reduce by the polynomial with
    // its x^16 term whenever the remainder reaches 17 bits.
    constexpr int kPolynomial = 0x11021;
    int crc = start;
    for (const char c : bytes) {
        const int byte = static_cast<unsigned char>(c);
        for (int bit = 7; bit >= 0; --bit) {
            crc = (crc << 1) | ((byte >> bit) & 1);
            if (crc > 0xFFFF)
                crc ^= kPolynomial;
        }
    }
    return crc;
}

QString batteryTransmitterText(int alarmByte)
{
    if (alarmByte == 0)
        return QStringLiteral("No Alerts");
    // Bit k stands for transmitter k + 1; numbers ascend, each followed by a blank but a final 8.
    QString text;
    for (int bit = 0; bit < 7; ++bit) {
        if (alarmByte & (1 << bit))
            text += QString::number(bit + 1) + QLatin1Char(' ');
    }
    if (alarmByte & 0x80)
        text += QLatin1Char('8');
    return text;
}

float batteryConsoleVolts(int word)
{
    return static_cast<float>(((word * 300) / 512.0) / 100.0);
}

Date timeOfDayFromWord(int word, const Date &day)
{
    const int hour = (word - word % 100) / 100;
    const int minute = word % 100;
    if (hour > 23 || minute > 59)
        return missingDate();
    Date date = day;
    date.setHour(hour);
    date.setMinute(minute);
    date.setSecond(0);
    return date;
}

WeatherPacketResult decodeWeatherPacket(const QByteArray &reply, const Date &entered)
{
    WeatherPacketResult result;
    QByteArray packet;
    if (reply.size() == kPacketLength)
        packet = reply;
    else if (reply.size() == kPacketLength + 1)
        packet = reply.mid(1);
    else {
        result.failure = QStringLiteral("weatherMod: parseWeatherPacket: Failed packet size test");
        return result;
    }
    if (!packet.startsWith("LOO")) {
        result.failure
            = QStringLiteral("weatherMod: parseWeatherPacket: Failed packet start string test");
        return result;
    }
    const int crc = calculateCRC(0, packet);
    if (crc != 0) {
        result.failure = QStringLiteral("weatherMod: Failed CRC: ") + QString::number(crc);
        return result;
    }

    WeatherItem item;
    item.TimeStamp = entered;
    item.StationType = QStringLiteral("DVP");
    item.BarometricTrend = byteAt(packet, 3);
    item.PacketType = byteAt(packet, 4);
    item.BarometricPressure = scaled(wordAt(packet, 7), 1000.0);
    item.Temp_Inside = scaled(signedWordAt(packet, 9), 10.0);
    item.Humidity_Inside = byteAt(packet, 11);
    item.Temp_Outside = scaled(signedWordAt(packet, 12), 10.0);
    item.Wind_Speed = byteAt(packet, 14);
    item.Wind_Speed_Avg = byteAt(packet, 15);
    item.Wind_Direction = wordAt(packet, 16);
    int *const extraTemps[]
        = {&item.Temp_Extra_1, &item.Temp_Extra_2, &item.Temp_Extra_3, &item.Temp_Extra_4,
           &item.Temp_Extra_5, &item.Temp_Extra_6, &item.Temp_Extra_7, &item.Temp_Soil_1,
           &item.Temp_Soil_2,  &item.Temp_Soil_3,  &item.Temp_Soil_4,  &item.Temp_Leaf_1,
           &item.Temp_Leaf_2,  &item.Temp_Leaf_3,  &item.Temp_Leaf_4};
    int offset = 18;
    for (int *target : extraTemps)
        *target = byteAt(packet, offset++) - kSensorTemperatureOffset;
    item.Humidity_Outside = byteAt(packet, 33);
    int *const extraHumidities[]
        = {&item.Humidity_Extra_1, &item.Humidity_Extra_2, &item.Humidity_Extra_3,
           &item.Humidity_Extra_4, &item.Humidity_Extra_5, &item.Humidity_Extra_6,
           &item.Humidity_Extra_7};
    offset = 34;
    for (int *target : extraHumidities)
        *target = byteAt(packet, offset++);
    item.Rain_Rate = wordAt(packet, 41);
    item.UV_Index = byteAt(packet, 43);
    item.Solar_Radiation = wordAt(packet, 44);
    item.Rain_Storm = wordAt(packet, 46);
    // The packet's storm start date is not decoded.
    item.Rain_Storm_StartDate = missingDate();
    item.Rain_Day = wordAt(packet, 50);
    item.Rain_Month = wordAt(packet, 52);
    item.Rain_Year = wordAt(packet, 54);
    item.ET_Day = wordAt(packet, 56);
    item.ET_Month = wordAt(packet, 58);
    item.ET_Year = wordAt(packet, 60);
    int *const moistures[] = {&item.Moisture_Soil_1, &item.Moisture_Soil_2, &item.Moisture_Soil_3,
                              &item.Moisture_Soil_4, &item.Moisture_Leaf_1, &item.Moisture_Leaf_2,
                              &item.Moisture_Leaf_3, &item.Moisture_Leaf_4};
    offset = 62;
    for (int *target : moistures)
        *target = byteAt(packet, offset++);
    item.Battery_Transmitter = batteryTransmitterText(byteAt(packet, 86));
    item.Battery_Console = batteryConsoleVolts(wordAt(packet, 87));
    item.Forecast_Icons = byteAt(packet, 89);
    item.Forecast_Rule = byteAt(packet, 90);
    item.Sunrise = timeOfDayFromWord(wordAt(packet, 91), entered);
    item.Sunset = timeOfDayFromWord(wordAt(packet, 93), entered);
    item.Dewpoint = calculateDewPoint(item.Temp_Outside, item.Humidity_Outside);
    result.item = std::move(item);
    return result;
}

bool parseWeatherPacket(const QByteArray &reply)
{
    app().dbgOut(QStringLiteral("weatherMod: parseWeatherPacket"));
    WeatherPacketResult result = decodeWeatherPacket(reply, Date());
    if (!result.item) {
        app().dbgOut(result.failure);
        return false;
    }
    const WeatherReading reading = std::make_shared<const WeatherItem>(std::move(*result.item));

    // Neither store is held across a park, and never both at once.
    bool droppedUnlogged = false;
    {
        SemaphoreLock lock(app().arrayInUse);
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
        app().dbgOut(QStringLiteral("weatherMod: parseWeatherPacket: WeatherArray holds %1 "
                                    "readings; dropping the oldest, which never reached the log")
                         .arg(kWeatherArrayCap));
    {
        SemaphoreLock lock(app().historyArrayInUse);
        WeatherHistoryArray[static_cast<std::size_t>(HistoryCounter % kHistorySlots)] = reading;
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
