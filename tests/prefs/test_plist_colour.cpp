// Colours stored as six-digit hexadecimal "string" entries.
#include "plist.h"
#include "plist_dict.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class PlistColourTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Members initialise in declaration order, so dir exists before file takes a path inside it,
    // and root is bound only after file has built its root.
    plist file{dir.filePath(QStringLiteral("never-written.plist"))};
    plistDict &root = *file.root;
};

TEST_F(PlistColourTest, SetAndGetRoundTrip)
{
    struct Case
    {
        plistColor colour;
        QString text;
    };
    // Each component becomes two uppercase hex digits, so {1, 32, 0} gives 01, 20 and 00, which is
    // "012000".
    const std::vector<Case> cases = {
        {{1, 32, 0}, "012000"},
        {{0, 0, 0}, "000000"},
        {{255, 255, 255}, "FFFFFF"},
        {{171, 205, 239}, "ABCDEF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        root.SetColor("c", c.colour);
        EXPECT_EQ(root.GetType("c"), "string");
        EXPECT_EQ(root.values.value("c"), c.text);
        // The default of true makes a missing searched entry fail this check.
        EXPECT_FALSE(root.searched.value("c", true));
        const plistColor back = root.GetColor("c");
        EXPECT_EQ(back, c.colour);
        EXPECT_FALSE(file.error);
    }
}

TEST_F(PlistColourTest, ReadsStringEntriesOfAnyForm)
{
    struct Case
    {
        QString text;
        plistColor colour;
    };
    // An invalid pair reads as 0, as with "zz" in "zz2000", and short, empty or overlong strings
    // still produce a colour.
    const std::vector<Case> cases = {
        {"abcdef", {171, 205, 239}}, {"0a0B0c", {10, 11, 12}}, {"zz2000", {0, 32, 0}},
        {"12", {18, 0, 18}},         {"", {0, 0, 0}},          {"1234567", {18, 52, 103}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        root.SetString("c", c.text);
        EXPECT_EQ(root.GetColor("c"), c.colour);
    }
}

// A missing key returns the default and stores it as well, so {16, 1, 2} is saved as "100102".
TEST_F(PlistColourTest, AbsentKeyStoresTheDefault)
{
    EXPECT_EQ(root.GetColor("black"), plistColor{});
    EXPECT_EQ(root.values.value("black"), "000000");
    EXPECT_EQ(root.GetColor("given", plistColor{16, 1, 2}), (plistColor{16, 1, 2}));
    EXPECT_EQ(root.values.value("given"), "100102");
}

// A non-string entry gives the zero colour rather than the default passed in, sets the file error
// and leaves the stored value unchanged.
TEST_F(PlistColourTest, OtherTypesAreRefused)
{
    root.SetInteger("n", 7);
    EXPECT_EQ(root.GetColor("n", plistColor{1, 2, 3}), plistColor{});
    EXPECT_TRUE(file.error);
    EXPECT_EQ(file.errorMessage, "Type Mismatch: n is a integer");
    EXPECT_EQ(root.GetType("n"), "integer");
    EXPECT_EQ(root.values.value("n"), "7");

    root.SetBoolean("b", true);
    root.SetColor("b", plistColor{1, 1, 1});
    EXPECT_EQ(file.errorMessage, "Type Mismatch: b is a boolean");
    EXPECT_EQ(root.values.value("b"), "true");

    root.child("node");
    EXPECT_EQ(root.GetColor("node"), plistColor{});
    EXPECT_EQ(file.errorMessage, "Type Mismatch: node is a dict");
}

TEST_F(PlistColourTest, AppendColourOnlyToArrays)
{
    root.AddArray("list");
    plistDict *list = root.child("list");
    list->AppendString("a");
    list->AppendString("b");
    list->AppendColor(plistColor{0, 128, 255});
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->GetType("2"), "string");
    EXPECT_EQ(list->values.value("2"), "0080FF");

    // On a dict that is not an array, AppendColor adds nothing and only sets an error, so root
    // still holds just the list.
    root.AppendColor(plistColor{});
    EXPECT_EQ(root.count(), 1);
    EXPECT_EQ(file.errorMessage, "root is not an array");
}

} // namespace
