/*
 * Tests the high/low packet decoder. It checks that every field is read from the fixture packets,
 * that a wrong length or any damaged byte is rejected with the right reason, that time words
 * outside a day's clock give no time, and that missing-value markers survive. HighLowPublish then
 * drives parseHiLows, which replaces the shared WeatherHighLows pointer only on a good reply.
 * Every decode is anchored to the one fixed day from decodingDay, so the expected times are
 * constant strings.
 */
#include "high_low_decoder.h"
#include "trace_capture.h"

#include "app.h"
#include "missing_values.h"
#include "process_state.h"
#include "test_support.h"
#include "weather_mod.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace weatherMod;

namespace {

// The fixtures come from tests/data/highlows/make_fixtures.py; each packet's CRC was computed by
// Python's binascii.crc_hqx, independently of the decoder's own CRC.
QByteArray fixture(const char *name)
{
    // A fixture that cannot be read yields an empty array, which the size assertions and the
    // decoder then reject.
    QFile file(testsupport::dataPath(QStringLiteral("highlows/") + QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A summer weekday: no daylight-saving change on the decoding day.
Date decodingDay()
{
    // A fixed instant, so every time word decodes onto the same calendar day whenever the test
    // runs.
    Date day = Date::fromTotalSeconds(3866961600.0); // 2026-07-15 12:00:00 local
    return day;
}

QString timeText(const std::optional<Date> &time)
{
    // An empty optional becomes "none", so present and absent times compare in one string table.
    if (!time)
        return QStringLiteral("none");
    return time->SQLDateTime();
}

struct FieldCase
{
    const char *name;
    std::function<double(const HighLowItem &)> value;
    double expected;
};

struct TimeCase
{
    const char *name;
    std::function<std::optional<Date>(const HighLowItem &)> value;
    const char *expected; // SQL date-time, or "none"
};

// Stringises the member name for failure messages and widens the member to double. A float field
// is then compared with the widened float literal, so the test demands the exact Single, not a
// nearby double.
#define FIELD(prop, expected) \
    FieldCase \
    { \
#prop, [](const HighLowItem &r) { return double(r.prop); }, expected \
    }
#define TIME(prop, expected) \
    TimeCase \
    { \
#prop, [](const HighLowItem &r) { return r.prop; }, expected \
    }

class HighLowPublish : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::resetProcessState();
        // Trace lines are collected per test, so a test can check exactly which lines parseHiLows
        // writes.
        testsupport::captureTrace([this](const QString &line) { traces << line; });
    }
    void TearDown() override { testsupport::resetProcessState(); }
    QStringList traces;
};

} // namespace

TEST(HighLowFixtures, CloseToZeroUnderOurCrc)
{
    // A packet that carries its own CRC checks to zero when the CRC runs over all of it. This ties
    // the separately made fixtures to calculateCRC.
    for (const char *name : {"hilows_zeros.bin", "hilows_typical.bin"}) {
        const QByteArray packet = fixture(name);
        ASSERT_EQ(packet.size(), kHiLowsPacketLength) << name;
        EXPECT_EQ(calculateCRC(0, packet), 0) << name;
    }
}

TEST(HighLowDecoder, EveryFieldFromItsOffset)
{
    // The _ack fixture carries the leading acknowledgement byte, so this decode also goes through
    // the skip of the first byte.
    const HiLowsDecodeResult result
        = decodeHiLows(fixture("hilows_typical_ack.bin"), decodingDay());
    ASSERT_TRUE(result.item) << (result.rejection ? result.rejection->trace.toStdString() : "");
    const HighLowItem &r = *result.item;

    // Stored Singles are compared with the Single of the decimal the console's count stands for.
    const FieldCase fields[] = {
        FIELD(Baro_Day_Low, 29.812f),          FIELD(Baro_Day_High, 30.0f),
        FIELD(Baro_Month_Low, 29.345f),        FIELD(Baro_Month_High, 30.456f),
        FIELD(Baro_Year_Low, 28.901f),         FIELD(Baro_Year_High, 30.789f),
        FIELD(Wind_Speed_Day_High, 37),        FIELD(Wind_Speed_Month_High, 48),
        FIELD(Wind_Speed_Year_High, 66),       FIELD(Temp_Inside_Day_High, 79.5f),
        FIELD(Temp_Inside_Day_Low, 65.1f),     FIELD(Temp_Inside_Month_Low, 60.2f),
        FIELD(Temp_Inside_Month_High, 81.2f),  FIELD(Temp_Inside_Year_Low, 55.5f),
        FIELD(Temp_Inside_Year_High, 84.3f),   FIELD(Humidity_Inside_Day_High, 55),
        FIELD(Humidity_Inside_Day_Low, 31),    FIELD(Humidity_Inside_Month_High, 61),
        FIELD(Humidity_Inside_Month_Low, 22),  FIELD(Humidity_Inside_Year_High, 70),
        FIELD(Humidity_Inside_Year_Low, 18),   FIELD(Temp_Outside_Day_Low, -10.0f),
        FIELD(Temp_Outside_Day_High, 12.3f),   FIELD(Temp_Outside_Month_High, 45.6f),
        FIELD(Temp_Outside_Month_Low, -23.4f), FIELD(Temp_Outside_Year_High, 98.7f),
        FIELD(Temp_Outside_Year_Low, -32.1f),  FIELD(Rain_Rate_Day_High, 150),
        FIELD(Rain_Rate_Hour_High, 42),        FIELD(Rain_Rate_Month_High, 311),
        FIELD(Rain_Rate_Year_High, 1200),      FIELD(Humidity_Outside_Day_Low, 35),
        FIELD(Humidity_Outside_Day_High, 97),  FIELD(Humidity_Outside_Month_High, 100),
        FIELD(Humidity_Outside_Month_Low, 12), FIELD(Humidity_Outside_Year_High, 99),
        FIELD(Humidity_Outside_Year_Low, 8),
    };
    for (const FieldCase &f : fields)
        EXPECT_EQ(f.value(r), f.expected) << f.name;

    // Each time word lands on the decoding day, with hours and minutes taken straight from the
    // word.
    const TimeCase times[] = {
        TIME(Baro_Day_Low_Time, "2026-07-15 09:05:00"),
        TIME(Baro_Day_High_Time, "2026-07-15 14:32:00"),
        TIME(Wind_Speed_Day_High_Time, "2026-07-15 12:15:00"),
        TIME(Temp_Inside_Day_High_Time, "2026-07-15 17:01:00"),
        TIME(Temp_Inside_Day_Low_Time, "2026-07-15 04:12:00"),
        TIME(Humidity_Inside_Day_High_Time, "2026-07-15 10:03:00"),
        TIME(Humidity_Inside_Day_Low_Time, "2026-07-15 03:16:00"),
        TIME(Temp_Outside_Day_Low_Time, "2026-07-15 00:00:00"),
        TIME(Temp_Outside_Day_High_Time, "2026-07-15 23:59:00"),
        TIME(Rain_Rate_Day_High_Time, "2026-07-15 18:30:00"),
        TIME(Humidity_Outside_Day_Low_Time, "2026-07-15 05:40:00"),
        TIME(Humidity_Outside_Day_High_Time, "2026-07-15 21:05:00"),
    };
    for (const TimeCase &t : times)
        EXPECT_EQ(timeText(t.value(r)), QString::fromLatin1(t.expected)) << t.name;
    // The record is stamped with the day passed in, not with the current time.
    EXPECT_EQ(r.TimeStamp, decodingDay());
}

TEST(HighLowDecoder, LengthAndFirstByte)
{
    const QByteArray packet = fixture("hilows_typical.bin");
    ASSERT_EQ(packet.size(), kHiLowsPacketLength);
    const Date day = decodingDay();

    // 439 bytes: the first is skipped unseen, whatever it holds.
    for (char first : {'\x06', '\x15', '\x00'}) {
        const HiLowsDecodeResult r = decodeHiLows(first + packet, day);
        ASSERT_TRUE(r.item);
        EXPECT_EQ(r.item->Baro_Day_Low, 29.812f);
    }
    // 438 bytes are the packet itself.
    EXPECT_TRUE(decodeHiLows(packet, day).item);

    // Only 438 and 439 bytes pass the size test. An empty reply, 437 bytes and 440 bytes are
    // rejected for size before any CRC is taken.
    const struct
    {
        const char *name;
        QByteArray reply;
        RejectReason reason;
    } rejected[] = {
        {"empty", QByteArray(), RejectReason::Size},
        {"437 bytes", packet.left(437), RejectReason::Size},
        {"440 bytes", "\x06" + packet + "\x0a", RejectReason::Size},
        // A 438-byte reply that starts with the acknowledgement is read as the packet; its CRC
        // then fails.
        {"ACK and 437 bytes", "\x06" + packet.left(437), RejectReason::Crc},
    };
    for (const auto &c : rejected) {
        const HiLowsDecodeResult r = decodeHiLows(c.reply, day);
        EXPECT_FALSE(r.item) << c.name;
        ASSERT_TRUE(r.rejection) << c.name;
        EXPECT_EQ(r.rejection->reason, c.reason) << c.name;
    }
    EXPECT_EQ(decodeHiLows(packet.left(437), day).rejection->trace,
              QStringLiteral("weatherMod: parseHiLows: Failed packet size test"));
}

TEST(HighLowDecoder, EveryChangedByteFailsTheCrc)
{
    const QByteArray packet = fixture("hilows_typical.bin");
    ASSERT_EQ(packet.size(), kHiLowsPacketLength);
    // Every byte position is damaged three ways (lowest bit, highest bit, all eight bits), 438 × 3
    // decodes in all. Each must fail the CRC, never the size test.
    for (int i = 0; i < packet.size(); ++i) {
        for (char flip : {'\x01', '\x80', '\xff'}) {
            QByteArray damaged = packet;
            damaged[i] = static_cast<char>(damaged[i] ^ flip);
            const HiLowsDecodeResult r = decodeHiLows(damaged, decodingDay());
            EXPECT_FALSE(r.item) << "byte " << i;
            ASSERT_TRUE(r.rejection);
            EXPECT_EQ(r.rejection->reason, RejectReason::Crc) << "byte " << i;
        }
    }
}

TEST(HighLowDecoder, ZeroPacket)
{
    // The all-zero packet still passes the CRC. Zero values decode as zero, and a zero time word
    // decodes as midnight of the decoding day.
    const HiLowsDecodeResult result = decodeHiLows(fixture("hilows_zeros.bin"), decodingDay());
    ASSERT_TRUE(result.item);
    EXPECT_EQ(result.item->Temp_Outside_Day_High, 0.0f);
    EXPECT_EQ(result.item->Rain_Rate_Year_High, 0);
    EXPECT_EQ(timeText(result.item->Baro_Day_Low_Time), QStringLiteral("2026-07-15 00:00:00"));
    EXPECT_EQ(timeText(result.item->Humidity_Outside_Day_High_Time),
              QStringLiteral("2026-07-15 00:00:00"));
}

TEST(HighLowDecoder, MissingMarkersStayRecognisable)
{
    const HiLowsDecodeResult result = decodeHiLows(fixture("hilows_dashed_ack.bin"), decodingDay());
    ASSERT_TRUE(result.item);
    const HighLowItem &r = *result.item;
    // No time recorded, or a word that is no time of day: no time rather than a wrong one.
    EXPECT_FALSE(r.Baro_Day_Low_Time);
    EXPECT_FALSE(r.Wind_Speed_Day_High_Time);
    EXPECT_FALSE(r.Temp_Outside_Day_Low_Time);
    EXPECT_FALSE(r.Rain_Rate_Day_High_Time);
    EXPECT_FALSE(r.Humidity_Outside_Day_High_Time);
    EXPECT_FALSE(r.Temp_Outside_Day_High_Time) << "2460 is no time of day";
    EXPECT_FALSE(r.Humidity_Inside_Day_Low_Time) << "12:99 is no time of day";
    // The values keep their raw form and the shared helper recognises each marker.
    EXPECT_TRUE(isMissingTemperature(r.Temp_Inside_Day_High));
    EXPECT_TRUE(isMissingTemperature(r.Temp_Outside_Day_Low));
    EXPECT_TRUE(isMissingBarometer(r.Baro_Day_Low));
    EXPECT_TRUE(isMissingBarometer(r.Baro_Day_High));
    EXPECT_TRUE(isMissingSensorByte(r.Humidity_Outside_Day_High));
    EXPECT_TRUE(isMissingSensorByte(r.Wind_Speed_Day_High));
    // The marker byte 255 is kept exactly as decoded, not turned into zero.
    EXPECT_EQ(r.Humidity_Outside_Day_Low, 255);
    EXPECT_TRUE(isMissingRainRate(r.Rain_Rate_Day_High));
    EXPECT_TRUE(isMissingRainRate(r.Rain_Rate_Hour_High));
}

TEST(timeFromWord, Table)
{
    // The word is hours × 100 + minutes in decimal, so 905 gives 09:05. Minute 60 and hour 24 are
    // out of range, as are 0xFFFF and 0x7FFF.
    const Date day = decodingDay();
    const struct
    {
        int word;
        const char *expected;
    } cases[] = {
        {905, "2026-07-15 09:05:00"},
        {0, "2026-07-15 00:00:00"},
        {2359, "2026-07-15 23:59:00"},
        {59, "2026-07-15 00:59:00"},
        {60, "none"},
        {2400, "none"},
        {0xFFFF, "none"},
        {0x7FFF, "none"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(timeText(timeFromWord(c.word, day)), QString::fromLatin1(c.expected)) << c.word;
}

TEST_F(HighLowPublish, BadReplyKeepsThePreviousRecord)
{
    // A 300-byte prefix fails the size test. Since no reply has succeeded yet, WeatherHighLows
    // stays null.
    EXPECT_FALSE(parseHiLows(fixture("hilows_typical_ack.bin").left(300)));
    EXPECT_FALSE(WeatherHighLows) << "no record before the first good reply";

    ASSERT_TRUE(parseHiLows(fixture("hilows_typical_ack.bin")));
    const std::shared_ptr<const HighLowItem> first = WeatherHighLows;
    ASSERT_TRUE(first);

    QByteArray damaged = fixture("hilows_typical_ack.bin");
    // Flipping one bit at offset 100 of the acknowledged reply damages packet byte 99, which the
    // CRC must catch.
    damaged[100] = static_cast<char>(damaged[100] ^ 0x10);
    traces.clear();
    EXPECT_FALSE(parseHiLows(damaged));
    // The published pointer is still the same object, so a bad reply leaves readers of it
    // undisturbed.
    EXPECT_EQ(WeatherHighLows, first);
    ASSERT_EQ(traces.size(), 2);
    EXPECT_EQ(traces[0], QStringLiteral("weatherMod: parseHiLows"));
    // The trace reports the CRC computed over the reply without its first byte, the nonzero
    // remainder that caused the rejection.
    EXPECT_EQ(traces[1],
              QStringLiteral("weatherMod: Failed CRC: ")
                  + QString::number(calculateCRC(0, damaged.mid(1))));
    EXPECT_NE(calculateCRC(0, damaged.mid(1)), 0);

    // A reader holding the old record keeps it unchanged while a new one is published.
    ASSERT_TRUE(parseHiLows(fixture("hilows_zeros.bin")));
    EXPECT_NE(WeatherHighLows, first);
    EXPECT_EQ(first->Baro_Day_Low, 29.812f);
    EXPECT_EQ(WeatherHighLows->Baro_Day_Low, 0.0f);
}
