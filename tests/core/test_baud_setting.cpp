#include "baud_setting.h"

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
                                         // Standard rates, the fresh default among them.
                                         {19200, 19200},
                                         {300, 300},
                                         {9600, 9600},
                                         {115200, 115200},
                                         {230400, 230400},
                                         // Neither.
                                         {0, 19200},
                                         {1, 19200},
                                         {3, 19200},
                                         {5, 19200},
                                         {11, 19200},
                                         {15, 19200},
                                         {19201, 19200},
                                         {-1, 19200},
                                         {250000, 19200}};
    for (const auto &[stored, rate] : cases)
        EXPECT_EQ(baudRateForSetting(stored), rate) << stored;
}

} // namespace
