/*
 * Exercises the stores that a decoded weather packet feeds: the unlogged list waiting for the log,
 * the history ring, the newest reading and the high/low state, checking capacity, wrap-around,
 * rejection and the log export handshake. Each test starts from a reset process state and a good
 * reply built from the R1 capture, with trace lines collected into m_trace. Packets go in through
 * parseWeatherPacket or storeReading, and testsupport::unloggedReadings or writeUnlogged take them
 * out. expectLocksFree checks that no path leaves the two store locks taken.
 */
#include "app.h"
#include "console_fixtures.h"
#include "missing_values.h"
#include "process_state.h"
#include "store_support.h"
#include "trace_capture.h"
#include "weather_mod.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <vector>

using namespace weatherMod;

namespace {

class WeatherStores : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resetting first keeps counts, ring contents and loss reporting from an earlier test out
        // of this one; the capture is 99 bytes behind a one-byte lead, giving 100.
        testsupport::resetProcessState();
        m_good = QByteArray(1, '\x06') + consolefixtures::captures()["R1"];
        ASSERT_EQ(m_good.size(), 100);
        testsupport::captureTrace([this](const QString &line) { m_trace << line; });
    }
    void TearDown() override { testsupport::resetProcessState(); }

    void expectLocksFree()
    {
        // Each store lock must show one free unit, meaning nothing the test ran left it taken.
        EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
        EXPECT_EQ(weatherMod::historyArrayInUse().available(), 1);
    }

    QByteArray m_good;
    QStringList m_trace;
};

} // namespace

// R1 with its outside temperature word set to n tenths of a degree and the CRC made good again, so
// that the readings of a run tell apart.
QByteArray numberedPacket(const QByteArray &good, int n)
{
    QByteArray packet = good;
    // The word goes low byte first, so n = 5002 (0x138A) puts 0x8A at offset 13 and 0x13 at offset
    // 14, which decodes as 500.2 degrees.
    packet[1 + 12] = static_cast<char>(n & 0xFF);
    packet[1 + 13] = static_cast<char>(n >> 8);
    // The remainder over the packet with its CRC bytes zeroed is the CRC that makes the whole 0.
    packet[1 + 97] = packet[1 + 98] = 0;
    // The CRC runs over the 99 bytes after the lead byte, and the result is stored high byte
    // first.
    const int crc = calculateCRC(0, QByteArrayView(packet).sliced(1));
    packet[1 + 97] = static_cast<char>(crc >> 8);
    packet[1 + 98] = static_cast<char>(crc & 0xFF);
    return packet;
}

TEST_F(WeatherStores, EmptyBeforeTheFirstGoodPacket)
{
    EXPECT_EQ(unloggedCount(), 0u);
    EXPECT_TRUE(testsupport::unloggedReadings().empty());
    EXPECT_EQ(historyCount(), 0);
    for (const WeatherReading &slot : historyReadings())
        EXPECT_FALSE(slot);
    EXPECT_FALSE(newestReading());
    EXPECT_FALSE(WeatherHighLows);
    EXPECT_FALSE(copyNewestWeather().has_value());
    expectLocksFree();
}

TEST_F(WeatherStores, FiftyOneReadingsFillTheRingAndWrapToSlotZero)
{
    std::vector<WeatherReading> stored;
    for (int i = 0; i < 51; ++i) {
        ASSERT_TRUE(parseWeatherPacket(numberedPacket(m_good, i)));
        stored.push_back(newestReading());
    }
    EXPECT_EQ(historyCount(), 51);
    const std::array<WeatherReading, kHistorySlots> ring = historyReadings();
    // Reading i goes to slot i modulo kHistorySlots, so reading 50 has overwritten slot 0 while
    // slots 1 onward still hold readings 1 onward.
    EXPECT_EQ(ring[0], stored[50]);
    for (int slot = 1; slot < kHistorySlots; ++slot)
        EXPECT_EQ(ring[slot], stored[slot]) << slot;
    EXPECT_EQ(newestReading(), stored[50]);
    // The unlogged store gives back every reading as it was decoded, oldest first.
    EXPECT_EQ(unloggedCount(), 51u);
    const std::vector<WeatherItem> unlogged = testsupport::unloggedReadings();
    ASSERT_EQ(unlogged.size(), 51u);
    for (std::size_t i = 0; i < unlogged.size(); ++i)
        EXPECT_EQ(unlogged[i], *stored[i]) << i;
    // Packet 7 carried the word 7, read as 0.7 degrees.
    EXPECT_FLOAT_EQ(unlogged[7].Temp_Outside, 0.7f);
    expectLocksFree();
}

// The packet is decoded again when the log is written, maybe after the zone has changed: the
// moments the first decoding read from the clock and the zone are kept with it.
TEST_F(WeatherStores, AReadingDecodedAgainIsTheOneStoredAfterAZoneChange)
{
    ASSERT_TRUE(parseWeatherPacket(m_good));
    const WeatherReading stored = newestReading();
    ASSERT_FALSE(isMissingDate(stored->Sunrise));
    // The zone is restored before any assertion, so a failing ASSERT cannot leave the process in
    // the other zone.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    Date::systemZoneChanged();
    // The stored packets are decoded here while the other zone is in force.
    const std::vector<WeatherItem> unlogged = testsupport::unloggedReadings();
    qputenv("TZ", zone);
    Date::systemZoneChanged();
    ASSERT_EQ(unlogged.size(), 1u);
    EXPECT_EQ(unlogged[0], *stored);
    EXPECT_EQ(unlogged[0].Sunrise.GMTOffset(), stored->Sunrise.GMTOffset());
}

TEST_F(WeatherStores, NewestReadingSurvivesTheLogExport)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(parseWeatherPacket(m_good));
    const WeatherReading newest = newestReading();
    // Emptying the unlogged store leaves the newest reading and the ring alone, so the third
    // reading still sits in slot 2.
    testsupport::emptyUnlogged();

    EXPECT_EQ(unloggedCount(), 0u);
    EXPECT_EQ(newestReading(), newest);
    const std::optional<WeatherItem> copy = copyNewestWeather();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, *newest);
    EXPECT_EQ(historyReadings()[2], newest);

    ASSERT_TRUE(parseWeatherPacket(m_good));
    const std::vector<WeatherItem> unlogged = testsupport::unloggedReadings();
    ASSERT_EQ(unlogged.size(), 1u);
    EXPECT_EQ(unlogged.front(), *newestReading());
    // The history count keeps running across the export: three earlier readings plus this one.
    EXPECT_EQ(historyCount(), 4);
    expectLocksFree();
}

TEST_F(WeatherStores, RejectedPacketStoresNothing)
{
    ASSERT_TRUE(parseWeatherPacket(m_good));
    const WeatherReading before = newestReading();
    m_trace.clear();

    QByteArray bad = m_good;
    // Flipping one bit breaks the CRC, the 80-byte prefix fails the size test, and the empty reply
    // is rejected as well.
    bad[50] = static_cast<char>(bad[50] ^ 0x10);
    for (const QByteArray &reply : {bad, m_good.left(80), QByteArray()})
        EXPECT_FALSE(parseWeatherPacket(reply));

    EXPECT_EQ(unloggedCount(), 1u);
    EXPECT_EQ(historyCount(), 1);
    EXPECT_EQ(newestReading(), before);
    ASSERT_EQ(m_trace.size(), 6);
    EXPECT_EQ(m_trace[0], QStringLiteral("weatherMod: parseWeatherPacket"));
    EXPECT_TRUE(m_trace[1].startsWith(QStringLiteral("weatherMod: Failed CRC: ")));
    EXPECT_EQ(m_trace[3],
              QStringLiteral("weatherMod: parseWeatherPacket: Failed packet size test"));
    expectLocksFree();
}

TEST_F(WeatherStores, CapKeepsTheNewestReadingsAndReportsTheLossOnce)
{
    auto lossLines
        = [this] { return m_trace.filter(QStringLiteral("never reached the log")).size(); };
    const auto temperature = [](int n) { return static_cast<float>(n / 10.0); };
    int n = 0;
    // Fills the store to exactly kWeatherArrayCap with packets 0 to cap-1, so no reading has been
    // lost yet.
    for (; n < static_cast<int>(kWeatherArrayCap); ++n)
        ASSERT_TRUE(parseWeatherPacket(numberedPacket(m_good, n)));
    EXPECT_EQ(lossLines(), 0);

    ASSERT_TRUE(parseWeatherPacket(numberedPacket(m_good, n++)));
    ASSERT_TRUE(parseWeatherPacket(numberedPacket(m_good, n++)));
    const std::vector<WeatherItem> unlogged = testsupport::unloggedReadings();
    ASSERT_EQ(unlogged.size(), kWeatherArrayCap);
    // The two oldest went, the rest keep their order.
    EXPECT_EQ(unlogged.front().Temp_Outside, temperature(2));
    // Index 5000 now holds packet 5002, two ahead of its index because two readings were dropped.
    EXPECT_EQ(unlogged[5000].Temp_Outside, temperature(5002));
    EXPECT_EQ(unlogged.back(), *newestReading());
    // Two dropped readings give a single loss line.
    EXPECT_EQ(lossLines(), 1);
    EXPECT_EQ(historyCount(), static_cast<std::int64_t>(kWeatherArrayCap) + 2);
    // The last reading is number cap+1 counting from zero, so it sits in that slot modulo the ring
    // size.
    EXPECT_EQ(historyReadings()[(kWeatherArrayCap + 1) % kHistorySlots], newestReading());

    // After the export has emptied the store, a new loss is reported again.
    testsupport::emptyUnlogged();
    // Putting cap+1 readings into the emptied store overflows it by one, which is reported afresh.
    for (std::size_t i = 0; i <= kWeatherArrayCap; ++i)
        ASSERT_TRUE(parseWeatherPacket(m_good));
    EXPECT_EQ(lossLines(), 2);
    expectLocksFree();
}

// Readings stored whole (the seam of tests and tools) keep their place among the packets, also
// when the cap drops them.
TEST_F(WeatherStores, ReadingsStoredWholeKeepTheirPlace)
{
    WeatherItem whole;
    whole.Temp_Outside = 12.34f;
    whole.StationType = QStringLiteral("seam");
    ASSERT_TRUE(parseWeatherPacket(numberedPacket(m_good, 1)));
    // storeReading returns the stored reading, which equals the item given, and it counts in the
    // history like a packet.
    EXPECT_EQ(*storeReading(whole), whole);
    ASSERT_TRUE(parseWeatherPacket(numberedPacket(m_good, 3)));
    EXPECT_EQ(newestReading()->Temp_Outside, 0.3f);
    EXPECT_EQ(historyCount(), 3);
    std::vector<WeatherItem> unlogged = testsupport::unloggedReadings();
    ASSERT_EQ(unlogged.size(), 3u);
    EXPECT_EQ(unlogged[0].Temp_Outside, 0.1f);
    EXPECT_EQ(unlogged[1], whole);
    EXPECT_EQ(unlogged[2].Temp_Outside, 0.3f);

    // Three readings plus cap-2 more make cap+1, which drops only packet 1, so the whole item
    // becomes the oldest; one more packet then drops it too.
    for (std::size_t i = 0; i < kWeatherArrayCap - 2; ++i)
        ASSERT_TRUE(parseWeatherPacket(m_good));
    EXPECT_EQ(testsupport::unloggedReadings()[0], whole);
    ASSERT_TRUE(parseWeatherPacket(m_good));
    unlogged = testsupport::unloggedReadings();
    EXPECT_EQ(unlogged.size(), kWeatherArrayCap);
    EXPECT_EQ(unlogged[0].Temp_Outside, 0.3f);
    EXPECT_EQ(std::count(unlogged.begin(), unlogged.end(), whole), 0);
}

// The log's one way in: on the event loop a held lock is never waited for; a write that fails
// keeps the readings, one that succeeds empties the store.
TEST_F(WeatherStores, WriteUnloggedEmptiesOnlyAfterAWriteThatSucceeded)
{
    ASSERT_TRUE(parseWeatherPacket(m_good));
    ASSERT_TRUE(parseWeatherPacket(m_good));
    int calls = 0;
    const auto write = [&calls](bool ok) {
        // Each writer counts its calls and expects both stored readings; its return value tells
        // writeUnlogged whether the write succeeded.
        return [&calls, ok](const UnloggedReadings &readings) {
            ++calls;
            EXPECT_EQ(readings.size(), 2u);
            return ok;
        };
    };
    // While the test holds the store lock, writeUnlogged reports Busy without calling the writer,
    // as calls stays at 0.
    ASSERT_TRUE(arrayInUse().TrySignal());
    EXPECT_EQ(writeUnlogged(write(true)), UnloggedWrite::Busy);
    arrayInUse().Release();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(writeUnlogged(write(false)), UnloggedWrite::Kept);
    EXPECT_EQ(unloggedCount(), 2u);
    EXPECT_EQ(writeUnlogged(write(true)), UnloggedWrite::Emptied);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(unloggedCount(), 0u);
    EXPECT_TRUE(newestReading());
    expectLocksFree();
}

TEST(WeatherItemCopy, EqualAndIndependent)
{
    const QByteArray packet = consolefixtures::captures()["R6"];
    const Date moment = Date::fromQDateTime(QDateTime(QDate(2024, 1, 20), QTime(8, 0, 0)));
    // Decoding at a fixed moment makes the timestamp and the sunrise hour (20 for R6 at this
    // moment) predictable.
    const WeatherItem source = decodeWeatherPacket(packet, moment).item.value();
    WeatherItem copy = source.copy();
    EXPECT_EQ(copy, source);
    EXPECT_TRUE(isMissingDate(copy.Rain_Storm_StartDate));
    EXPECT_EQ(copy.TimeStamp.GMTOffset(), source.TimeStamp.GMTOffset());

    // Changing the copy's dates must leave the source's dates as they were, which the next two
    // checks confirm.
    copy.Sunrise.setHour(3);
    copy.TimeStamp.setTotalSeconds(copy.TimeStamp.TotalSeconds() + 60);
    EXPECT_EQ(source.Sunrise.Hour(), 20);
    EXPECT_EQ(source.TimeStamp, moment);
    EXPECT_NE(copy, source);
}
