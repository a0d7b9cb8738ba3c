#include "baud_setting.h"

#include "plist_dict.h"
#include "trace_capture.h"

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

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

// A "Baud" that is no number, or a number the settings' range sets aside, is no rate either: it is
// told once, like 16 or 12345, and not taken silently for the fresh default.
TEST(BaudSetting, AStoredValueOfAnyKindThePortCannotUseIsToldOnce)
{
    const struct
    {
        const char *name;
        std::function<void(plistDict &)> store;
        const char *shown;
    } cases[] = {
        {"negative", [](plistDict &d) { d.SetInteger(QStringLiteral("Baud"), -1); }, "-1"},
        {"a code as text", [](plistDict &d) { d.SetString(QStringLiteral("Baud"), u"11"_s); },
         "\"11\""},
        {"a word", [](plistDict &d) { d.SetString(QStringLiteral("Baud"), u"fast"_s); },
         "\"fast\""},
        {"a boolean", [](plistDict &d) { d.SetBoolean(QStringLiteral("Baud"), true); }, "true"},
        {"beyond every rate", [](plistDict &d) { d.SetInteger(QStringLiteral("Baud"), 1e10); },
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plistDict connection;
        c.store(connection);
        testsupport::WarningLines warnings;
        for (int read = 0; read < 3; ++read)
            EXPECT_EQ(baudRateForStored(connection), 19200);
        ASSERT_EQ(warnings.lines.size(), 1) << warnings.lines.join(u'\n').toStdString();
        if (c.shown) {
            EXPECT_TRUE(warnings.lines[0].contains(QLatin1String(c.shown)))
                << warnings.lines[0].toStdString();
        }
        EXPECT_TRUE(warnings.lines[0].contains(QStringLiteral("using 19200 bit/s")));
    }

    // What the port can use passes without a word; so does a missing key, the fresh default.
    const std::pair<std::function<void(plistDict &)>, int> usable[] = {
        {[](plistDict &d) { d.SetInteger(QStringLiteral("Baud"), 8); }, 9600},
        {[](plistDict &d) { d.SetInteger(QStringLiteral("Baud"), 28800); }, 28800},
        {[](plistDict &d) { d.SetReal(QStringLiteral("Baud"), 4800); }, 4800},
        {[](plistDict &) {}, 19200},
    };
    testsupport::WarningLines warnings;
    for (const auto &[store, rate] : usable) {
        plistDict connection;
        store(connection);
        EXPECT_EQ(baudRateForStored(connection), rate);
    }
    EXPECT_TRUE(warnings.lines.isEmpty()) << warnings.lines.join(u'\n').toStdString();
}

} // namespace
