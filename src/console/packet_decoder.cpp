#include "packet_decoder.h"

#include "missing_values.h"

#include <array>
#include <cstddef>
#include <utility>

namespace weatherMod {

namespace {

constexpr int kSensorTemperatureOffset = 90;

// The CRC's polynomial with its x^16 term.
constexpr int kPolynomial = 0x11021;

using CrcTable = std::array<std::uint16_t, 256>;

// The remainder of a 16-bit remainder followed by 8 zero bits, given the table of byte values
// followed by 16 zero bits.
constexpr std::uint16_t shiftedByte(const CrcTable &byteTable, unsigned crc)
{
    return static_cast<std::uint16_t>(((crc << 8) & 0xFF00u) ^ byteTable[crc >> 8]);
}

// Bytes taken in per step of the table loop. The step's cost is one chain of table look-ups,
// whatever its width, so a wide step keeps a LOOP packet's CRC from dominating its decoding.
constexpr std::size_t kCrcStep = 16;

// Table k holds the remainder of each byte value followed by 16 + 8k zero bits. A step moves the
// remainder up 8 * kCrcStep bits and reduces each of its two bytes and the step's bytes but the
// last two by their table; the last two are below 16 bits already. The result is the same as the
// bit-by-bit loop's.
constexpr std::array<CrcTable, kCrcStep> crcTables()
{
    std::array<CrcTable, kCrcStep> tables{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned crc = value << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc > 0xFFFF)
                crc ^= kPolynomial;
        }
        tables[0][value] = static_cast<std::uint16_t>(crc);
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (unsigned value = 0; value < 256; ++value)
            tables[k][value] = shiftedByte(tables[0], tables[k - 1][value]);
    }
    return tables;
}

constexpr std::array<CrcTable, kCrcStep> kCrcTables = crcTables();

// One step of the table loop. The look-ups of the step's bytes are spelled out, so that they
// combine as a tree beside the remainder's two look-ups rather than as one chain behind them.
template<std::size_t... I>
unsigned crcStep(unsigned crc, const unsigned char *byte, std::index_sequence<I...>)
{
    const unsigned bytes = (0u ^ ... ^ unsigned(kCrcTables[kCrcStep - 3 - I][byte[I]]));
    return kCrcTables[kCrcStep - 1][crc >> 8] ^ kCrcTables[kCrcStep - 2][crc & 0xFFu]
        ^ (unsigned(byte[kCrcStep - 2]) << 8) ^ byte[kCrcStep - 1] ^ bytes;
}

// Bit by bit, most significant bit first, for a start value outside 16 bits, which the table
// cannot take.
int bitwiseCRC(int start, QByteArrayView bytes)
{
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

PacketRejection rejected(RejectReason reason, const PacketFormat &format, int crc = 0)
{
    switch (reason) {
    case RejectReason::Size:
        return {reason,
                QLatin1String("weatherMod: ") + format.routine
                    + QLatin1String(": Failed packet size test")};
    case RejectReason::StartText:
        return {reason,
                QLatin1String("weatherMod: ") + format.routine
                    + QLatin1String(": Failed packet start string test")};
    case RejectReason::Crc:
        break;
    }
    return {reason, QLatin1String("weatherMod: Failed CRC: ") + QString::number(crc)};
}

} // namespace

int calculateCRC(int start, QByteArrayView bytes)
{
    if (start < 0 || start > 0xFFFF)
        return bitwiseCRC(start, bytes);
    const auto *byte = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = byte + bytes.size();
    unsigned crc = static_cast<unsigned>(start);
    for (; end - byte >= static_cast<std::ptrdiff_t>(kCrcStep); byte += kCrcStep)
        crc = crcStep(crc, byte, std::make_index_sequence<kCrcStep - 2>());
    for (; byte != end; ++byte)
        crc = shiftedByte(kCrcTables[0], crc) ^ *byte;
    return static_cast<int>(crc);
}

FramedPacket framePacket(QByteArrayView reply, const PacketFormat &format)
{
    FramedPacket framed;
    if (reply.size() == format.length)
        framed.packet = reply;
    else if (reply.size() == format.length + 1)
        framed.packet = reply.sliced(1);
    else {
        framed.rejection = rejected(RejectReason::Size, format);
        return framed;
    }
    if (!framed.packet.startsWith(format.start)) {
        framed.rejection = rejected(RejectReason::StartText, format);
        return framed;
    }
    const int crc = calculateCRC(0, framed.packet);
    if (crc != 0)
        framed.rejection = rejected(RejectReason::Crc, format, crc);
    return framed;
}

std::optional<Date> timeFromWord(int word, const Date &day)
{
    return timeFromWord(word, Date::TimesOfDay(day));
}

namespace {

// The hour and minute of a time word; false for a word that is no time of day.
bool splitTimeWord(int word, int &hour, int &minute)
{
    hour = word / 100;
    minute = word % 100;
    return hour <= 23 && minute <= 59;
}

} // namespace

std::optional<Date> timeFromWord(int word, const Date::TimesOfDay &day)
{
    int hour = 0;
    int minute = 0;
    if (!splitTimeWord(word, hour, minute))
        return std::nullopt;
    return day.at(hour, minute, 0);
}

namespace {

QString alertsText(int alarmByte)
{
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

} // namespace

// The common case is kept apart and small, so that a decoded reading takes its text in place.
QString batteryTransmitterText(int alarmByte)
{
    if (alarmByte == 0)
        return QStringLiteral("No Alerts");
    return alertsText(alarmByte);
}

float batteryConsoleVolts(int word)
{
    return static_cast<float>(((word * 300) / 512.0) / 100.0);
}

namespace {

// timeFromWord with the missing date for no time of day, each written where it belongs: merging
// the two through an optional, or through one returned Date, went by the stack and stalled the
// decoding of every reading.
void setTimeOrMissing(Date &target, int word, const Date::TimesOfDay &day)
{
    int hour = 0;
    int minute = 0;
    if (splitTimeWord(word, hour, minute))
        target = day.at(hour, minute, 0);
    else
        target = missingDate();
}

// Every field the packet's bytes give alone, without the clock, the zone or the dew point's sums.
void fillPacketFields(WeatherItem &item, const PacketReader &p)
{
    item.StationType = QStringLiteral("DVP");
    item.BarometricTrend = p.byteAt(3);
    item.PacketType = p.byteAt(4);
    item.BarometricPressure = p.scaledWord(7, 1000.0);
    item.Temp_Inside = p.scaledSignedWord(9, 10.0);
    item.Humidity_Inside = p.byteAt(11);
    item.Temp_Outside = p.scaledSignedWord(12, 10.0);
    item.Wind_Speed = p.byteAt(14);
    item.Wind_Speed_Avg = p.byteAt(15);
    item.Wind_Direction = p.word(16);
    int *const extraTemps[]
        = {&item.Temp_Extra_1, &item.Temp_Extra_2, &item.Temp_Extra_3, &item.Temp_Extra_4,
           &item.Temp_Extra_5, &item.Temp_Extra_6, &item.Temp_Extra_7, &item.Temp_Soil_1,
           &item.Temp_Soil_2,  &item.Temp_Soil_3,  &item.Temp_Soil_4,  &item.Temp_Leaf_1,
           &item.Temp_Leaf_2,  &item.Temp_Leaf_3,  &item.Temp_Leaf_4};
    qsizetype offset = 18;
    for (int *target : extraTemps)
        *target = p.byteAt(offset++) - kSensorTemperatureOffset;
    item.Humidity_Outside = p.byteAt(33);
    int *const extraHumidities[]
        = {&item.Humidity_Extra_1, &item.Humidity_Extra_2, &item.Humidity_Extra_3,
           &item.Humidity_Extra_4, &item.Humidity_Extra_5, &item.Humidity_Extra_6,
           &item.Humidity_Extra_7};
    offset = 34;
    for (int *target : extraHumidities)
        *target = p.byteAt(offset++);
    item.Rain_Rate = p.word(41);
    item.UV_Index = p.byteAt(43);
    item.Solar_Radiation = p.word(44);
    item.Rain_Storm = p.word(46);
    // The packet's storm start date is not decoded.
    item.Rain_Storm_StartDate = missingDate();
    item.Rain_Day = p.word(50);
    item.Rain_Month = p.word(52);
    item.Rain_Year = p.word(54);
    item.ET_Day = p.word(56);
    item.ET_Month = p.word(58);
    item.ET_Year = p.word(60);
    int *const moistures[] = {&item.Moisture_Soil_1, &item.Moisture_Soil_2, &item.Moisture_Soil_3,
                              &item.Moisture_Soil_4, &item.Moisture_Leaf_1, &item.Moisture_Leaf_2,
                              &item.Moisture_Leaf_3, &item.Moisture_Leaf_4};
    offset = 62;
    for (int *target : moistures)
        *target = p.byteAt(offset++);
    item.Battery_Transmitter = batteryTransmitterText(p.byteAt(86));
    item.Battery_Console = batteryConsoleVolts(p.word(87));
    item.Forecast_Icons = p.byteAt(89);
    item.Forecast_Rule = p.byteAt(90);
}

// Sunrise and sunset on the time stamp's day, in its zone offset: the stamp alone decides them,
// so a packet decoded again from its stamp gets the same moments.
void fillSunTimes(WeatherItem &item, const PacketReader &p)
{
    const Date::TimesOfDay day(item.TimeStamp);
    setTimeOrMissing(item.Sunrise, p.word(91), day);
    setTimeOrMissing(item.Sunset, p.word(93), day);
}

void fillWeatherItem(WeatherItem &item, const PacketReader &p, const Date &entered)
{
    item.TimeStamp = entered;
    fillPacketFields(item, p);
    fillSunTimes(item, p);
    item.Dewpoint = calculateDewPoint(item.Temp_Outside, item.Humidity_Outside);
}

} // namespace

namespace {

// The framing step for a decoder: a reader over the packet, or nothing with `rejection` set.
std::optional<PacketReader> framedReader(QByteArrayView reply, const PacketFormat &format,
                                         std::optional<PacketRejection> &rejection)
{
    FramedPacket framed = framePacket(reply, format);
    if (framed.rejection) {
        rejection = std::move(framed.rejection);
        return std::nullopt;
    }
    return PacketReader(framed.packet);
}

} // namespace

WeatherPacketResult decodeWeatherPacket(QByteArrayView reply, const Date &entered)
{
    WeatherPacketResult result;
    if (const auto p = framedReader(reply, kLoopPacket, result.rejection))
        fillWeatherItem(result.item.emplace(), *p, entered);
    return result;
}

void redecodeWeatherPacket(WeatherItem &item, QByteArrayView packet, const FirstDecoding &first)
{
    const PacketReader reader(packet);
    fillPacketFields(item, reader);
    item.TimeStamp = first.stamp;
    fillSunTimes(item, reader);
    item.Dewpoint = first.dewpoint;
}

HiLowsDecodeResult decodeHiLows(QByteArrayView reply, const Date &now)
{
    HiLowsDecodeResult result;
    const auto framed = framedReader(reply, kHiLowsPacket, result.rejection);
    if (!framed)
        return result;
    const PacketReader &p = *framed;
    const auto baro = [&p](qsizetype offset) { return p.scaledWord(offset, 1000.0); };
    const auto temp = [&p](qsizetype offset) { return p.scaledSignedWord(offset, 10.0); };
    const Date::TimesOfDay day(now);
    const auto time = [&p, &day](qsizetype offset) { return timeFromWord(p.word(offset), day); };

    auto item = std::make_shared<HighLowItem>();
    item->TimeStamp = now;

    item->Baro_Day_Low = baro(0);
    item->Baro_Day_High = baro(2);
    item->Baro_Month_Low = baro(4);
    item->Baro_Month_High = baro(6);
    item->Baro_Year_Low = baro(8);
    item->Baro_Year_High = baro(10);
    item->Baro_Day_Low_Time = time(12);
    item->Baro_Day_High_Time = time(14);

    item->Wind_Speed_Day_High = p.byteAt(16);
    item->Wind_Speed_Day_High_Time = time(17);
    item->Wind_Speed_Month_High = p.byteAt(19);
    item->Wind_Speed_Year_High = p.byteAt(20);

    item->Temp_Inside_Day_High = temp(21);
    item->Temp_Inside_Day_Low = temp(23);
    item->Temp_Inside_Day_High_Time = time(25);
    item->Temp_Inside_Day_Low_Time = time(27);
    item->Temp_Inside_Month_Low = temp(29);
    item->Temp_Inside_Month_High = temp(31);
    item->Temp_Inside_Year_Low = temp(33);
    item->Temp_Inside_Year_High = temp(35);

    item->Humidity_Inside_Day_High = p.byteAt(37);
    item->Humidity_Inside_Day_Low = p.byteAt(38);
    item->Humidity_Inside_Day_High_Time = time(39);
    item->Humidity_Inside_Day_Low_Time = time(41);
    item->Humidity_Inside_Month_High = p.byteAt(43);
    item->Humidity_Inside_Month_Low = p.byteAt(44);
    item->Humidity_Inside_Year_High = p.byteAt(45);
    item->Humidity_Inside_Year_Low = p.byteAt(46);

    item->Temp_Outside_Day_Low = temp(47);
    item->Temp_Outside_Day_High = temp(49);
    item->Temp_Outside_Day_Low_Time = time(51);
    item->Temp_Outside_Day_High_Time = time(53);
    item->Temp_Outside_Month_High = temp(55);
    item->Temp_Outside_Month_Low = temp(57);
    item->Temp_Outside_Year_High = temp(59);
    item->Temp_Outside_Year_Low = temp(61);

    item->Rain_Rate_Day_High = p.word(116);
    item->Rain_Rate_Day_High_Time = time(118);
    item->Rain_Rate_Hour_High = p.word(120);
    item->Rain_Rate_Month_High = p.word(122);
    item->Rain_Rate_Year_High = p.word(124);

    item->Humidity_Outside_Day_Low = p.byteAt(276);
    item->Humidity_Outside_Day_High = p.byteAt(284);
    item->Humidity_Outside_Day_Low_Time = time(292);
    item->Humidity_Outside_Day_High_Time = time(308);
    item->Humidity_Outside_Month_High = p.byteAt(324);
    item->Humidity_Outside_Month_Low = p.byteAt(332);
    item->Humidity_Outside_Year_High = p.byteAt(340);
    item->Humidity_Outside_Year_Low = p.byteAt(348);

    result.item = std::move(item);
    return result;
}

} // namespace weatherMod
