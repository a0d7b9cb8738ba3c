/*
 * Checks the routines that turn numbers into text and back: Format against a table of patterns,
 * Str and Val on integers, doubles and singles, toInteger and ValInteger, and Hex. Table-driven
 * tests loop with EXPECT_EQ and a message naming the row, so every failing row is reported, not
 * just the first. A random round trip ties Str to Val: each finite double, and its conversion to a
 * single, must read back bit for bit. The rounding cases expect half away from zero applied to the
 * shortest decimal text of the value.
 */
#include "number_format.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

// Failure messages show texts, not the bytes of QString.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// One row of kFormatCases: the value, the pattern it is formatted with, and the text Format must
// return.
struct FormatCase
{
    double value;
    // As the rows show, each '0' place is filled with a zero when no digit is there, and a '#'
    // place is dropped when empty; "00" on 7.0 gives "07", but "##.##" on 72.0 gives "72".
    const char *pattern;
    const char *expected;
};

// Every pattern the system formats with. Expected digits of the rounding cases were checked with
// Python's decimal module: Decimal(repr(x)).quantize(..., ROUND_HALF_UP), which rounds the
// shortest decimal text half away from zero.
const FormatCase kFormatCases[] = {
    // Temperatures of the windows.
    {72.0, "-##.0", "72.0"},
    {22.2222222, "-##.0", "22.2"},
    {-5.0, "-##.0", "-5.0"},
    {0.4, "-##.0", "0.4"},
    {0.05, "-##.0", "0.1"},
    {0.15, "-##.0", "0.2"},
    {-0.05, "-##.0", "-0.1"},
    {0.04, "-##.0", "0.0"},
    {-0.04, "-##.0", "0.0"},
    {0.0, "-##.0", "0.0"},
    {-0.0, "-##.0", "0.0"},
    {99.95, "-##.0", "100.0"},
    {-99.95, "-##.0", "-100.0"},
    {1e20, "-##.0", "100000000000000000000.0"},
    {static_cast<double>(72.3f), "-##.0", "72.3"},
    // Floating windows and the status texts.
    {72.5, "-##", "73"},
    {-72.5, "-##", "-73"},
    {0.4, "-##", "0"},
    {-0.4, "-##", "0"},
    {-0.5, "-##", "-1"},
    {1234.4, "-##", "1234"},
    // Integer value texts of the preferences.
    {0.0, "-#", "0"},
    {60000.0, "-#", "60000"},
    {-3.0, "-#", "-3"},
    {2.5, "-#", "3"},
    {-2147483648.0, "-#", "-2147483648"},
    {1e15, "-#", "1000000000000000"},
    // CWOP fields: zeros fill, the minus sign takes one of their places.
    {7.0, "00", "07"},
    {6.5, "00", "07"},
    {0.0, "00", "00"},
    {123.0, "00", "123"},
    {7.0, "000", "007"},
    {72.4, "000", "072"},
    {1000.0, "000", "1000"},
    {-1.0, "000", "-01"},
    {-0.6, "000", "-01"},
    {-0.4, "000", "000"},
    {-5.5, "000", "-06"},
    {-99.0, "000", "-99"},
    {-100.0, "000", "-100"},
    {10132.4, "00000", "10132"},
    {999.5, "00000", "01000"},
    // Log columns.
    {72.456, "##.##", "72.46"},
    {72.0, "##.##", "72"},
    {72.5, "##.##", "72.5"},
    {0.4, "##.##", "0.4"},
    {-0.4, "##.##", "-0.4"},
    {-12.345, "##.##", "-12.35"},
    {0.004, "##.##", "0"},
    {-0.004, "##.##", "0"},
    {2.675, "##.##", "2.68"},
    // Coordinates.
    {4530.0, "0000.00", "4530.00"},
    {45.5, "0000.00", "0045.50"},
    {0.0, "0000.00", "0000.00"},
    {12215.0, "00000.00", "12215.00"},
    {0.0, "00000.00", "00000.00"},
    {123456.789, "00000.00", "123456.79"},
    {7.0, "#0.0000", "7.0000"},
    {45.123456, "#0.0000", "45.1235"},
    {123.45, "#0.0000", "123.4500"},
    {123.45, "##0.0000", "123.4500"},
    {0.0, "#0.0000", "0.0000"},
    {0.00005, "#0.0000", "0.0001"},
    {-0.00004, "#0.0000", "0.0000"},
    {-0.00005, "#0.0000", "-0.0001"},
    {7.0, "##.0000", "7.0000"},
    {123.45, "###.0000", "123.4500"},
    {0.0, "0.0000", "0.0000"},
    // Console battery.
    {12.5, "##.0#", "12.5"},
    {12.25, "##.0#", "12.25"},
    {12.0, "##.0#", "12.0"},
    {4.678, "##.0#", "4.68"},
    {4.699, "##.0#", "4.7"},
    {0.996, "##.0#", "1.0"},
    {0.004, "##.0#", "0.0"},
    // Rounding on the decimal text, not on the binary value below the half.
    {2.675, "#.00", "2.68"},
    {2.665, "#.00", "2.67"},
    {1.005, "#.00", "1.01"},
    {9.995, "#.00", "10.00"},
    {0.4, "#.00", "0.40"},
    {0.4, ".00", "0.40"},
};

TEST(FormatTest, PatternTable)
{
    for (const FormatCase &c : kFormatCases) {
        // The table holds ASCII char pointers, so both texts are built with fromLatin1 before the
        // QString comparison.
        EXPECT_EQ(Format(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected))
            << "Format(" << c.value << ", \"" << c.pattern << "\")";
    }
}

TEST(FormatTest, LargestDoubleIsWrittenWithAllItsDigits)
{
    // The largest double is 1.7976931348623157e308: its 17 shortest digits followed by 292 zeros
    // make the 309 integer digits of a number of that size.
    const QString expected = QStringLiteral("17976931348623157") + QString(292, QLatin1Char('0'));
    EXPECT_EQ(Format(std::numeric_limits<double>::max(), QStringLiteral("-#")), expected);
    // With "-##.0" the negative extreme keeps its sign and the one fraction digit the pattern asks
    // for, even at this width.
    EXPECT_EQ(Format(-std::numeric_limits<double>::max(), QStringLiteral("-##.0")),
              QLatin1Char('-') + expected + QStringLiteral(".0"));
}

TEST(FormatTest, NanAndInfinitiesGetTheirWords)
{
    // Non-finite values get their words whatever the pattern, even a zero-filled "000" that would
    // otherwise pad.
    EXPECT_EQ(Format(std::nan(""), QStringLiteral("-##.0")), QStringLiteral("nan"));
    EXPECT_EQ(Format(HUGE_VAL, QStringLiteral("000")), QStringLiteral("+infinity"));
    EXPECT_EQ(Format(-HUGE_VAL, QStringLiteral("##.##")), QStringLiteral("-infinity"));
}

TEST(StrTest, Integers)
{
    EXPECT_EQ(Str(0), QStringLiteral("0"));
    EXPECT_EQ(Str(-1), QStringLiteral("-1"));
    EXPECT_EQ(Str(60000), QStringLiteral("60000"));
    // The most negative values have a magnitude one greater than the type's maximum; the full
    // texts show that magnitude is still written whole.
    EXPECT_EQ(Str(std::numeric_limits<int>::min()), QStringLiteral("-2147483648"));
    EXPECT_EQ(Str(std::numeric_limits<std::int64_t>::min()),
              QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(Str(std::numeric_limits<std::int64_t>::max()), QStringLiteral("9223372036854775807"));
    EXPECT_EQ(Str(qint64(1234567890123)), QStringLiteral("1234567890123"));
}

// One row of kDoubleCases: a double and the fixed-notation text Str must give for it.
struct GeneralCase
{
    double value;
    const char *expected;
};

// Expected texts: Python's repr of the same double, written out in fixed notation with
// format(Decimal(repr(x)), 'f').
const GeneralCase kDoubleCases[] = {
    {0.0, "0"},
    {-0.0, "0"},
    {5.0, "5"},
    {0.1, "0.1"},
    {0.4, "0.4"},
    {-0.4, "-0.4"},
    {1.25, "1.25"},
    {29.92, "29.92"},
    {0.1 + 0.2, "0.30000000000000004"},
    {1.0 / 3.0, "0.3333333333333333"},
    {123456.789, "123456.789"},
    {1e20, "100000000000000000000"},
    {1e23, "100000000000000000000000"},
    {1e-7, "0.0000001"},
    {static_cast<double>(0.1f), "0.10000000149011612"},
    {static_cast<double>(72.3f), "72.30000305175781"},
};

TEST(StrTest, DoubleShortestFixedText)
{
    for (const GeneralCase &c : kDoubleCases)
        EXPECT_EQ(Str(c.value), QString::fromLatin1(c.expected)) << c.expected;
}

TEST(StrTest, DoubleExtremes)
{
    EXPECT_EQ(Str(std::numeric_limits<double>::max()),
              QStringLiteral("17976931348623157") + QString(292, QLatin1Char('0')));
    // denorm_min is about 4.94e-324, and its shortest text that reads back is 5e-324, so the
    // expected text is "0." with 323 zeros and a final 5.
    EXPECT_EQ(Str(std::numeric_limits<double>::denorm_min()),
              QStringLiteral("0.") + QString(323, QLatin1Char('0')) + QLatin1Char('5'));
}

// The float field makes the single overload of Str apply: 72.3f gives "72.3" here, but
// "72.30000305175781" once widened to double in kDoubleCases.
struct SingleCase
{
    float value;
    const char *expected;
};

// Expected texts: the fewest significant digits ('%.{n}g' in Python) that read back to the same
// single through struct.pack('f'), written out in fixed notation.
const SingleCase kSingleCases[] = {
    {0.0f, "0"},
    {-0.0f, "0"},
    {0.1f, "0.1"},
    {0.2f, "0.2"},
    {72.3f, "72.3"},
    {-72.3f, "-72.3"},
    {29.921f, "29.921"},
    {1.0f / 3.0f, "0.33333334"},
    {16777216.0f, "16777216"},
    {1e20f, "100000000000000000000"},
    {1e-7f, "0.0000001"},
    {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000"},
};

TEST(StrTest, SingleShortestFixedText)
{
    for (const SingleCase &c : kSingleCases)
        EXPECT_EQ(Str(c.value), QString::fromLatin1(c.expected)) << c.expected;
}

TEST(StrTest, NanAndInfinities)
{
    EXPECT_EQ(Str(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("nan"));
    EXPECT_EQ(Str(std::numeric_limits<double>::infinity()), QStringLiteral("+infinity"));
    EXPECT_EQ(Str(-std::numeric_limits<float>::infinity()), QStringLiteral("-infinity"));
    // Val reads back the words Str writes, so NaN and both infinities survive a store and load as
    // well.
    EXPECT_TRUE(std::isnan(Val(Str(std::numeric_limits<double>::quiet_NaN()))));
    EXPECT_EQ(Val(Str(std::numeric_limits<double>::infinity())), HUGE_VAL);
    EXPECT_EQ(Val(Str(-std::numeric_limits<double>::infinity())), -HUGE_VAL);
}

// Every finite double and single written by Str reads back bit for bit through Val: the
// preferences store writes reals with Str and reads them with Val.
TEST(StrTest, ValReadsEveryStrBack)
{
    // A fixed seed gives the same 20000 values on every run, so a failure can be repeated.
    std::mt19937_64 random(20091207);
    int checked = 0;
    while (checked < 20000) {
        const std::uint64_t bits = random();
        double value;
        // Random 64-bit patterns copied into a double cover every exponent and sign, subnormals
        // included; memcpy is the defined way to reuse the bits.
        std::memcpy(&value, &bits, sizeof value);
        // NaN and infinity patterns are skipped without counting, so exactly 20000 finite values
        // are checked.
        if (!std::isfinite(value))
            continue;
        ++checked;
        const double back = Val(Str(value));
        ASSERT_EQ(back, value) << Str(value).toStdString();

        // Doubles beyond the single range become infinite when narrowed; the check below skips
        // them, because Str writes those as words, not digits.
        const auto single = static_cast<float>(value);
        if (std::isfinite(single)) {
            // Val returns a double, so narrowing its result back must give the same single: the
            // few digits Str writes for a single are enough to pick it out.
            ASSERT_EQ(static_cast<float>(Val(Str(single))), single) << Str(single).toStdString();
        }
    }
}

// One row of kValCases: an input text and the double Val must read from it.
struct ValCase
{
    const char *text;
    double expected;
};

// The rows show how Val reads: leading blanks are skipped, the longest leading number is read and
// the rest ignored, and 0 comes back when no number starts. "1e" reads as 1 because an exponent
// with no digits is dropped; "1,5" reads as 1 and "0x10" as 0; "1e-400" underflows to 0.
const ValCase kValCases[] = {
    {"42", 42},
    {"  42", 42},
    {"\t-3.5", -3.5},
    {"+7", 7},
    {"", 0},
    {"   ", 0},
    {"abc", 0},
    {"12abc", 12},
    {"1.5.6", 1.5},
    {".5", 0.5},
    {"-.5", -0.5},
    {"5.", 5},
    {".", 0},
    {"-", 0},
    {"+-1", 0},
    {"1e3", 1000},
    {"1E-2", 0.01},
    {"2.5e+2x", 250},
    {"1e", 1},
    {"1e+", 1},
    {"1e-x", 1},
    {"1,5", 1},
    {"0x10", 0},
    {"1 000", 1},
    {"00012", 12},
    {"72.30000305175781", 72.30000305175781},
    {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
    {"1e-400", 0},
    {"0e999999999999999999", 0},
    {"Information", 0},
    {"infinite", 0},
    {"nano", 0},
    {"\xd9\xa3", 0},
};

TEST(ValTest, Table)
{
    // fromUtf8 turns multibyte rows into single characters, so they are judged as characters
    // rather than as raw bytes.
    for (const ValCase &c : kValCases)
        EXPECT_EQ(Val(QString::fromUtf8(c.text)), c.expected) << '"' << c.text << '"';
}

TEST(ValTest, OutOfRangeAndWords)
{
    // Overflow gives HUGE_VAL with the sign of the text, even when the exponent itself has far
    // more digits than an integer holds.
    EXPECT_EQ(Val(QStringLiteral("1e400")), HUGE_VAL);
    EXPECT_EQ(Val(QStringLiteral("-1e400")), -HUGE_VAL);
    EXPECT_EQ(Val(QStringLiteral("1e99999999999999999999")), HUGE_VAL);
    EXPECT_EQ(Val(QStringLiteral(" -Infinity ")), -HUGE_VAL);
    EXPECT_EQ(Val(QStringLiteral("inf")), HUGE_VAL);
    EXPECT_EQ(Val(QStringLiteral("+INF")), HUGE_VAL);
    EXPECT_TRUE(std::isnan(Val(QStringLiteral("NaN"))));
    // "-0" reads as a zero, and Str writes it as "0", the same as both zero rows of the tables.
    EXPECT_EQ(Str(Val(QStringLiteral("-0"))), QStringLiteral("0"));
}

// toInteger drops the fraction toward zero, maps NaN to 0, and clamps anything outside int32 to
// its limits; 2147483647.5 and -2147483648.9 sit just past those edges. ValInteger applies the
// same rules to what Val reads, so "3.99" gives 3.
TEST(IntegerTest, TruncatesTowardZeroAndSaturates)
{
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(toInteger(2.9), 2);
    EXPECT_EQ(toInteger(-2.9), -2);
    EXPECT_EQ(toInteger(-0.5), 0);
    EXPECT_EQ(toInteger(std::nan("")), 0);
    EXPECT_EQ(toInteger(1e10), max);
    EXPECT_EQ(toInteger(-1e10), min);
    EXPECT_EQ(toInteger(2147483647.5), max);
    EXPECT_EQ(toInteger(-2147483648.9), min);
    EXPECT_EQ(toInteger(HUGE_VAL), max);
    EXPECT_EQ(toInteger(-HUGE_VAL), min);
    EXPECT_EQ(ValInteger(QStringLiteral("60000")), 60000);
    EXPECT_EQ(ValInteger(QStringLiteral("-1")), -1);
    EXPECT_EQ(ValInteger(QStringLiteral("3.99")), 3);
    EXPECT_EQ(ValInteger(QStringLiteral("99999999999")), max);
    EXPECT_EQ(ValInteger(QStringLiteral("nan")), 0);
}

// Hex writes upper-case digits. The second argument is a minimum width filled with leading zeros;
// without it no padding is added, so Hex(0) is "0" and the largest uint64 is sixteen F digits.
TEST(HexTest, UpperCaseFilledWithZeros)
{
    EXPECT_EQ(Hex(0, 2), QStringLiteral("00"));
    EXPECT_EQ(Hex(10, 2), QStringLiteral("0A"));
    EXPECT_EQ(Hex(255, 2), QStringLiteral("FF"));
    EXPECT_EQ(Hex(0x1234), QStringLiteral("1234"));
    EXPECT_EQ(Hex(0xABCDEF, 6), QStringLiteral("ABCDEF"));
    EXPECT_EQ(Hex(0), QStringLiteral("0"));
    EXPECT_EQ(Hex(std::numeric_limits<std::uint64_t>::max()), QStringLiteral("FFFFFFFFFFFFFFFF"));
}

} // namespace
