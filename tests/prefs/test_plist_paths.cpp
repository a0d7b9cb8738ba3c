// Node paths, and moving, copying and renaming entries between nodes of one tree.
#include "plist.h"
#include "plist_dict.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Lets googletest print QString values as quoted text in failure messages, so a mismatch shows
// readable keys and entries.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Each test gets a fresh plist whose path lies inside a temporary directory that is removed with
// the fixture. The members must stay in this order: dir is used by file's initializer and file by
// root's, and members are initialised in declaration order.
class PlistPathsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    plist file{dir.filePath(QStringLiteral("never-written.plist"))};
    plistDict &root = *file.root;

    // Reads keys by position through types.Key, so tests can check the order a node keeps and not
    // just which keys it holds.
    static QStringList keys(const plistDict &node)
    {
        QStringList out;
        for (int i = 0; i < node.count(); ++i)
            out << node.types.Key(i);
        return out;
    }
    // Joins the type word and the stored text, for example "integer=-7", so one comparison checks
    // both the type and the value.
    static QString entry(const plistDict &node, const QString &key)
    {
        return node.GetType(key) + u'=' + node.values.value(key);
    }
};

TEST_F(PlistPathsTest, AbsolutePaths)
{
    // child is used on names the fresh tree does not hold yet, and the result is used straight
    // away as an existing node.
    plistDict *cwop = root.child(QStringLiteral("Export"))->child(QStringLiteral("CWOP"));
    EXPECT_EQ(cwop->AbsolutePath(), QStringLiteral(":root:Export:CWOP"));
    EXPECT_EQ(root.child(QStringLiteral("Units"))->AbsolutePath(), QStringLiteral(":root:Units"));
    EXPECT_EQ(root.AbsolutePath(), QStringLiteral(":root"));
    // The walk stops at the first node named "root".
    plistDict *units = root.child(QStringLiteral("root"))->child(QStringLiteral("Units"));
    EXPECT_EQ(units->AbsolutePath(), QStringLiteral(":root:Units"));
    // A tree whose top is not named "root" ends at its top.
    plistDict loose;
    // A plistDict made outside a plist has Constructor called before children are added to it.
    loose.Constructor();
    loose.name = QStringLiteral("top");
    loose.AddChild(QStringLiteral("a"));
    EXPECT_EQ(loose.child(QStringLiteral("a"))->AbsolutePath(), QStringLiteral(":top:a"));
}

TEST_F(PlistPathsTest, ScalarsCopyAndMoveInTheSettersForm)
{
    // copied is the entry text expected at both the copy and the move destinations. For most cases
    // it equals what the setter wrote.
    struct Case
    {
        const char *type;
        std::function<void(plistDict &)> set;
        QString copied;
    };
    // The wide integer passes a double beyond the 32-bit range and expects integer text without a
    // fraction. The unreadable date expects its text to be kept unchanged.
    const std::vector<Case> cases = {
        {"string", [](plistDict &n) { n.SetString("v", "a<b"); }, "string=a<b"},
        {"boolean", [](plistDict &n) { n.SetBoolean("v", true); }, "boolean=true"},
        {"real", [](plistDict &n) { n.SetDouble("v", 2.5); }, "real=2.5"},
        {"integer", [](plistDict &n) { n.SetInteger("v", -7); }, "integer=-7"},
        {"wide integer", [](plistDict &n) { n.SetInteger("v", 5000000000.0); },
         "integer=5000000000"},
        {"data", [](plistDict &n) { n.SetData("v", "AAEC"); }, "data=AAEC"},
        {"date", [](plistDict &n) { n.loadScalar("v", plistType::kDate, "2024-3-5T1:02:03Z"); },
         "date=2024-3-5T1:02:03Z"},
        {"unreadable date", [](plistDict &n) { n.loadScalar("v", plistType::kDate, "soon"); },
         "date=soon"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Every case uses its own From, To and Moved nodes, named after the type, so cases never
        // meet inside the shared root.
        plistDict *from = root.child(QStringLiteral("From") + c.type);
        plistDict *to = root.child(QStringLiteral("To") + c.type);
        plistDict *moved = root.child(QStringLiteral("Moved") + c.type);
        c.set(*from);
        // Saved before the copy so the test can show that Copy leaves the source entry exactly as
        // it was.
        const QString before = entry(*from, "v");
        from->Copy("v", to);
        EXPECT_EQ(entry(*to, "v"), c.copied);
        EXPECT_EQ(entry(*from, "v"), before);
        from->Move("v", moved);
        EXPECT_EQ(entry(*moved, "v"), c.copied);
        EXPECT_FALSE(from->Exists("v"));
        // Failures are reported through the file's error flag and message, so the flag is checked
        // after every case.
        EXPECT_FALSE(file.error) << file.errorMessage.toStdString();
    }
}

TEST_F(PlistPathsTest, NewKeyUsedInDictionaryIgnoredInArray)
{
    root.SetInteger("Port", 3);
    plistDict *other = root.child("Other");
    // In a dictionary destination the fourth argument becomes the key the entry lands under.
    root.Move("Port", other, false, "Serial");
    EXPECT_EQ(entry(*other, "Serial"), "integer=3");
    EXPECT_FALSE(other->Exists("Port"));

    root.AddArray("List");
    plistDict *list = root.child("List");
    list->AppendString("x");
    root.Move("Port", list, true, "Serial");
    // In an array the new key is ignored: the entry is appended after "x" at the next index, "1".
    EXPECT_EQ(keys(*list), (QStringList{"0", "1"}));
    EXPECT_EQ(entry(*list, "1"), "integer=3");
    EXPECT_FALSE(root.Exists("Port"));
}

// Keys are added out of alphabetical order (z, list, b, empty) so the copy must be shown to keep
// insertion order. The array holds a scalar, a dict and a string to cover every level.
TEST_F(PlistPathsTest, NodesCopyAllLevelsInKeyOrder)
{
    plistDict *a = root.child("A");
    a->SetString("z", "1");
    a->AddArray("list");
    plistDict *list = a->child("list");
    list->AppendInteger(5);
    list->AppendDict();
    list->child("1")->SetBoolean("deep", false);
    list->AppendString("last");
    a->SetString("b", "2");
    a->AddChild("empty");

    plistDict *dest = root.child("Dest");
    root.Copy("A", dest);
    EXPECT_FALSE(file.error) << file.errorMessage.toStdString();
    plistDict *copy = dest->child("A");
    // The order matches the source, not sorted order.
    EXPECT_EQ(keys(*copy), (QStringList{"z", "list", "b", "empty"}));
    plistDict *copiedList = copy->child("list");
    EXPECT_TRUE(copiedList->isArray);
    EXPECT_EQ(keys(*copiedList), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(entry(*copiedList, "0"), "integer=5");
    EXPECT_EQ(entry(*copiedList->child("1"), "deep"), "boolean=false");
    EXPECT_EQ(entry(*copiedList, "2"), "string=last");
    EXPECT_EQ(copy->child("empty")->count(), 0);
    // The copied nodes report paths under Dest, so their parent links point into the new tree, not
    // back to A.
    EXPECT_EQ(copiedList->child("1")->AbsolutePath(), ":root:Dest:A:list:1");
    // The source keeps everything.
    EXPECT_EQ(keys(*a), (QStringList{"z", "list", "b", "empty"}));

    // Copying into an array appends the whole node at the next free index, "3", with type dict.
    root.Copy("A", dest->child("A")->child("list"));
    EXPECT_EQ(keys(*copiedList), (QStringList{"0", "1", "2", "3"}));
    EXPECT_EQ(copiedList->GetType("3"), "dict");
}

TEST_F(PlistPathsTest, FailuresAndGuards)
{
    struct Case
    {
        const char *what;
        std::function<void(plistDict &)> act;
        QString message;
        QStringList rootKeys;
    };
    // Leaves root holding s, flag, node and other in that order, with node/inner holding one
    // entry.
    auto setUp = [](plistDict &r) {
        r.SetString("s", "text");
        r.SetBoolean("flag", true);
        r.child("node")->child("inner")->SetString("x", "1");
        r.child("other");
    };
    const std::vector<Case> cases = {
        {"no destination, missing key",
         [](plistDict &r) { r.Move("missing", nullptr); },
         "Destination is nil",
         {"s", "flag", "node", "other"}},
        {"missing source",
         [](plistDict &r) { r.Copy("missing", r.child("other")); },
         "Source does not exist.",
         {"s", "flag", "node", "other"}},
        {"rename onto existing key",
         [](plistDict &r) { r.Rename("s", "flag"); },
         "Key flag already exists.",
         {"s", "flag", "node", "other"}},
        {"rename of missing key",
         [](plistDict &r) { r.Rename("missing", "new"); },
         "Source does not exist.",
         {"s", "flag", "node", "other"}},
        {"type mismatch keeps the source",
         [](plistDict &r) { r.Move("s", &r, true, "flag"); },
         "Type Mismatch: flag is a boolean",
         {"s", "flag", "node", "other"}},
        {"node into itself",
         [](plistDict &r) { r.Move("node", r.child("node")); },
         "Cannot move node into itself",
         {"s", "flag", "node", "other"}},
        {"node below itself",
         [](plistDict &r) { r.Copy("node", r.child("node")->child("inner")); },
         "Cannot move node into itself",
         {"s", "flag", "node", "other"}},
        {"node onto a scalar key",
         [](plistDict &r) { r.Move("node", &r, true, "s"); },
         "Child exists: s already exists",
         {"s", "flag", "node", "other"}},
        {"data onto a node key",
         [](plistDict &r) {
             // d is added after other, so it is the fifth root key expected to remain after the
             // failed move.
             r.SetData("d", "AA");
             r.Move("d", &r, true, "other");
         },
         "Type Mismatch: other is a dict",
         {"s", "flag", "node", "other", "d"}},
        {"merge that meets a scalar keeps the source",
         [](plistDict &r) {
             // other/node/inner is made a scalar so that merging node's inner dict into it fails.
             // The source node must then survive.
             r.child("other")->child("node")->SetInteger("inner", 5);
             r.Move("node", r.child("other"));
         },
         "Could not copy every entry of node",
         {"s", "flag", "node", "other"}},
        {"onto its own place",
         [](plistDict &r) { r.Move("s", &r, true, "s"); },
         "",
         {"s", "flag", "node", "other"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir caseDir;
        plist caseFile(caseDir.filePath("f.plist"));
        setUp(*caseFile.root);
        c.act(*caseFile.root);
        // An error is expected exactly when the case gives a non-empty message. Moving s onto its
        // own key therefore counts as success.
        EXPECT_EQ(caseFile.error, !c.message.isEmpty());
        EXPECT_EQ(caseFile.errorMessage, c.message);
        EXPECT_EQ(keys(*caseFile.root), c.rootKeys);
        EXPECT_EQ(caseFile.root->child("node")->child("inner")->count(), 1);
        EXPECT_EQ(caseFile.root->values.value("s"), "text");
    }
}

// Texts go across as they are stored: a number or date read back and written again could change.
TEST_F(PlistPathsTest, ScalarTextsAreCopiedVerbatim)
{
    // The texts are ones a round trip through numbers could alter: 9007199254740993 cannot be held
    // exactly by a double, the long negative is near the 64-bit limit, year 0999 has a leading
    // zero, and 0.1 has no exact binary form.
    const std::vector<std::pair<QString, QString>> cases{{"integer", "9007199254740993"},
                                                         {"integer", "-9223372036854775807"},
                                                         {"date", "0999-01-01T00:00:00Z"},
                                                         {"date", "2026-03-29T02:30:00Z"},
                                                         {"real", "0.1"}};
    for (const auto &[typeWord, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        QTemporaryDir caseDir;
        plist caseFile(caseDir.filePath("f.plist"));
        plistDict &r = *caseFile.root;
        r.loadScalar("v", typeWord, text);
        // The same text is copied into a dictionary, appended to an array, and moved under a new
        // key in the same node. All three must keep it character for character.
        r.Copy("v", r.child("dest"));
        r.AddArray("list");
        r.Copy("v", r.child("list"));
        r.Move("v", &r, true, "moved");
        EXPECT_EQ(entry(*r.child("dest"), "v"), typeWord + u'=' + text);
        EXPECT_EQ(entry(*r.child("list"), "0"), typeWord + u'=' + text);
        EXPECT_EQ(entry(r, "moved"), typeWord + u'=' + text);
    }
}

TEST_F(PlistPathsTest, RenameMovesScalarsAndNodes)
{
    root.SetString("a", "1");
    root.child("n")->SetInteger("i", 4);
    root.SetString("c", "3");
    // A renamed key goes to the end of the order, so the expected result is c, A, N rather than A,
    // N, c.
    root.Rename("a", "A");
    root.Rename("n", "N");
    EXPECT_FALSE(file.error) << file.errorMessage.toStdString();
    EXPECT_EQ(keys(root), (QStringList{"c", "A", "N"}));
    EXPECT_EQ(entry(root, "A"), "string=1");
    EXPECT_EQ(entry(*root.child("N"), "i"), "integer=4");
}

TEST_F(PlistPathsTest, MergesIntoAnExistingChild)
{
    root.child("src")->SetString("new", "n");
    plistDict *dest = root.child("dest");
    dest->child("src")->SetString("old", "o");
    // src already exists in dest, so the copy merges into it. The old entry keeps first place and
    // the new one is added after it.
    root.Copy("src", dest);
    EXPECT_EQ(keys(*dest->child("src")), (QStringList{"old", "new"}));
}

TEST_F(PlistPathsTest, RenameInAnArrayMovesTheElementToTheEnd)
{
    root.AddArray("L");
    plistDict *list = root.child("L");
    list->AppendString("a");
    list->AppendDict();
    list->child("1")->SetString("k", "v");
    list->AppendString("c");
    // Trace: [a, dict, c] becomes [dict, c, a] after the first rename of "0", then [c, a, dict]
    // after the second. Elements are renumbered, the given name is ignored, and the moved dict's
    // own name becomes "2".
    list->Rename("0", "ignored");
    list->Rename("0", "ignored");
    EXPECT_EQ(keys(*list), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(entry(*list, "0"), "string=c");
    EXPECT_EQ(entry(*list, "1"), "string=a");
    EXPECT_EQ(list->GetType("2"), "dict");
    EXPECT_EQ(entry(*list->child("2"), "k"), "string=v");
    EXPECT_EQ(list->child("2")->name, "2");
}

TEST_F(PlistPathsTest, DeepTreeCopiesWithoutRecursion)
{
    // Builds a chain of nodes 5000 levels deep under deep, with one leaf string at the bottom.
    plistDict *at = root.child("deep");
    for (int i = 0; i < 5000; ++i)
        at = at->child("d");
    at->SetString("leaf", "x");
    // The copy lands as copy/deep. The walk below must reach the leaf through all 5000 levels of
    // the copied chain.
    root.Copy("deep", root.child("copy"));
    at = root.child("copy")->child("deep");
    for (int i = 0; i < 5000; ++i)
        at = at->child("d");
    EXPECT_EQ(entry(*at, "leaf"), "string=x");
}

} // namespace
