#include "baud_setting.h"

#include "trace_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(BaudSetting, StoredCodesRatesAndEverythingElse)
{
    const std::pair<int, int> cases[] = {// Codes the settings window stores.
                                         {2, 1200},
                                         {4, 2400},
                                         {6, 4800},
                                         {8, 9600},
                                         {9, 14400},
                                         {10, 19200},
                                         // The port's other codes.
                                         {0, 300},
                                         {3, 1800},
                                         {11, 28800},
                                         {15, 230400},
                                         // Rates the port can set, the fresh default among them.
                                         {19200, 19200},
                                         {300, 300},
                                         {28800, 28800},
                                         {115200, 115200},
                                         {230400, 230400},
                                         // Neither.
                                         {16, 19200},
                                         {19201, 19200},
                                         {-1, 19200},
                                         {250000, 19200}};
    for (const auto &[stored, rate] : cases)
        EXPECT_EQ(baudRateForSetting(stored), rate) << stored;
}

// The settings are read at start and at every OK: a value the port cannot use is told once, with
// the rate used instead, and another such value is news again.
TEST(BaudSetting, AValueThePortCannotSetIsToldOnce)
{
    testsupport::WarningLines warnings;
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(baudRateForSetting(12345), 19200);
    EXPECT_EQ(baudRateForSetting(11), 28800);
    ASSERT_EQ(warnings.lines.size(), 1) << warnings.lines.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.lines[0].contains(QStringLiteral("12345")));
    EXPECT_TRUE(warnings.lines[0].contains(QStringLiteral("using 19200 bit/s")));
    EXPECT_EQ(baudRateForSetting(99), 19200);
    EXPECT_EQ(warnings.lines.size(), 2);
}

} // namespace
