/*
 * Tests the console weather-packet decoder. calculateCRC is checked against known CRC-16/XMODEM
 * values and a bit-by-bit reference. framePacket is checked on its view of the reply, and
 * decodeWeatherPacket on real captures, framing and size rejections, single-byte corruption and
 * edited edge-case fixtures. Every decode uses one fixed moment, so time stamps and the sunrise
 * and sunset dates are exact. The last test checks that redecodeWeatherPacket, given only the
 * first decoding's stamp and dew point, rebuilds the identical record.
 */
#include "console_fixtures.h"
#include "missing_values.h"
#include "weather_mod.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

using namespace weatherMod;

namespace {

// A fixed decoding moment, so the dates are exact: 2024-06-15 14:30:20 in Berlin (summer time).
Date decodingMoment()
{
    // Built without a zone, so the QDateTime is read in the process's local time zone.
    return Date::fromQDateTime(QDateTime(QDate(2024, 6, 15), QTime(14, 30, 20)));
}

WeatherItem decoded(const QByteArray &reply)
{
    WeatherPacketResult result = decodeWeatherPacket(reply, decodingMoment());
    // On a rejection, the trace is printed so the failure shows why.
    EXPECT_TRUE(result.item.has_value())
        << (result.rejection ? result.rejection->trace.toStdString() : std::string());
    // A default WeatherItem on failure lets the caller's checks fail one by one, where value()
    // would throw.
    return result.item.value_or(WeatherItem());
}

QByteArray withAck(const QByteArray &packet)
{
    // Prepends the single 0x06 acknowledge byte that a console reply carries ahead of the packet.
    return QByteArray(1, '\x06') + packet;
}

} // namespace

// Expected values: the CRC-16/XMODEM of the message as computed by python3
// binascii.crc_hqx(message, 0); calculateCRC over the message and two zero bytes must equal it.
TEST(CalculateCRC, MatchesBinasciiCrcHqx)
{
    const struct
    {
        QByteArray message;
        int crcHqx;
    } cases[] = {
        {"abc", 40406}, {"123456789", 12739}, {QByteArray::fromHex("C6CEA203"), 58036},
        {"LOO", 52245}, {QByteArray(), 0},
    };
    // The two zero bytes push the whole message through the register, so what is left is the CRC
    // itself. For example, "abc" gives 40406, while the next test shows that the same bytes
    // without the zeros leave 7908.
    for (const auto &c : cases)
        EXPECT_EQ(calculateCRC(0, c.message + QByteArray(2, '\0')), c.crcHqx)
            << c.message.toHex().toStdString();
}

TEST(CalculateCRC, RemainderWithoutAppendedZeros)
{
    EXPECT_EQ(calculateCRC(0, "abc"), 7908);
    // The vendor manual's example: the message followed by its CRC leaves no remainder.
    EXPECT_EQ(calculateCRC(0, QByteArray::fromHex("C6CEA203E2B4")), 0);
    // A 99-byte capture ends in its own CRC, so its remainder must be zero. The 78-byte short
    // capture is skipped.
    for (const QByteArray &packet : consolefixtures::captures()) {
        if (packet.size() == 99) {
            EXPECT_EQ(calculateCRC(0, packet), 0);
        }
    }
}

// The CRC as the console's manual states it: one bit at a time, most significant first.
int bitByBitCRC(int start, const QByteArray &bytes)
{
    // Shifts each message bit into the register from the right, highest bit first.
    int crc = start;
    for (const char c : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            crc = (crc << 1) | ((static_cast<unsigned char>(c) >> bit) & 1);
            // A 1 shifted past bit 15 makes the register exceed 0xFFFF. XOR with 0x11021 clears
            // that bit and applies the polynomial 0x1021.
            if (crc > 0xFFFF)
                crc ^= 0x11021;
        }
    }
    return crc;
}

TEST(CalculateCRC, SameAsBitByBitForEveryLengthAndStart)
{
    // Lengths 0 to 35 cover every remainder of the table loop's steps and runs of several steps;
    // the bytes cover all values.
    QByteArray bytes;
    // 167 is odd, so i * 167 + 13 modulo 256 maps the 256 values of i onto the 256 byte values.
    // The array holds every byte value once, in scrambled order.
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>((i * 167 + 13) & 0xFF);
    // The starts above 0xFFFF check that both versions treat bits beyond 16 the same way.
    for (const int start : {0, 1, 0x1021, 0x8000, 0xFFFF, 0x10000, 0x1ABCD}) {
        for (int length = 0; length < 36; ++length) {
            // Windows stepped 29 bytes apart give different contents at each length.
            for (int from = 0; from + length <= bytes.size(); from += 29) {
                const QByteArray message = bytes.mid(from, length);
                EXPECT_EQ(calculateCRC(start, message), bitByBitCRC(start, message))
                    << "start " << start << " bytes " << message.toHex().toStdString();
            }
        }
        // The whole 256-byte array is checked once per start.
        EXPECT_EQ(calculateCRC(start, bytes), bitByBitCRC(start, bytes)) << start;
    }
}

TEST(FramePacket, ThePacketIsAViewOfTheReply)
{
    const QByteArray reply = withAck(consolefixtures::captures()["R1"]);
    const FramedPacket framed = framePacket(reply, kLoopPacket);
    ASSERT_FALSE(framed.rejection);
    // Pointer equality proves the packet is not a copy. It begins one byte into the reply, so the
    // reply must outlive the packet.
    EXPECT_EQ(framed.packet.data(), reply.constData() + 1);
    EXPECT_EQ(framed.packet.size(), 99);
}

TEST(DecodeWeatherPacket, RealCapturesDecodeToPublishedValues)
{
    const auto captures = consolefixtures::captures();
    // R1, R3, R4, R6 and the short S1.
    ASSERT_EQ(captures.size(), 5);

    const WeatherItem r1 = decoded(withAck(captures["R1"]));
    EXPECT_EQ(r1.BarometricTrend, 0);
    EXPECT_FLOAT_EQ(r1.BarometricPressure, 30.119f);
    EXPECT_FLOAT_EQ(r1.Temp_Inside, 80.0f);
    EXPECT_EQ(r1.Humidity_Inside, 41);
    EXPECT_FLOAT_EQ(r1.Temp_Outside, 80.6f);
    EXPECT_EQ(r1.Wind_Speed, 1);
    EXPECT_EQ(r1.Wind_Speed_Avg, 1);
    EXPECT_EQ(r1.Wind_Direction, 303);
    EXPECT_EQ(r1.Humidity_Outside, 78);
    EXPECT_EQ(r1.Rain_Rate, 0);
    EXPECT_EQ(r1.UV_Index, 35);
    EXPECT_EQ(r1.Solar_Radiation, 320);
    EXPECT_EQ(r1.Rain_Day, 0);
    EXPECT_EQ(r1.Rain_Month, 39);
    EXPECT_EQ(r1.Rain_Year, 39);
    EXPECT_EQ(r1.ET_Day, 40);
    EXPECT_EQ(r1.ET_Month, 99);
    EXPECT_EQ(r1.ET_Year, 99);
    // Console volts are raw × 3 / 512, as the edge case 800 → 4.6875 shows. 4.763671875 is 813 × 3
    // / 512.
    EXPECT_FLOAT_EQ(r1.Battery_Console, 4.763671875f);
    EXPECT_EQ(r1.Forecast_Rule, 44);
    EXPECT_EQ(r1.Sunrise.Hour(), 6);
    EXPECT_EQ(r1.Sunrise.Minute(), 1);
    EXPECT_EQ(r1.Sunset.Hour(), 20);
    EXPECT_EQ(r1.Sunset.Minute(), 35);
    EXPECT_EQ(r1.Battery_Transmitter, QStringLiteral("No Alerts"));
    EXPECT_EQ(r1.StationType, QStringLiteral("DVP"));
    // No storm under way, so the start date is the missing-date marker.
    EXPECT_TRUE(isMissingDate(r1.Rain_Storm_StartDate));
    // The stamp is the moment passed to the decoder, not a time read from the packet.
    EXPECT_EQ(r1.TimeStamp, decodingMoment());

    // Every outside sensor dashed: the record keeps the console's markers and the helpers see them.
    const WeatherItem r3 = decoded(captures["R3"]);
    EXPECT_EQ(r3.BarometricTrend, 196);
    EXPECT_FLOAT_EQ(r3.BarometricPressure, 31.572f);
    EXPECT_FLOAT_EQ(r3.Temp_Inside, 85.0f);
    EXPECT_EQ(r3.Humidity_Inside, 30);
    EXPECT_TRUE(isMissingTemperature(r3.Temp_Outside));
    EXPECT_TRUE(isMissingSensorByte(r3.Wind_Speed));
    EXPECT_TRUE(isMissingSensorByte(r3.Wind_Speed_Avg));
    EXPECT_TRUE(isMissingWord(r3.Wind_Direction));
    EXPECT_TRUE(isMissingSensorByte(r3.Humidity_Outside));
    EXPECT_TRUE(isMissingRainRate(r3.Rain_Rate));
    EXPECT_TRUE(isMissingSensorByte(r3.UV_Index));
    EXPECT_TRUE(isMissingWord(r3.Solar_Radiation));
    EXPECT_TRUE(isMissingSensorTemperature(r3.Temp_Extra_1));
    EXPECT_TRUE(isMissingTemperature(r3.Dewpoint));
    // Rain and evapotranspiration totals stay as raw counts, unscaled.
    EXPECT_EQ(r3.Rain_Year, 828);
    EXPECT_FLOAT_EQ(r3.Battery_Console, 0.8203125f);
    EXPECT_EQ(r3.Forecast_Rule, 12);
    // Sunrise and sunset are compared as hour × 100 + minute, so 353 means 3:53.
    EXPECT_EQ(r3.Sunrise.Hour() * 100 + r3.Sunrise.Minute(), 353);
    EXPECT_EQ(r3.Sunset.Hour() * 100 + r3.Sunset.Minute(), 1923);

    const WeatherItem r4 = decoded(captures["R4"]);
    EXPECT_EQ(r4.BarometricTrend, 20);
    EXPECT_FLOAT_EQ(r4.BarometricPressure, 29.985f);
    EXPECT_FLOAT_EQ(r4.Temp_Inside, 73.0f);
    EXPECT_EQ(r4.Humidity_Inside, 57);
    EXPECT_FLOAT_EQ(r4.Temp_Outside, 72.1f);
    EXPECT_EQ(r4.Wind_Speed, 4);
    EXPECT_EQ(r4.Wind_Speed_Avg, 5);
    EXPECT_EQ(r4.Wind_Direction, 355);
    EXPECT_EQ(r4.Humidity_Outside, 78);
    EXPECT_TRUE(isMissingSensorByte(r4.UV_Index));
    EXPECT_TRUE(isMissingWord(r4.Solar_Radiation));
    EXPECT_FLOAT_EQ(r4.Battery_Console, 4.728515625f);
    EXPECT_EQ(r4.Forecast_Rule, 75);
    EXPECT_EQ(r4.Sunrise.Hour() * 100 + r4.Sunrise.Minute(), 550);
    EXPECT_EQ(r4.Sunset.Hour() * 100 + r4.Sunset.Minute(), 1854);

    const WeatherItem r6 = decoded(captures["R6"]);
    // 236 here and 196 in R3 are the falling trends in their unsigned byte form.
    EXPECT_EQ(r6.BarometricTrend, 236);
    EXPECT_FLOAT_EQ(r6.BarometricPressure, 29.810f);
    EXPECT_FLOAT_EQ(r6.Temp_Inside, 118.8f);
    EXPECT_EQ(r6.Humidity_Inside, 15);
    EXPECT_FLOAT_EQ(r6.Temp_Outside, 90.6f);
    EXPECT_EQ(r6.Wind_Speed, 10);
    EXPECT_EQ(r6.Wind_Speed_Avg, 7);
    EXPECT_EQ(r6.Wind_Direction, 360);
    EXPECT_EQ(r6.Humidity_Outside, 28);
    EXPECT_EQ(r6.UV_Index, 42);
    EXPECT_EQ(r6.Solar_Radiation, 751);
    EXPECT_EQ(r6.Rain_Month, 377);
    EXPECT_EQ(r6.Rain_Year, 1745);
    EXPECT_EQ(r6.ET_Day, 126);
    EXPECT_EQ(r6.ET_Month, 564);
    EXPECT_EQ(r6.ET_Year, 1682);
    EXPECT_FLOAT_EQ(r6.Battery_Console, 5.560546875f);
    EXPECT_EQ(r6.Forecast_Rule, 45);
    // A sunrise later than the sunset in clock time is kept as the packet gives it.
    EXPECT_EQ(r6.Sunrise.Hour() * 100 + r6.Sunrise.Minute(), 2041);
    EXPECT_EQ(r6.Sunset.Hour() * 100 + r6.Sunset.Minute(), 957);
}

TEST(DecodeWeatherPacket, ShortCaptureIsRejected)
{
    const QByteArray s1 = consolefixtures::captures()["S1"];
    // 78 bytes is short of 99 even with the ack added, so both forms must fail on size, not on
    // start or CRC.
    ASSERT_EQ(s1.size(), 78);
    for (const QByteArray &reply : {s1, withAck(s1)}) {
        const WeatherPacketResult result = decodeWeatherPacket(reply, decodingMoment());
        EXPECT_FALSE(result.item);
        ASSERT_TRUE(result.rejection);
        EXPECT_EQ(result.rejection->reason, RejectReason::Size);
    }
}

TEST(DecodeWeatherPacket, FramingTable)
{
    const QByteArray good = consolefixtures::captures()["R1"];
    const auto size = RejectReason::Size;
    const auto start = RejectReason::StartText;
    const struct
    {
        const char *name;
        QByteArray reply;
        std::optional<RejectReason> reason; // empty: decoded
    } cases[] = {
        {"bare packet", good, {}},
        {"ack and packet", withAck(good), {}},
        // The byte before the packet is dropped unseen, whatever it is.
        {"any byte and packet", QByteArray(1, 'x') + good, {}},
        {"ack and 98 bytes", withAck(good.left(98)), start},
        {"98 bytes", good.left(98), size},
        {"101 bytes", withAck(good) + '\x00', size},
        {"empty", QByteArray(), size},
        {"ack only", QByteArray(1, '\x06'), size},
        {"two replies in one read", withAck(good) + withAck(good), size},
        {"wrong start", QByteArray("LOP") + good.mid(3), start},
        {"garbage", QByteArray(99, '\xA5'), start},
    };
    // Only 99 bytes, or 100 with one leading byte, pass the size test. The 99-byte "ack and 98
    // bytes" reply passes it but fails the start test, since it begins with the ack instead of the
    // start string.
    for (const auto &c : cases) {
        const WeatherPacketResult result = decodeWeatherPacket(c.reply, decodingMoment());
        // A result holds exactly one of an item and a rejection.
        EXPECT_EQ(result.item.has_value(), !c.reason) << c.name;
        EXPECT_EQ(result.rejection.has_value(), c.reason.has_value()) << c.name;
        if (result.rejection && c.reason) {
            EXPECT_EQ(result.rejection->reason, *c.reason) << c.name;
        }
    }
}

// The trace line of each reason, as the debug log shows it.
TEST(DecodeWeatherPacket, RejectionTraces)
{
    const QByteArray good = consolefixtures::captures()["R1"];
    QByteArray damaged = good;
    // Flipping one bit of byte 10 leaves the size and start string intact, so only the CRC test
    // can fail.
    damaged[10] = static_cast<char>(damaged[10] ^ 0x01);
    const struct
    {
        QByteArray reply;
        RejectReason reason;
        QString trace;
    } cases[] = {
        {good.left(98), RejectReason::Size,
         QStringLiteral("weatherMod: parseWeatherPacket: Failed packet size test")},
        {QByteArray("LOP") + good.mid(3), RejectReason::StartText,
         QStringLiteral("weatherMod: parseWeatherPacket: Failed packet start string test")},
        {damaged, RejectReason::Crc,
         QStringLiteral("weatherMod: Failed CRC: ") + QString::number(bitByBitCRC(0, damaged))},
    };
    for (const auto &c : cases) {
        const WeatherPacketResult result = decodeWeatherPacket(c.reply, decodingMoment());
        ASSERT_TRUE(result.rejection);
        EXPECT_EQ(result.rejection->reason, c.reason);
        EXPECT_EQ(result.rejection->trace, c.trace);
    }
    // The CRC case needs a non-zero remainder: at zero the damage would go unnoticed.
    EXPECT_NE(bitByBitCRC(0, damaged), 0);
}

TEST(DecodeWeatherPacket, EverySingleByteChangeIsRejected)
{
    const QByteArray good = consolefixtures::captures()["R1"];
    for (int offset = 0; offset < good.size(); ++offset) {
        // The masks change the lowest bit, the highest bit, and all eight bits of a byte.
        for (const int flip : {0x01, 0x80, 0xFF}) {
            QByteArray bad = withAck(good);
            // offset + 1 skips the ack byte, so each of the 99 packet bytes is changed in turn.
            bad[offset + 1] = static_cast<char>(bad[offset + 1] ^ flip);
            const WeatherPacketResult result = decodeWeatherPacket(bad, decodingMoment());
            EXPECT_FALSE(result.item) << "offset " << offset << " xor " << flip;
            ASSERT_TRUE(result.rejection);
            // A change in "LOO" fails the start test before the CRC is looked at.
            EXPECT_EQ(result.rejection->reason,
                      offset < 3 ? RejectReason::StartText : RejectReason::Crc)
                << "offset " << offset << " xor " << flip;
        }
    }
}

// Fixtures from make_fixtures.py: capture R1 with fields changed and the CRC closed by
// binascii.crc_hqx.
TEST(DecodeWeatherPacket, EdgeCaseTable)
{
    const auto fixtures = consolefixtures::edgeCases();
    const struct
    {
        const char *name;
        std::function<void(const WeatherItem &)> check;
    } cases[] = {
        {"temp_71_4", [](const WeatherItem &w) { EXPECT_FLOAT_EQ(w.Temp_Outside, 71.4f); }},
        {"temp_minus_12_3", [](const WeatherItem &w) { EXPECT_FLOAT_EQ(w.Temp_Outside, -12.3f); }},
        {"sensor_temps_0_90_255",
         [](const WeatherItem &w) {
             // Sensor bytes are offset by 90: 0 gives -90, 90 gives 0, and 255 gives 165. 165 is
             // the missing marker, and it is kept in the record as it is.
             EXPECT_EQ(w.Temp_Extra_1, -90);
             EXPECT_EQ(w.Temp_Extra_2, 0);
             EXPECT_EQ(w.Temp_Extra_3, 165);
             EXPECT_TRUE(isMissingSensorTemperature(w.Temp_Extra_3));
             EXPECT_FALSE(isMissingSensorTemperature(w.Temp_Extra_2));
             EXPECT_EQ(w.Temp_Soil_1, -90);
             EXPECT_EQ(w.Temp_Leaf_1, 165);
         }},
        {"battery_0",
         [](const WeatherItem &w) {
             // Bit n of the battery byte adds "n+1 ". 5 sets bits 0 and 2, giving "1 3 ". Bit 7
             // adds "8" with no space, so 129 gives "1 8". 0 gives "No Alerts".
             EXPECT_EQ(w.Battery_Transmitter, QStringLiteral("No Alerts"));
         }},
        {"battery_1",
         [](const WeatherItem &w) { EXPECT_EQ(w.Battery_Transmitter, QStringLiteral("1 ")); }},
        {"battery_5",
         [](const WeatherItem &w) { EXPECT_EQ(w.Battery_Transmitter, QStringLiteral("1 3 ")); }},
        {"battery_128",
         [](const WeatherItem &w) { EXPECT_EQ(w.Battery_Transmitter, QStringLiteral("8")); }},
        {"battery_129",
         [](const WeatherItem &w) { EXPECT_EQ(w.Battery_Transmitter, QStringLiteral("1 8")); }},
        {"battery_255",
         [](const WeatherItem &w) {
             EXPECT_EQ(w.Battery_Transmitter, QStringLiteral("1 2 3 4 5 6 7 8"));
         }},
        {"console_volts_800",
         [](const WeatherItem &w) { EXPECT_FLOAT_EQ(w.Battery_Console, 4.6875f); }},
        {"sunrise_645_sunset_0",
         [](const WeatherItem &w) {
             // Sunrise and sunset take the decoding moment's date: 645 becomes 6:45:00 and 0
             // becomes midnight of that day.
             const QDateTime sunrise = w.Sunrise.toQDateTime();
             EXPECT_EQ(sunrise.date(), QDate(2024, 6, 15));
             EXPECT_EQ(sunrise.time(), QTime(6, 45, 0));
             EXPECT_EQ(w.Sunset.toQDateTime().date(), QDate(2024, 6, 15));
             EXPECT_EQ(w.Sunset.toQDateTime().time(), QTime(0, 0, 0));
         }},
        {"sunrise_missing_sunset_2400",
         [](const WeatherItem &w) {
             // A sunset of 2400 is given the missing-date marker, just as the missing sunrise is.
             EXPECT_TRUE(isMissingDate(w.Sunrise));
             EXPECT_TRUE(isMissingDate(w.Sunset));
         }},
        {"outside_missing",
         [](const WeatherItem &w) {
             EXPECT_TRUE(isMissingTemperature(w.Temp_Outside));
             EXPECT_TRUE(isMissingTemperature(w.Dewpoint));
         }},
        {"humidity_missing",
         [](const WeatherItem &w) {
             // With outside humidity missing, the temperature still decodes but no dew point is
             // given.
             EXPECT_FLOAT_EQ(w.Temp_Outside, 70.0f);
             EXPECT_TRUE(isMissingTemperature(w.Dewpoint));
         }},
        // The dew point comes from the untruncated 70.9 °F: at 100 % it equals the temperature.
        {"dewpoint_untruncated", [](const WeatherItem &w) { EXPECT_NEAR(w.Dewpoint, 70.9, 1e-4); }},
        {"barometer_zero",
         [](const WeatherItem &w) { EXPECT_TRUE(isMissingBarometer(w.BarometricPressure)); }},
        {"trend_196", [](const WeatherItem &w) { EXPECT_EQ(w.BarometricTrend, 196); }},
    };
    // Equal counts plus the lookups below mean every fixture has exactly one case here.
    ASSERT_EQ(fixtures.size(), static_cast<int>(std::size(cases)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures.contains(QString::fromLatin1(c.name)));
        c.check(decoded(withAck(fixtures[QString::fromLatin1(c.name)])));
    }
}

// The log decodes a stored packet again from its time stamp and dew point alone: sunrise and
// sunset must come out as the first decoding made them, to the bit and in the stamp's offset,
// whatever the moment's fraction of a second, its zone offset or its place in the day.
TEST(DecodeWeatherPacket, DecodedAgainFromItsStampIsTheSameReading)
{
    const auto moment = [](const QDate &date, const QTime &time, const char *zone) {
        return Date::fromQDateTime(QDateTime(date, time, QTimeZone(zone)));
    };
    // Moments with milliseconds, the last millisecond of a day, half-hour and 45-minute zone
    // offsets, and times on daylight-saving changeover days.
    const Date moments[] = {
        decodingMoment(),
        moment(QDate(2024, 6, 15), QTime(23, 59, 59, 999), "Europe/Berlin"),
        moment(QDate(2024, 1, 1), QTime(0, 0, 0, 1), "Asia/Kolkata"),
        moment(QDate(2024, 3, 10), QTime(3, 30, 0, 250), "America/New_York"),
        moment(QDate(2024, 10, 27), QTime(2, 30, 0), "Europe/Berlin"),
        moment(QDate(2023, 12, 31), QTime(12, 0, 0, 500), "Pacific/Chatham"),
    };
    const auto fixtures = consolefixtures::edgeCases();
    for (const Date &at : moments) {
        for (auto fixture = fixtures.begin(); fixture != fixtures.end(); ++fixture) {
            SCOPED_TRACE(fixture.key().toStdString() + " at "
                         + at.toQDateTime().toString(Qt::ISODateWithMs).toStdString());
            const WeatherPacketResult first = decodeWeatherPacket(withAck(fixture.value()), at);
            ASSERT_TRUE(first.item.has_value());
            WeatherItem again;
            // Only the first decoding's stamp and dew point are passed. Everything else must come
            // from the stored packet, given here without the ack.
            redecodeWeatherPacket(again, fixture.value(),
                                  FirstDecoding{first.item->TimeStamp, first.item->Dewpoint});
            EXPECT_EQ(again, *first.item);
            // The offsets are checked apart from record equality, so sunrise and sunset must carry
            // the stamp's offset.
            EXPECT_EQ(again.Sunrise.GMTOffset(), first.item->Sunrise.GMTOffset());
            EXPECT_EQ(again.Sunset.GMTOffset(), first.item->Sunset.GMTOffset());
        }
    }
}
