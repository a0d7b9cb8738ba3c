#include "high_low_decoder.h"

#include "app.h"
#include "weather_mod.h"

#include <cstdint>

namespace weatherMod {

namespace {

// Field readers over the 438-byte packet; words come low byte first.
class PacketReader
{
public:
    explicit PacketReader(const QByteArray &packet)
        : m_bytes(reinterpret_cast<const std::uint8_t *>(packet.constData()))
    { }

    int byteAt(int offset) const { return m_bytes[offset]; }
    int unsignedWord(int offset) const { return m_bytes[offset] | (m_bytes[offset + 1] << 8); }
    int signedWord(int offset) const { return static_cast<std::int16_t>(unsignedWord(offset)); }

    // Thousandths of an inch of mercury.
    float baro(int offset) const { return static_cast<float>(unsignedWord(offset) / 1000.0); }
    // Tenths of a degree Fahrenheit.
    float temp(int offset) const { return static_cast<float>(signedWord(offset) / 10.0); }

private:
    const std::uint8_t *m_bytes;
};

} // namespace

std::optional<Date> timeFromWord(int word, const Date &day)
{
    if (word == kMissingTimeWord)
        return std::nullopt;
    const int hour = word / 100;
    const int minute = word % 100;
    if (hour > 23 || minute > 59)
        return std::nullopt;
    Date time = day;
    time.setHour(hour);
    time.setMinute(minute);
    time.setSecond(0);
    return time;
}

HiLowsDecodeResult decodeHiLows(const QByteArray &reply, const Date &now)
{
    HiLowsDecodeResult result;
    QByteArray packet;
    if (reply.size() == kHiLowsPacketLength) {
        packet = reply;
    } else if (reply.size() == kHiLowsPacketLength + 1) {
        packet = reply.mid(1);
    } else {
        result.failure = QStringLiteral("weatherMod: parseHiLows: Failed packet size test");
        return result;
    }

    const int crc = calculateCRC(0, packet);
    if (crc != 0) {
        result.failure = QStringLiteral("weatherMod: Failed CRC: ") + QString::number(crc);
        return result;
    }

    const PacketReader p(packet);
    auto item = std::make_shared<HighLowItem>();
    item->TimeStamp = now;

    item->Baro_Day_Low = p.baro(0);
    item->Baro_Day_High = p.baro(2);
    item->Baro_Month_Low = p.baro(4);
    item->Baro_Month_High = p.baro(6);
    item->Baro_Year_Low = p.baro(8);
    item->Baro_Year_High = p.baro(10);
    item->Baro_Day_Low_Time = timeFromWord(p.unsignedWord(12), now);
    item->Baro_Day_High_Time = timeFromWord(p.unsignedWord(14), now);

    item->Wind_Speed_Day_High = p.byteAt(16);
    item->Wind_Speed_Day_High_Time = timeFromWord(p.unsignedWord(17), now);
    item->Wind_Speed_Month_High = p.byteAt(19);
    item->Wind_Speed_Year_High = p.byteAt(20);

    item->Temp_Inside_Day_High = p.temp(21);
    item->Temp_Inside_Day_Low = p.temp(23);
    item->Temp_Inside_Day_High_Time = timeFromWord(p.unsignedWord(25), now);
    item->Temp_Inside_Day_Low_Time = timeFromWord(p.unsignedWord(27), now);
    item->Temp_Inside_Month_Low = p.temp(29);
    item->Temp_Inside_Month_High = p.temp(31);
    item->Temp_Inside_Year_Low = p.temp(33);
    item->Temp_Inside_Year_High = p.temp(35);

    item->Humidity_Inside_Day_High = p.byteAt(37);
    item->Humidity_Inside_Day_Low = p.byteAt(38);
    item->Humidity_Inside_Day_High_Time = timeFromWord(p.unsignedWord(39), now);
    item->Humidity_Inside_Day_Low_Time = timeFromWord(p.unsignedWord(41), now);
    item->Humidity_Inside_Month_High = p.byteAt(43);
    item->Humidity_Inside_Month_Low = p.byteAt(44);
    item->Humidity_Inside_Year_High = p.byteAt(45);
    item->Humidity_Inside_Year_Low = p.byteAt(46);

    item->Temp_Outside_Day_Low = p.temp(47);
    item->Temp_Outside_Day_High = p.temp(49);
    item->Temp_Outside_Day_Low_Time = timeFromWord(p.unsignedWord(51), now);
    item->Temp_Outside_Day_High_Time = timeFromWord(p.unsignedWord(53), now);
    item->Temp_Outside_Month_High = p.temp(55);
    item->Temp_Outside_Month_Low = p.temp(57);
    item->Temp_Outside_Year_High = p.temp(59);
    item->Temp_Outside_Year_Low = p.temp(61);

    item->Rain_Rate_Day_High = p.unsignedWord(116);
    item->Rain_Rate_Day_High_Time = timeFromWord(p.unsignedWord(118), now);
    item->Rain_Rate_Hour_High = p.unsignedWord(120);
    item->Rain_Rate_Month_High = p.unsignedWord(122);
    item->Rain_Rate_Year_High = p.unsignedWord(124);

    item->Humidity_Outside_Day_Low = p.byteAt(276);
    item->Humidity_Outside_Day_High = p.byteAt(284);
    item->Humidity_Outside_Day_Low_Time = timeFromWord(p.unsignedWord(292), now);
    item->Humidity_Outside_Day_High_Time = timeFromWord(p.unsignedWord(308), now);
    item->Humidity_Outside_Month_High = p.byteAt(324);
    item->Humidity_Outside_Month_Low = p.byteAt(332);
    item->Humidity_Outside_Year_High = p.byteAt(340);
    item->Humidity_Outside_Year_Low = p.byteAt(348);

    result.item = std::move(item);
    return result;
}

bool parseHiLows(const QByteArray &reply)
{
    app().dbgOut(QStringLiteral("weatherMod: parseHiLows"));
    HiLowsDecodeResult result = decodeHiLows(reply, Date());
    if (!result.item) {
        app().dbgOut(result.failure);
        return false;
    }
    WeatherHighLows = std::move(result.item);
    return true;
}

} // namespace weatherMod
