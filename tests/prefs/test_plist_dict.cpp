// The node tree, typed values with defaults, the key cursor and the error state, on a tree owned
// by a file that was never written.
#include "plist.h"
#include "plist_dict.h"

#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Each test gets a fresh plist whose path lies in its own temporary folder and is never saved, so
// the tree and the error state start new for every test.
class PlistDictTest : public ::testing::Test
{
protected:
    // dir must be declared before file: members are initialized in declaration order, and file's
    // path is built from dir.
    QTemporaryDir dir;
    plist file{dir.filePath(QStringLiteral("never-written.plist"))};
    // A reference into file's root, so it is valid only while file lives. Errors raised through it
    // land on file.error and file.errorMessage.
    plistDict &root = *file.root;

    // The error state lives on the plist object, not on the node. So the check reads file,
    // whichever node raised the error.
    void expectError(const QString &message)
    {
        EXPECT_TRUE(file.error);
        EXPECT_EQ(file.errorMessage, message);
    }
    void expectNoError()
    {
        EXPECT_FALSE(file.error) << file.errorMessage.toStdString();
        EXPECT_TRUE(file.errorMessage.isEmpty());
    }
    // The body is read as if the opening root <dict> had already been consumed, so it must end
    // with </dict>. Passing &file ties loaded nodes to the fixture's error state.
    void loadBody(const QString &body)
    {
        QString text = body;
        QTextStream stream(&text);
        root.Load(&stream, QStringLiteral("root"), false, nullptr, &file, true);
    }
    // Keys come back by position, so the list shows insertion order rather than sorted order.
    QStringList keys(const plistDict &node)
    {
        QStringList out;
        for (int i = 0; i < node.count(); ++i)
            out << node.types.Key(i);
        return out;
    }
};

TEST_F(PlistDictTest, NewNodeIsEmpty)
{
    // Tests call Constructor() on a node made on the stack before using it.
    plistDict node;
    node.Constructor();
    EXPECT_EQ(node.count(), 0);
    // indexOf is -1 before any append. After three appends it reads 2.
    EXPECT_EQ(node.indexOf, -1);
    EXPECT_FALSE(node.isArray);
    EXPECT_TRUE(node.name.isEmpty());
    EXPECT_EQ(node.parent, nullptr);
}

// The first call to child() adds a "dict" entry. Later calls return the same pointer, so count
// stays at 1.
TEST_F(PlistDictTest, ChildCreatesOnceAndReturnsTheSameNode)
{
    plistDict *exportNode = root.child(QStringLiteral("Export"));
    ASSERT_NE(exportNode, nullptr);
    EXPECT_EQ(exportNode->name, QStringLiteral("Export"));
    EXPECT_EQ(exportNode->parent, &root);
    EXPECT_EQ(root.GetType(QStringLiteral("Export")), QStringLiteral("dict"));
    EXPECT_EQ(root.child(QStringLiteral("Export")), exportNode);
    EXPECT_EQ(root.count(), 1);
}

// When the key already holds a scalar, child() returns a node that has no parent and no entries.
// Writes into that node never reach the tree, so "Port" keeps its string.
TEST_F(PlistDictTest, ChildOverAScalarReturnsADetachedNodeWithTheError)
{
    root.SetString(QStringLiteral("Port"), QStringLiteral("x"));
    plistDict *standIn = root.child(QStringLiteral("Port"));
    ASSERT_NE(standIn, nullptr);
    expectError(QStringLiteral("Child exists: Port already exists"));
    EXPECT_EQ(standIn->count(), 0);
    EXPECT_EQ(standIn->parent, nullptr);
    standIn->SetString(QStringLiteral("Inner"), QStringLiteral("lost"));
    EXPECT_EQ(root.GetType(QStringLiteral("Port")), QStringLiteral("string"));
    EXPECT_EQ(root.GetString(QStringLiteral("Port")), QStringLiteral("x"));
    EXPECT_EQ(root.count(), 1);
}

// AddArray reports a taken key by returning false. AddChild shows it only through the error state.
// In both cases the first entry stays, so the count is 2.
TEST_F(PlistDictTest, AddChildAndAddArrayRefuseATakenKey)
{
    root.AddChild(QStringLiteral("k"));
    expectNoError();
    root.AddChild(QStringLiteral("k"));
    expectError(QStringLiteral("Child exists: k already exists"));
    EXPECT_TRUE(root.AddArray(QStringLiteral("a")));
    EXPECT_FALSE(root.AddArray(QStringLiteral("a")));
    expectError(QStringLiteral("Array exists: a already exists"));
    EXPECT_EQ(root.count(), 2);
    EXPECT_TRUE(root.child(QStringLiteral("a"))->isArray);
}

// Array elements are keyed by their index text: "0", "1", "2". Scalars are stored as text, so 5
// becomes "5" and false becomes "false". The local time 04:05:06 on 2009-03-07 keeps its local
// fields and gains a Z suffix.
TEST_F(PlistDictTest, AppendFamilyKeysElementsInOrder)
{
    root.AddArray(QStringLiteral("list"));
    plistDict *list = root.child(QStringLiteral("list"));
    list->AppendString(QStringLiteral("a"));
    list->AppendInteger(5);
    list->AppendDict();
    EXPECT_EQ(keys(*list), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(list->GetType(QStringLiteral("0")), QStringLiteral("string"));
    EXPECT_EQ(list->GetType(QStringLiteral("1")), QStringLiteral("integer"));
    EXPECT_EQ(list->GetType(QStringLiteral("2")), QStringLiteral("dict"));
    EXPECT_EQ(list->values.value(QStringLiteral("1")), QStringLiteral("5"));
    EXPECT_EQ(list->indexOf, 2);
    ASSERT_NE(list->index(2), nullptr);
    EXPECT_EQ(list->index(2)->name, QStringLiteral("2"));
    // index() gives nodes only: element 0 is a string, so it returns null.
    EXPECT_EQ(list->index(0), nullptr);
    list->AppendBoolean(false);
    list->AppendDouble(2.5);
    Date date = Date::fromQDateTime(QDateTime(QDate(2009, 3, 7), QTime(4, 5, 6), Qt::LocalTime));
    list->AppendDate(date);
    EXPECT_EQ(list->values.value(QStringLiteral("3")), QStringLiteral("false"));
    EXPECT_EQ(list->GetType(QStringLiteral("4")), QStringLiteral("real"));
    EXPECT_EQ(list->values.value(QStringLiteral("5")), QStringLiteral("2009-03-07T04:05:06Z"));
    expectNoError();
}

// Append and Remove(int) on a dictionary add or remove nothing. They set "<name> is not an array",
// using the node's own name.
TEST_F(PlistDictTest, AppendOnADictionaryAddsNothing)
{
    plistDict *exportNode = root.child(QStringLiteral("Export"));
    exportNode->AppendString(QStringLiteral("x"));
    expectError(QStringLiteral("Export is not an array"));
    EXPECT_EQ(exportNode->count(), 0);
    root.Remove(0);
    expectError(QStringLiteral("root is not an array"));
}

TEST_F(PlistDictTest, RemoveByKeyDropsTheSubtree)
{
    root.child(QStringLiteral("Export"))
        ->child(QStringLiteral("CWOP"))
        ->SetString(QStringLiteral("ID"), QStringLiteral("x"));
    root.SetInteger(QStringLiteral("Port"), 2);
    // Removing "Export" drops its whole subtree. A later child("Export") builds a new, empty node.
    root.Remove(QStringLiteral("Export"));
    EXPECT_EQ(keys(root), QStringList{"Port"});
    EXPECT_EQ(root.GetInteger(QStringLiteral("Port")), 2);
    EXPECT_EQ(root.child(QStringLiteral("Export"))->count(), 0);
}

// Removing element 0 shifts later elements down: the string at "1" becomes "0". The node at "2"
// keeps its pointer and is renamed "1".
TEST_F(PlistDictTest, RemoveByIndexRenumbersLaterElements)
{
    root.AddArray(QStringLiteral("list"));
    plistDict *list = root.child(QStringLiteral("list"));
    list->AppendDict();
    list->AppendString(QStringLiteral("t"));
    list->AppendDict();
    plistDict *second = list->index(2);
    second->SetString(QStringLiteral("mark"), QStringLiteral("second"));
    list->Remove(0);
    EXPECT_EQ(keys(*list), (QStringList{"0", "1"}));
    EXPECT_EQ(list->GetString(QStringLiteral("0")), QStringLiteral("t"));
    EXPECT_EQ(list->index(1), second);
    EXPECT_EQ(list->child(QStringLiteral("1")), second);
    EXPECT_EQ(second->name, QStringLiteral("1"));

    // Both an index one past the end and a negative index are refused with the same message.
    // Neither changes the count.
    for (int bad : {2, -1}) {
        list->Remove(bad);
        expectError(QStringLiteral("Subscript out of range"));
        EXPECT_EQ(list->count(), 2);
    }
    // An element's key text removes that element, never leaving a gap.
    list->Remove(QStringLiteral("0"));
    EXPECT_EQ(keys(*list), QStringList{"0"});
    EXPECT_EQ(list->index(0), second);
}

// A getter on a missing key stores its default as a new entry of the getter's type, e.g. 60000 as
// integer text "60000". GetData stores type "string". GetBoolean's default is true. Getters
// without a default give 0.
TEST_F(PlistDictTest, GettersStoreTheirDefaultsUnderMissingKeys)
{
    EXPECT_EQ(root.GetInteger(QStringLiteral("RefreshRate"), 60000), 60000);
    EXPECT_EQ(root.GetType(QStringLiteral("RefreshRate")), QStringLiteral("integer"));
    EXPECT_EQ(root.values.value(QStringLiteral("RefreshRate")), QStringLiteral("60000"));
    EXPECT_EQ(root.GetString(QStringLiteral("Format"), QStringLiteral("CSV")),
              QStringLiteral("CSV"));
    EXPECT_EQ(root.GetType(QStringLiteral("Format")), QStringLiteral("string"));
    EXPECT_EQ(root.GetData(QStringLiteral("Blob"), QString()), QString());
    EXPECT_EQ(root.GetType(QStringLiteral("Blob")), QStringLiteral("string"));
    EXPECT_TRUE(root.GetBoolean(QStringLiteral("FirstRun")));
    EXPECT_EQ(root.values.value(QStringLiteral("FirstRun")), QStringLiteral("true"));
    EXPECT_EQ(root.GetDouble(QStringLiteral("Ratio"), 2.5), 2.5);
    EXPECT_EQ(root.GetType(QStringLiteral("Ratio")), QStringLiteral("real"));
    EXPECT_EQ(root.GetInteger(QStringLiteral("Zero")), 0);
    EXPECT_EQ(root.GetReal(QStringLiteral("R")), 0.0);
    EXPECT_FALSE(root.Exists(QStringLiteral("Absent")));
    // The repeated call shows that Exists adds no entry.
    EXPECT_FALSE(root.Exists(QStringLiteral("Absent")));
    expectNoError();
}

// integer and real are the expected results of GetInteger(k, 7) and GetDouble(k, 7.0).
// errorAfterInteger is the message left after GetInteger, empty for none.
struct WrongTypeCase
{
    const char *label;
    const char *typeWord;
    const char *text;
    int integer;
    double real;
    const char *errorAfterInteger;
};

void PrintTo(const WrongTypeCase &c, std::ostream *out)
{
    *out << c.label;
}

class PlistDictWrongType : public PlistDictTest, public ::testing::WithParamInterface<WrongTypeCase>
{
};

// Numbers read from any scalar; dates and nodes give their neutral values and an error.
TEST_P(PlistDictWrongType, NumberGetters)
{
    const WrongTypeCase &c = GetParam();
    const QString key = QStringLiteral("k");
    const QString typeWord = QString::fromLatin1(c.typeWord);
    // For the date case this loads "<key>k</key><date>2009-03-07T05:04:09Z</date></dict>". For the
    // dict case it loads an empty <dict></dict>.
    loadBody(
        QStringLiteral("<key>k</key><%1>%2</%1></dict>").arg(typeWord, QString::fromUtf8(c.text)));
    // Stops early if the load did not give the requested type, so the getter checks below run only
    // on the intended entry.
    ASSERT_EQ(root.GetType(key), typeWord);
    EXPECT_EQ(root.GetInteger(key, 7), c.integer);
    EXPECT_EQ(file.errorMessage, QString::fromLatin1(c.errorAfterInteger));
    EXPECT_EQ(root.GetDouble(key, 7.0), c.real);
}

// Worked cases: string "42.9" gives 42 and 42.9. "99999999999999999999" clamps to INT_MAX while
// the double reads 1e20. "-1e300" clamps to INT_MIN. "nan" and empty text read as 0. A date gives
// -1 and a dict gives 0. The default 7 is never returned for an existing key.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlistDictWrongType,
    ::testing::Values(WrongTypeCase{"date", "date", "2009-03-07T05:04:09Z", -1, -1.0,
                                    "Type Mismatch: k is a date"},
                      WrongTypeCase{"dict", "dict", "", 0, 0.0, "Illegal Type: k is a dict"},
                      WrongTypeCase{"string_number", "string", "42.9", 42, 42.9, ""},
                      WrongTypeCase{"huge", "integer", "99999999999999999999",
                                    std::numeric_limits<int>::max(), 1e20, ""},
                      WrongTypeCase{"huge_negative", "real", "-1e300",
                                    std::numeric_limits<int>::min(), -1e300, ""},
                      WrongTypeCase{"not_a_number", "real", "nan", 0, 0.0, ""},
                      WrongTypeCase{"empty", "integer", "", 0, 0.0, ""}),
    [](const auto &info) { return std::string(info.param.label); });

// A string "true" reads as false, not as the default true, and raises a type mismatch. Only
// boolean entries read true.
TEST_F(PlistDictTest, BooleanReadsOnlyBooleanEntries)
{
    root.SetString(QStringLiteral("s"), QStringLiteral("true"));
    EXPECT_FALSE(root.GetBoolean(QStringLiteral("s"), true));
    expectError(QStringLiteral("Type Mismatch: s is a string"));
    root.SetBoolean(QStringLiteral("b"), true);
    EXPECT_EQ(root.values.value(QStringLiteral("b")), QStringLiteral("true"));
    EXPECT_TRUE(root.GetBoolean(QStringLiteral("b"), false));
}

// On a child key, GetString reports the key as missing, while GetDate and GetReal report "Illegal
// Type".
TEST_F(PlistDictTest, ChildKeysGiveNeutralValues)
{
    root.AddChild(QStringLiteral("c"));
    EXPECT_EQ(root.GetString(QStringLiteral("c")), QString());
    expectError(QStringLiteral("Key c does not exist"));
    EXPECT_FALSE(root.GetDate(QStringLiteral("c")).has_value());
    expectError(QStringLiteral("Illegal Type: c is a dict"));
    EXPECT_EQ(root.GetReal(QStringLiteral("c")), 0.0);
    expectError(QStringLiteral("Illegal Type: c is a dict"));
}

// A setter meeting another type keeps the old value and reports the stored type. SetData is the
// exception: it retypes the integer entry as "data". Setting a real over a real overwrites it.
TEST_F(PlistDictTest, SettersCheckTheStoredType)
{
    root.SetInteger(QStringLiteral("n"), 3);
    root.SetString(QStringLiteral("n"), QStringLiteral("x"));
    expectError(QStringLiteral("Type Mismatch: n is a integer"));
    EXPECT_EQ(root.values.value(QStringLiteral("n")), QStringLiteral("3"));
    root.SetReal(QStringLiteral("n"), 1.5);
    expectError(QStringLiteral("Type Mismatch: n is a integer"));
    root.SetData(QStringLiteral("n"), QStringLiteral("AAEC"));
    EXPECT_EQ(root.GetType(QStringLiteral("n")), QStringLiteral("data"));
    EXPECT_EQ(root.GetData(QStringLiteral("n")), QStringLiteral("AAEC"));
    root.SetReal(QStringLiteral("r"), 2.5);
    root.SetReal(QStringLiteral("r"), 3.5);
    EXPECT_EQ(root.values.value(QStringLiteral("r")), QStringLiteral("3.5"));
    expectNoError();
}

struct NumberTextCase
{
    double value;
    const char *integerText;
    const char *realText;
};

TEST_F(PlistDictTest, NumberTextsReadBackToTheirValues)
{
    // Integer text rounds half away from zero: -7.5 gives "-8" and 0.1 gives "0". Both -0.0 and
    // NaN write "0" in both forms.
    const NumberTextCase cases[] = {
        {0.0, "0", "0"},           {-0.0, "0", "0"},
        {60000, "60000", "60000"}, {-7.5, "-8", "-7.5"},
        {0.1, "0", "0.1"},         {std::numeric_limits<double>::quiet_NaN(), "0", "0"},
    };
    for (const NumberTextCase &c : cases) {
        // Clearing both keys each pass means the setters create fresh entries, rather than meeting
        // the previous pass's values.
        root.Remove(QStringLiteral("i"));
        root.Remove(QStringLiteral("r"));
        root.SetInteger(QStringLiteral("i"), c.value);
        root.SetDouble(QStringLiteral("r"), c.value);
        EXPECT_EQ(root.values.value(QStringLiteral("i")), QString::fromLatin1(c.integerText));
        EXPECT_EQ(root.values.value(QStringLiteral("r")), QString::fromLatin1(c.realText));
        // NaN is skipped because it never compares equal to itself.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(root.GetDouble(QStringLiteral("r")), c.value);
        }
    }
    root.SetDouble(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
    // Infinity is not kept: it reads back as the largest finite double.
    EXPECT_EQ(root.GetDouble(QStringLiteral("inf")), std::numeric_limits<double>::max());
}

TEST_F(PlistDictTest, DatesKeepTheirLocalFields)
{
    const Date march
        = Date::fromQDateTime(QDateTime(QDate(2009, 3, 7), QTime(5, 4, 9), Qt::LocalTime));
    // SetDate writes the local fields with a Z suffix, and GetDate reads them back as local time.
    // So hour 5 returns as 5 and the total seconds match.
    root.SetDate(QStringLiteral("d"), march);
    EXPECT_EQ(root.values.value(QStringLiteral("d")), QStringLiteral("2009-03-07T05:04:09Z"));
    std::optional<Date> back = root.GetDate(QStringLiteral("d"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Hour(), 5);
    EXPECT_EQ(back->Day(), 7);
    EXPECT_EQ(back->TotalSeconds(), march.TotalSeconds());

    const Date early
        = Date::fromQDateTime(QDateTime(QDate(999, 1, 1), QTime(0, 0, 0), Qt::LocalTime));
    root.SetDate(QStringLiteral("early"), early);
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(root.values.value(QStringLiteral("early")), QStringLiteral("0999-01-01T00:00:00Z"));

    // A text holding only a day reads as midnight of that day.
    root.SetString(QStringLiteral("dayOnly"), QStringLiteral("2009-03-07"));
    back = root.GetDate(QStringLiteral("dayOnly"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Month(), 3);
    EXPECT_EQ(back->Hour(), 0);

    root.SetString(QStringLiteral("bad"), QStringLiteral("yesterday"));
    // Unreadable text still yields a Date while the error is set. Callers must therefore check the
    // error state, not only has_value().
    EXPECT_TRUE(root.GetDate(QStringLiteral("bad")).has_value());
    expectError(QStringLiteral("Could not create date object from bad(yesterday)"));
    root.SetString(QStringLiteral("feb30"), QStringLiteral("2009-02-30T00:00:00Z"));
    root.GetDate(QStringLiteral("feb30"));
    expectError(QStringLiteral("Could not create date object from feb30(2009-02-30T00:00:00Z)"));
    // Berlin's clocks skip from 02:00 to 03:00 that night: the time names no instant.
    root.SetString(QStringLiteral("gap"), QStringLiteral("2026-03-29T02:30:00Z"));
    back = root.GetDate(QStringLiteral("gap"));
    expectError(QStringLiteral("Could not create date object from gap(2026-03-29T02:30:00Z)"));
}

TEST_F(PlistDictTest, CursorWalksKeysInOrder)
{
    // On an empty node, MoveFirst leaves eof false. Only the first CurrentKey call finds nothing,
    // sets eof and returns an empty key.
    plistDict empty;
    empty.Constructor();
    empty.MoveFirst();
    EXPECT_FALSE(empty.eof);
    EXPECT_EQ(empty.CurrentKey(), QString());
    EXPECT_TRUE(empty.eof);
    EXPECT_EQ(empty.currentIndex, 0);
    EXPECT_EQ(empty.CurrentKey(), QString());

    for (const char *key : {"c", "a", "b"})
        root.SetString(QString::fromLatin1(key), QStringLiteral("v"));
    QStringList seen;
    for (root.MoveFirst(); !root.eof; root.MoveNext())
        seen << root.CurrentKey();
    // The cursor walks in insertion order. Walking past the last key sets eof and leaves
    // currentIndex at 0, where CurrentKey gives "c" again.
    EXPECT_EQ(seen, (QStringList{"c", "a", "b"}));
    EXPECT_EQ(root.currentIndex, 0);
    EXPECT_EQ(root.CurrentKey(), QStringLiteral("c"));
    EXPECT_TRUE(root.eof);
    // MoveLast moves to "b" but leaves eof set.
    root.MoveLast();
    EXPECT_EQ(root.CurrentKey(), QStringLiteral("b"));
    EXPECT_TRUE(root.eof);

    // The cursor is placed on the last key by hand. After the removals no key is left at index 2,
    // so CurrentKey returns empty, sets eof and resets the index to 0.
    root.currentIndex = 2;
    root.eof = false;
    root.Remove(QStringLiteral("b"));
    root.Remove(QStringLiteral("a"));
    EXPECT_EQ(root.CurrentKey(), QString());
    EXPECT_TRUE(root.eof);
    EXPECT_EQ(root.currentIndex, 0);

    root.AddChild(QStringLiteral("child"));
    EXPECT_EQ(root.count(), 2);
}

TEST(PlistEscaping, ValuesAndReferences)
{
    struct Case
    {
        const char *plain;
        const char *written;
    };
    // BracketsToCode escapes <, > and &, and writes CR as &#13;. It keeps tab, LF, quotes and
    // non-ASCII text, and drops the control character 7.
    const Case cases[] = {
        {"a<b>c", "a&lt;b&gt;c"},
        {"A&B", "A&amp;B"},
        {"line\rnext", "line&#13;next"},
        {"tab\tand\nLF", "tab\tand\nLF"},
        {"", ""},
        {"\"quoted\" 'single'", "\"quoted\" 'single'"},
        {"bell\x07gone", "bellgone"},
        {"\xc2\xba"
         "F",
         "\xc2\xba"
         "F"},
    };
    for (const Case &c : cases) {
        const QString plain = QString::fromUtf8(c.plain);
        EXPECT_EQ(plistDict::BracketsToCode(plain), QString::fromUtf8(c.written)) << c.plain;
        // The dropped character cannot come back, so that case skips the reverse check.
        if (!plain.contains(QChar(7))) {
            EXPECT_EQ(plistDict::CodeToBrackets(QString::fromUtf8(c.written)), plain) << c.written;
        }
    }
    // CodeToBrackets decodes the five named entities and decimal or hex references, with x or X.
    // It leaves text it cannot decode as written: unknown names, &#0;, surrogates, code points
    // above the Unicode range, empty references and a bare &.
    const Case decoded[] = {
        {"x &lt; y", "x < y"},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#233;&#xE9;&#XE9;", "\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"Tom & Jerry", "Tom & Jerry"},
        {"&unknown; &#0; &#xD800; &#x110000; &#; &", "&unknown; &#0; &#xD800; &#x110000; &#; &"},
        {"&#13;", "\r"},
    };
    for (const Case &c : decoded)
        EXPECT_EQ(plistDict::CodeToBrackets(QString::fromUtf8(c.plain)),
                  QString::fromUtf8(c.written))
            << c.plain;
}

TEST(PlistErrorState, SetErrorReachesTheOwningFileOnly)
{
    // A node with no owning file has nowhere to record the error. The failed append still adds
    // nothing.
    plistDict loose;
    loose.Constructor();
    loose.SetError(true, QStringLiteral("nowhere"));
    loose.AppendString(QStringLiteral("x"));
    EXPECT_EQ(loose.count(), 0);

    QTemporaryDir dir;
    plist file(dir.filePath(QStringLiteral("p.plist")));
    QStringList shown;
    // With debug off the message is only stored. With debug on it also reaches the handler.
    // Clearing the error sends nothing, so exactly one message is shown.
    plist::setDebugMessageHandler([&shown](const QString &message) { shown << message; });
    file.root->SetError(true, QStringLiteral("quiet"));
    EXPECT_TRUE(file.error);
    EXPECT_EQ(file.errorMessage, QStringLiteral("quiet"));
    EXPECT_TRUE(shown.isEmpty());
    file.debug = true;
    file.root->SetError(true, QStringLiteral("shown"));
    file.root->SetError(false, QString());
    EXPECT_FALSE(file.error);
    EXPECT_TRUE(file.errorMessage.isEmpty());
    EXPECT_EQ(shown, QStringList{"shown"});
    // The handler captures a local list by reference, so it is removed before that list goes out
    // of scope.
    plist::setDebugMessageHandler(nullptr);
}

} // namespace
