// Find and FindNext over the scalar values of a tree, with the search marks of each node.
#include "plist.h"
#include "plist_dict.h"
#include "plist_search.h"

#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

// Gives googletest a readable form for QString values, so a failed comparison shows the text in
// quotes rather than raw bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Members are built in declaration order, so dir must come before file (whose path it supplies)
// and file before root and search, which both refer to it.
class PlistSearchTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    plist file{dir.filePath(QStringLiteral("never-written.plist"))};
    plistDict &root = *file.root;
    plistSearch search{file};

    // The body is copied because QTextStream reads from a modifiable QString; the loaded node is
    // named "root", which is the name hit() later prints for top-level hits.
    void loadBody(const QString &body)
    {
        QString text = body;
        QTextStream stream(&text);
        root.Load(&stream, QStringLiteral("root"), false, nullptr, &file, true);
    }
    // Folds the four found fields into one string such as "root/Name=my station(string)", so a
    // single comparison checks dictionary name, key, value and type together; it is empty when
    // nothing is found.
    QString hit() const
    {
        return search.foundDict ? search.foundDict->name + u'/' + search.foundKey + u'='
                + search.foundValue + u'(' + search.foundType + u')'
                                : QString();
    }
};

// After the only match has been reported it is marked, so FindNext with the same text fails, while
// a new Find clears the marks and reports it again.
TEST_F(PlistSearchTest, SingleHitReportedOnceUntilANewFind)
{
    root.SetString("Name", "my station");
    root.SetInteger("Port", 3);
    EXPECT_TRUE(search.Find("station"));
    EXPECT_EQ(search.foundDict, &root);
    EXPECT_EQ(hit(), "root/Name=my station(string)");
    EXPECT_FALSE(search.FindNext("station"));
    // A failed FindNext keeps the last hit.
    EXPECT_EQ(hit(), "root/Name=my station(string)");
    EXPECT_TRUE(search.Find("station"));
}

// The walk descends into x-dict between first and last, so the order is depth first in key order;
// the key x-dict itself contains the text but is never reported, and neither is the empty dict.
TEST_F(PlistSearchTest, DepthFirstInKeyOrderAndNodeKeysNeverMatch)
{
    loadBody("<key>first</key><string>x1</string>\n"
             "<key>x-dict</key><dict>\n"
             "<key>inner</key><string>x2</string>\n"
             "<key>empty</key><dict/>\n"
             "</dict>\n"
             "<key>list</key><array><string>a</string><integer>10</integer></array>\n"
             "<key>last</key><string>x3</string>\n"
             "<key>lt</key><string>&lt;x&gt;</string>\n");
    QStringList hits;
    // Find starts the walk and each FindNext continues it until nothing unmarked is left.
    for (bool found = search.Find("x"); found; found = search.FindNext("x"))
        hits << hit();
    EXPECT_EQ(hits,
              (QStringList{"root/first=x1(string)", "x-dict/inner=x2(string)",
                           "root/last=x3(string)", "root/lt=<x>(string)"}));
    EXPECT_FALSE(file.error);

    // The numeric element of the array is found by its text; decoded text matches "<".
    EXPECT_TRUE(search.FindNext("1"));
    EXPECT_EQ(hit(), "root/first=x1(string)");
    EXPECT_TRUE(search.FindNext("1"));
    EXPECT_EQ(hit(), "list/1=10(integer)");
    EXPECT_TRUE(search.Find("<"));
    EXPECT_EQ(hit(), "root/lt=<x>(string)");
    // The search changed nothing in the tree.
    EXPECT_EQ(root.child("x-dict")->child("empty")->count(), 0);
    // The five keys are first, x-dict, list, last and lt.
    EXPECT_EQ(root.count(), 5);
}

// Setting a after it was reported clears its mark, so the next FindNext reports a again before
// going on to b.
TEST_F(PlistSearchTest, SettingAValueMakesItReportableAgain)
{
    root.SetString("a", "match");
    root.SetString("b", "match");
    EXPECT_TRUE(search.Find("match"));
    EXPECT_EQ(search.foundKey, "a");
    root.SetString("a", "match again");
    EXPECT_TRUE(search.FindNext("match"));
    EXPECT_EQ(search.foundKey, "a");
    EXPECT_TRUE(search.FindNext("match"));
    EXPECT_EQ(search.foundKey, "b");
    EXPECT_FALSE(search.FindNext("match"));
}

// FindNext with a text other than lastSearch acts like a new Find: it reports b first, then c on
// the next call.
TEST_F(PlistSearchTest, FindNextWithANewTextStartsOver)
{
    root.SetString("a", "red");
    root.SetString("b", "green");
    root.SetString("c", "greenish");
    EXPECT_TRUE(search.Find("red"));
    EXPECT_TRUE(search.FindNext("green"));
    EXPECT_EQ(search.foundKey, "b");
    EXPECT_EQ(search.lastSearch, "green");
    EXPECT_TRUE(search.FindNext("green"));
    EXPECT_EQ(search.foundKey, "c");
}

TEST_F(PlistSearchTest, NoMatchLeavesFoundFieldsEmpty)
{
    // Matching is case sensitive, so RED misses red, and the empty text matches nothing at all.
    const std::vector<QString> texts = {"absent", "", "RED"};
    root.SetString("a", "red");
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(search.Find(text));
        EXPECT_EQ(search.foundDict, nullptr);
        EXPECT_TRUE(search.foundKey.isEmpty());
        EXPECT_TRUE(search.foundValue.isEmpty());
        EXPECT_TRUE(search.foundType.isEmpty());
    }
}

// The two hits come in key order, k inside A then top; ClearSearch on A clears only the marks
// under A, so k is found once more while top stays marked.
TEST_F(PlistSearchTest, ClearSearchClearsMarksBelowTheNode)
{
    root.child("A")->child("B")->SetString("k", "v");
    root.SetString("top", "v");
    EXPECT_TRUE(search.Find("v"));
    EXPECT_TRUE(search.FindNext("v"));
    EXPECT_FALSE(search.FindNext("v"));
    plistSearch::ClearSearch(root.child("A"));
    EXPECT_TRUE(search.FindNext("v"));
    EXPECT_EQ(search.foundKey, "k");
    EXPECT_FALSE(search.FindNext("v"));
}

} // namespace
