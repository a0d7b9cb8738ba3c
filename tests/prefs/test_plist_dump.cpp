// The clipboard listing of a node and of a whole file.
#include "plist.h"
#include "plist_dict.h"
#include "plist_dump.h"

#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The same fixture shape as the node tests: a root owned by a plist that is never saved.
class PlistDumpTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    plist file{dir.filePath(QStringLiteral("never-written.plist"))};
    plistDict &root = *file.root;

    // The clipboard is reached through static functions, so its text would otherwise carry over
    // from earlier tests.
    void SetUp() override { plistClipboard::setText(QString()); }
    // The reader leaves every loaded key unmarked, as a search that has reported nothing yet.
    void loadBody(const QString &body)
    {
        QString text = body;
        QTextStream stream(&text);
        root.Load(&stream, QStringLiteral("root"), false, nullptr, &file, true);
    }
    // Every line ends in CR, including the last, e.g. {"a", "b"} gives "a\rb\r". An empty listing
    // is written as "" because this helper would give "\r".
    static QString lines(const QStringList &list) { return list.join(u'\r') + u'\r'; }
};

// Depth d puts d tabs before each entry line and d+1 before a child's lines. A Password key's
// string is masked as eight asterisks, while a string "Password" inside an array is listed as is.
// A boolean tag other than true is listed as loaded.
TEST_F(PlistDumpTest, NodeListings)
{
    struct Case
    {
        const char *what;
        QString body;
        int depth;
        QString listing;
    };
    const std::vector<Case> cases = {
        {"escaped string and boolean, unsearched",
         "<key>Name</key><string>a&lt;b</string>\n<key>On</key><true/>\n", 1,
         lines({"\t<key>Name</key>", "\t<nosearch/>", "\t<string>a&lt;b</string>",
                "\t<key>On</key>", "\t<nosearch/>", "\t<true/>"})},
        {"empty children", "<key>d</key><dict/>\n<key>a</key><array/>\n", 1,
         lines({"\t<key>d</key>", "\t<nosearch/>", "\t<dict/>", "\t<key>a</key>", "\t<nosearch/>",
                "\t<array/>"})},
        {"child with one entry", "<key>c</key><dict>\n<key>k</key><integer>4</integer>\n</dict>\n",
         1,
         lines({"\t<key>c</key>", "\t<nosearch/>", "\t<dict>", "\t\t<key>k</key>",
                "\t\t<nosearch/>", "\t\t<integer>4</integer>", "\t</dict>"})},
        {"data and a boolean that is not true",
         "<key>d</key><data>\nAAEC\n</data>\n<key>b</key><yes>x</yes>\n", 0,
         lines({"<key>d</key>", "<nosearch/>", "<data>", "AAEC", "</data>", "<key>b</key>",
                "<nosearch/>", "<yes>x</yes>"})},
        {"depth 0 indents children by one tab",
         "<key>a</key><array><string>x</string><string>y</string></array>\n", 0,
         lines({"<key>a</key>", "<nosearch/>", "<array>", "\t<string>x</string>",
                "\t<string>y</string>", "</array>"})},
        {"password is never listed",
         "<key>Password</key><string>hunter2</string>\n<key>P</key><array><string>Password"
         "</string></array>\n",
         1,
         lines({"\t<key>Password</key>", "\t<nosearch/>", "\t<string>********</string>",
                "\t<key>P</key>", "\t<nosearch/>", "\t<array>", "\t\t<string>Password</string>",
                "\t</array>"})},
        {"empty node", "", 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        loadBody(c.body);
        // Dump appends to the clipboard, so the earlier "before\r" must survive in front of the
        // listing.
        plistClipboard::setText("before\r");
        root.Dump(c.depth);
        EXPECT_EQ(plistClipboard::text(), "before\r" + c.listing);
    }
}

// Array elements are listed without key or marker lines.
TEST_F(PlistDumpTest, ArrayNodeAtDepthTwoHasNoKeyLines)
{
    root.AddArray("a");
    plistDict *list = root.child("a");
    list->AppendString("x");
    list->AppendString("y");
    EXPECT_EQ(list->DumpText(2), lines({"\t\t<string>x</string>", "\t\t<string>y</string>"}));
}

// Loaded keys are marked <nosearch/>, while keys made through setters, AddChild or AddArray are
// marked <search/>, whatever their type.
TEST_F(PlistDumpTest, MarkerShowsWhetherTheKeyHasAMarkAtAll)
{
    loadBody("<key>loaded</key><string>x</string>\n");
    root.SetBoolean("set", false);
    root.AddChild("added");
    root.AddArray("list");
    EXPECT_EQ(
        root.DumpText(1),
        lines({"\t<key>loaded</key>", "\t<nosearch/>", "\t<string>x</string>", "\t<key>set</key>",
               "\t<search/>", "\t<false/>", "\t<key>added</key>", "\t<search/>", "\t<dict/>",
               "\t<key>list</key>", "\t<search/>", "\t<array/>"}));
    // The dump changes nothing: no error, no marks, same cursor.
    EXPECT_FALSE(root.searched.contains("loaded"));
    EXPECT_EQ(root.currentIndex, 0);
}

TEST_F(PlistDumpTest, FileDumpReplacesTheClipboard)
{
    plistClipboard::setText("old text");
    Dump(file);
    QStringList expected = file.headerLines();
    // A fresh file has four header lines. The whole-file dump writes them, then the root's entries
    // at depth 1, then the closing tags.
    ASSERT_EQ(expected.size(), 4);
    expected << "</dict>"
             << "</plist>";
    EXPECT_EQ(plistClipboard::text(), lines(expected));

    root.SetString("k", "v");
    Dump(file);
    expected = file.headerLines();
    expected << "\t<key>k</key>"
             << "\t<search/>"
             << "\t<string>v</string>"
             << "</dict>"
             << "</plist>";
    EXPECT_EQ(plistClipboard::text(), lines(expected));
}

TEST_F(PlistDumpTest, ClipboardAccessIsHandedIn)
{
    QString desktop = "desk";
    // Dump reads the current text through the reader and writes that text plus the listing through
    // the writer.
    plistClipboard::setAccess([&desktop] { return desktop; },
                              [&desktop](const QString &text) { desktop = text; });
    root.SetString("k", "v");
    root.Dump(0);
    // The default access is restored before the assertions, so a failure cannot leave later tests
    // writing into this local.
    plistClipboard::setAccess(nullptr, nullptr);
    EXPECT_EQ(desktop, "desk" + lines({"<key>k</key>", "<search/>", "<string>v</string>"}));
}

TEST_F(PlistDumpTest, ListingIsWhatASaveWritesPlusMarkers)
{
    loadBody("<key>s</key><string>a &amp; b</string>\n"
             "<key>n</key><dict><key>r</key><real>2.5</real><key>e</key><array/></dict>\n"
             "<key>l</key><array><dict><key>d</key><date>2024-01-02T03:04:05Z</date></dict>"
             "<false/></array>\n");
    root.SetData("blob", "AAEC");
    QString written;
    QTextStream stream(&written);
    root.Write(stream, 1);
    stream.flush();
    // SkipEmptyParts drops the empty piece after the final CR. With the marker lines removed and
    // LF joins, the listing must equal Write's output byte for byte.
    QStringList listed = root.DumpText(1).split(u'\r', Qt::SkipEmptyParts);
    listed.removeIf([](const QString &line) { return line.trimmed().endsWith(u"search/>"); });
    EXPECT_EQ(listed.join(u'\n') + u'\n', written);
}

} // namespace
