/*
 * Checks that moonPhase turns a date into an eighth of the lunar cycle, from 0 for new to 7 for
 * waning crescent. It checks that moonPhaseString names each eighth and gives an empty text
 * outside 0 to 7, and that the app's own moonPhase and moonPhaseString agree with the free
 * functions.
 */
#include "app.h"
#include "moon_phase.h"

#include <gtest/gtest.h>

namespace {

struct PhaseCase
{
    int year, month, day;
    int phase;
    const char *name;
};

class MoonPhaseTest : public testing::TestWithParam<PhaseCase>
{
};

TEST_P(MoonPhaseTest, PhaseAndName)
{
    const PhaseCase &c = GetParam();
    EXPECT_EQ(moonPhase(c.year, c.month, c.day), c.phase);
    EXPECT_EQ(moonPhaseString(c.phase), QString::fromUtf8(c.name));
    // The app's version, given the same date, must give the same eighth as the free function.
    EXPECT_EQ(app().moonPhase(c.year, c.month, c.day), c.phase);
}

// Dates of known phases in January 2000; 5 January comes to 7.81 eighths, which rounds to 8 and
// wraps to new; dates before 1900 count backwards into negative phases without a name.
INSTANTIATE_TEST_SUITE_P(
    Dates, MoonPhaseTest,
    testing::Values(PhaseCase{2000, 1, 6, 0, "New"}, PhaseCase{2000, 1, 14, 2, "First Quarter"},
                    PhaseCase{2000, 1, 21, 4, "Full"}, PhaseCase{2000, 1, 28, 6, "Last Quarter"},
                    PhaseCase{2000, 1, 1, 7, "Waning Crescent"}, PhaseCase{2000, 1, 5, 0, "New"},
                    PhaseCase{2024, 2, 24, 4, "Full"}, PhaseCase{1900, 1, 1, 0, "New"},
                    PhaseCase{1899, 12, 1, -1, ""}));

TEST(MoonPhaseNames, EveryPhaseAndOutsideValues)
{
    const char *names[] = {"New",  "Waxing Crescent", "First Quarter", "Waxing Gibbous",
                           "Full", "Waning Gibbous",  "Last Quarter",  "Waning Crescent"};
    for (int phase = 0; phase < 8; ++phase)
        EXPECT_EQ(app().moonPhaseString(phase), QString::fromLatin1(names[phase]));
    // 8 is not folded back to new here: the wrap belongs to moonPhase, and the name lookup takes
    // only 0 to 7.
    for (int outside : {8, -1, 100, -8})
        EXPECT_TRUE(moonPhaseString(outside).isEmpty()) << outside;
}

TEST(MoonPhaseToday, IsOneOfTheEightPhases)
{
    // Called without a date, the result depends on when the test runs, so only the range 0 to 7 is
    // checked.
    const int phase = app().moonPhase();
    EXPECT_GE(phase, 0);
    EXPECT_LE(phase, 7);
}

} // namespace
