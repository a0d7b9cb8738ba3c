/*
 * Checks that decimal degrees become the degrees-and-minutes text of a position, with two degree
 * digits for a latitude and three for a longitude and minutes to two decimals. It also checks that
 * the app's ConvertCoordsToLORAN gives the same text, or an empty one wherever coordinateText
 * refuses the position. A last test covers coordinateNumber, which reads only the number at the
 * start of a text.
 */
#include "app.h"
#include "coordinates.h"

#include <gtest/gtest.h>

namespace {

struct CoordinateCase
{
    const char *text;
    bool isLongitude;
    // nullptr: the position is refused.
    const char *expected;
};

class CoordinateTextTest : public testing::TestWithParam<CoordinateCase>
{
};

TEST_P(CoordinateTextTest, DegreesAndMinutes)
{
    const CoordinateCase &c = GetParam();
    // For "40.7128", 0.7128 × 60 = 42.768 minutes, which rounds to 42.77 and gives "4042.77"; a
    // longitude of 74.0060 is padded to three degree digits, giving "07400.36".
    const auto text = coordinateText(QString::fromUtf8(c.text), c.isLongitude);
    if (!c.expected) {
        // The streamed message is built only when the expectation fails, which is when text holds
        // a value, so the dereference never meets an empty optional.
        EXPECT_FALSE(text.has_value()) << text->toStdString();
        EXPECT_TRUE(app().ConvertCoordsToLORAN(QString::fromUtf8(c.text), c.isLongitude).isEmpty());
        return;
    }
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QString::fromLatin1(c.expected));
    EXPECT_EQ(app().ConvertCoordsToLORAN(QString::fromUtf8(c.text), c.isLongitude),
              QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Plain, CoordinateTextTest,
    testing::Values(
        CoordinateCase{"45.5", false, "4530.00"}, CoordinateCase{"122.25", true, "12215.00"},
        CoordinateCase{"74.0060", true, "07400.36"}, CoordinateCase{"40.7128", false, "4042.77"},
        CoordinateCase{"45.123456", false, "4507.41"}, CoordinateCase{"45", false, "4500.00"},
        CoordinateCase{"", false, "0000.00"}, CoordinateCase{"", true, "00000.00"},
        CoordinateCase{".5", false, "0030.00"}, CoordinateCase{"45.5.3", false, "4530.00"},
        CoordinateCase{"12abc", false, "1200.00"}, CoordinateCase{"100.5", true, "10030.00"},
        CoordinateCase{"33.25", false, "3315.00"}, CoordinateCase{"151.5", true, "15130.00"}));

// Minutes that round to 60.00 carry into the degrees; the sign is the hemisphere letter's business;
// positions beyond the poles or the date line are refused.
INSTANTIATE_TEST_SUITE_P(
    Mended, CoordinateTextTest,
    testing::Values(
        CoordinateCase{"9.999999", false, "1000.00"},
        CoordinateCase{"179.9999999", true, "18000.00"}, CoordinateCase{"-0.5", false, "0030.00"},
        CoordinateCase{"-45.5", false, "4530.00"}, CoordinateCase{"-122.25", true, "12215.00"},
        CoordinateCase{"90", false, "9000.00"}, CoordinateCase{"89.9999999", false, "9000.00"},
        CoordinateCase{"180.0", true, "18000.00"}, CoordinateCase{"100.5", false, nullptr},
        CoordinateCase{"90.01", false, nullptr}, CoordinateCase{"90.9999999", false, nullptr},
        CoordinateCase{"180.5", true, nullptr}, CoordinateCase{"-181", true, nullptr},
        CoordinateCase{"99999999999999999999", true, nullptr}));

// As with the "12abc" and "45.5.3" cases above, reading stops at the first character that cannot
// continue a number; a text with no number, or only a sign, reads as 0.
TEST(CoordinateNumber, NumberAtTheStartOfTheText)
{
    const std::pair<const char *, double> cases[] = {
        {"45.", 45}, {"-45.", -45}, {".5", 0.5}, {".5.3", 0.5}, {"12abc", 12},
        {"", 0},     {"abc", 0},    {"-", 0},    {"0.000", 0},  {"-.25", -0.25},
    };
    for (const auto &[text, number] : cases)
        EXPECT_DOUBLE_EQ(coordinateNumber(QString::fromLatin1(text)), number) << text;
}

} // namespace
