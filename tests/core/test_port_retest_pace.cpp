#include "app.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int32_t kSecond = 60;
constexpr std::int32_t kMinute = 60 * kSecond;

// The tick `offset` after `start`, wrapping as the tick clock does.
std::int32_t after(std::int32_t start, std::int32_t offset)
{
    return std::int32_t(std::uint32_t(start) + std::uint32_t(offset));
}

// The offsets from `start` of the refreshes, one each `period` up to `span`, at which a pace lets
// the port test run.
std::vector<std::int32_t> triesAt(PortRetestPace &pace, std::int32_t start, std::int32_t span,
                                  std::int32_t period)
{
    std::vector<std::int32_t> tries;
    for (std::int32_t offset = period; offset <= span; offset += period) {
        if (pace.takeTurn(after(start, offset)))
            tries.push_back(offset);
    }
    return tries;
}

// Every refresh for the first five minutes after the start-up test, then the first refresh five
// minutes after the last try: a device that never answers is tried twenty times in the first five
// minutes and then twelve times an hour, not 240.
TEST(PortRetestPace, BriskForFiveMinutesThenEveryFiveMinutes)
{
    const struct
    {
        const char *name;
        std::int32_t start;
    } starts[] = {{"at program start", 0},
                  {"after a day", 24 * 60 * kMinute},
                  {"across the tick clock's wrap", INT32_MAX - 7 * kMinute}};
    for (const auto &s : starts) {
        SCOPED_TRACE(s.name);
        PortRetestPace pace;
        pace.restart(s.start);
        const std::vector<std::int32_t> tries = triesAt(pace, s.start, 16 * kMinute, 15 * kSecond);
        std::vector<std::int32_t> expected;
        for (std::int32_t t = 15 * kSecond; t < 5 * kMinute; t += 15 * kSecond)
            expected.push_back(t);
        for (const std::int32_t t : {9 * kMinute + 45 * kSecond, 14 * kMinute + 45 * kSecond})
            expected.push_back(t);
        EXPECT_EQ(tries, expected);
    }
}

// The Test and OK of the settings sheet start the brisk pace again; a refresh timer that fires a
// little early still finds the slow try due.
TEST(PortRetestPace, RestartAndEarlyRefreshes)
{
    PortRetestPace pace;
    pace.restart(0);
    EXPECT_TRUE(pace.takeTurn(4 * kMinute));
    EXPECT_FALSE(pace.takeTurn(6 * kMinute));
    EXPECT_FALSE(pace.takeTurn(8 * kMinute + 50 * kSecond));
    EXPECT_TRUE(pace.takeTurn(8 * kMinute + 58 * kSecond)) << "two seconds early is due";
    EXPECT_FALSE(pace.takeTurn(9 * kMinute + 13 * kSecond));

    pace.restart(10 * kMinute);
    EXPECT_TRUE(pace.takeTurn(10 * kMinute + 15 * kSecond));
    EXPECT_TRUE(pace.takeTurn(10 * kMinute + 30 * kSecond));
    EXPECT_TRUE(pace.takeTurn(14 * kMinute + 59 * kSecond));
    EXPECT_FALSE(pace.takeTurn(15 * kMinute + 14 * kSecond));

    // A pace never started counts from its first try.
    PortRetestPace fresh;
    EXPECT_TRUE(fresh.takeTurn(kMinute));
    EXPECT_TRUE(fresh.takeTurn(kMinute + 15 * kSecond));
}

} // namespace
