#include "app.h"
#include "console_fixtures.h"
#include "missing_values.h"
#include "process_state.h"
#include "trace_capture.h"
#include "weather_mod.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace weatherMod;

namespace {

class WeatherStores : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::resetProcessState();
        m_good = QByteArray(1, '\x06') + consolefixtures::captures()["R1"];
        ASSERT_EQ(m_good.size(), 100);
        testsupport::captureTrace([this](const QString &line) { m_trace << line; });
    }
    void TearDown() override { testsupport::resetProcessState(); }

    void expectLocksFree()
    {
        EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
        EXPECT_EQ(weatherMod::historyArrayInUse().available(), 1);
    }

    QByteArray m_good;
    QStringList m_trace;
};

} // namespace

TEST_F(WeatherStores, EmptyBeforeTheFirstGoodPacket)
{
    EXPECT_TRUE(WeatherArray.empty());
    EXPECT_EQ(HistoryCounter, 0);
    for (const WeatherReading &slot : WeatherHistoryArray)
        EXPECT_FALSE(slot);
    EXPECT_FALSE(NewestWeather);
    EXPECT_FALSE(WeatherHighLows);
    EXPECT_FALSE(copyNewestWeather().has_value());
    EXPECT_FALSE(newestReading());
    EXPECT_EQ(unloggedCount(), 0u);
}

TEST_F(WeatherStores, FiftyOneReadingsFillTheRingAndWrapToSlotZero)
{
    std::vector<WeatherReading> stored;
    for (int i = 0; i < 51; ++i) {
        ASSERT_TRUE(parseWeatherPacket(m_good));
        stored.push_back(WeatherArray.back());
    }
    ASSERT_EQ(WeatherArray.size(), 51u);
    EXPECT_EQ(HistoryCounter, 51);
    EXPECT_EQ(WeatherHistoryArray[0], stored[50]);
    for (int slot = 1; slot < kHistorySlots; ++slot)
        EXPECT_EQ(WeatherHistoryArray[slot], stored[slot]) << slot;
    EXPECT_EQ(NewestWeather, stored[50]);
    // What the readers take through the store's own calls: the same objects.
    EXPECT_EQ(newestReading(), stored[50]);
    EXPECT_EQ(historyReadings(), WeatherHistoryArray);
    EXPECT_EQ(unloggedCount(), 51u);
    expectLocksFree();
}

TEST_F(WeatherStores, NewestReadingSurvivesTheLogExport)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(parseWeatherPacket(m_good));
    const WeatherReading newest = WeatherArray.back();
    // What the log export does after a completed write.
    WeatherArray.clear();

    EXPECT_EQ(NewestWeather, newest);
    const std::optional<WeatherItem> copy = copyNewestWeather();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, *newest);
    EXPECT_EQ(WeatherHistoryArray[2], newest);

    ASSERT_TRUE(parseWeatherPacket(m_good));
    ASSERT_EQ(WeatherArray.size(), 1u);
    EXPECT_EQ(WeatherArray.front(), NewestWeather);
    EXPECT_EQ(HistoryCounter, 4);
    expectLocksFree();
}

TEST_F(WeatherStores, RejectedPacketStoresNothing)
{
    ASSERT_TRUE(parseWeatherPacket(m_good));
    const WeatherReading before = NewestWeather;
    m_trace.clear();

    QByteArray bad = m_good;
    bad[50] = static_cast<char>(bad[50] ^ 0x10);
    for (const QByteArray &reply : {bad, m_good.left(80), QByteArray()})
        EXPECT_FALSE(parseWeatherPacket(reply));

    EXPECT_EQ(WeatherArray.size(), 1u);
    EXPECT_EQ(HistoryCounter, 1);
    EXPECT_EQ(NewestWeather, before);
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
    for (std::size_t i = 0; i < kWeatherArrayCap; ++i)
        ASSERT_TRUE(parseWeatherPacket(m_good));
    const WeatherReading second = WeatherArray[1];
    EXPECT_EQ(lossLines(), 0);

    ASSERT_TRUE(parseWeatherPacket(m_good));
    ASSERT_TRUE(parseWeatherPacket(m_good));
    EXPECT_EQ(WeatherArray.size(), kWeatherArrayCap);
    EXPECT_EQ(WeatherArray.front(), WeatherArray[0]);
    EXPECT_NE(WeatherArray.front(), second);
    EXPECT_EQ(WeatherArray.back(), NewestWeather);
    EXPECT_EQ(lossLines(), 1);
    EXPECT_EQ(HistoryCounter, static_cast<std::int64_t>(kWeatherArrayCap) + 2);
    EXPECT_EQ(WeatherHistoryArray[(kWeatherArrayCap + 1) % kHistorySlots], NewestWeather);

    // After the export has emptied the store, a new loss is reported again.
    WeatherArray.clear();
    for (std::size_t i = 0; i <= kWeatherArrayCap; ++i)
        ASSERT_TRUE(parseWeatherPacket(m_good));
    EXPECT_EQ(lossLines(), 2);
    expectLocksFree();
}

TEST(WeatherItemCopy, EqualAndIndependent)
{
    const QByteArray packet = consolefixtures::captures()["R6"];
    const Date moment = Date::fromQDateTime(QDateTime(QDate(2024, 1, 20), QTime(8, 0, 0)));
    const WeatherItem source = decodeWeatherPacket(packet, moment).item.value();
    WeatherItem copy = source.copy();
    EXPECT_EQ(copy, source);
    EXPECT_TRUE(isMissingDate(copy.Rain_Storm_StartDate));
    EXPECT_EQ(copy.TimeStamp.GMTOffset(), source.TimeStamp.GMTOffset());

    copy.Sunrise.setHour(3);
    copy.TimeStamp.setTotalSeconds(copy.TimeStamp.TotalSeconds() + 60);
    EXPECT_EQ(source.Sunrise.Hour(), 20);
    EXPECT_EQ(source.TimeStamp, moment);
    EXPECT_NE(copy, source);
}
