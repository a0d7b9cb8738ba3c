// The body of the XML file: what the writer puts on each line and what the reader makes of the
// forms that people and other tools write.
#include "plist.h"
#include "plist_dict.h"
#include "plist_reader.h"

#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Reads a body (the text after the root's "<dict>") into a fresh root owned by a file.
class BodyTest : public ::testing::Test
{
protected:
    // Declaration order matters: dir supplies the path of file, and root refers to the file's own
    // root.
    QTemporaryDir dir;
    plist file{dir.filePath(QStringLiteral("body.plist"))};
    plistDict &root = *file.root;

    // Bodies end with the root's closing "</dict>", which is what stops reading; the text is
    // copied because QTextStream reads from a modifiable QString.
    void read(const QString &body)
    {
        QString text = body;
        QTextStream stream(&text);
        root.Load(&stream, QStringLiteral("root"), false, nullptr, &file, true);
    }
    // The flush pushes buffered text into out before it is returned; depth sets the number of
    // leading tabs, one at depth 1.
    QString written(const plistDict &node, int depth = 1)
    {
        QString out;
        QTextStream stream(&out);
        node.Write(stream, depth);
        stream.flush();
        return out;
    }
    // Keys come back in stored order, which is the order they were set or read.
    QStringList keys(const plistDict &node)
    {
        QStringList out;
        for (int i = 0; i < node.count(); ++i)
            out << node.types.Key(i);
        return out;
    }
};

// Each nested dict adds one tab; empty dicts and arrays are written self-closing, booleans as a
// bare <true/>, and data sits on its own line at the same depth as its tags.
TEST_F(BodyTest, WriterPutsOneElementPerLineIndentedByDepth)
{
    root.SetBoolean(QStringLiteral("FirstRun"), true);
    root.SetInteger(QStringLiteral("RefreshRate"), 60000);
    plistDict *fileNode = root.child(QStringLiteral("Export"))->child(QStringLiteral("File"));
    fileNode->SetInteger(QStringLiteral("Count"), 0);
    fileNode->SetString(QStringLiteral("Format"), QStringLiteral("CSV"));
    root.child(QStringLiteral("Location"));
    root.AddArray(QStringLiteral("Empty"));
    root.SetData(QStringLiteral("Blob"), QStringLiteral("AAEC"));
    EXPECT_EQ(written(root),
              QStringLiteral("\t<key>FirstRun</key>\n"
                             "\t<true/>\n"
                             "\t<key>RefreshRate</key>\n"
                             "\t<integer>60000</integer>\n"
                             "\t<key>Export</key>\n"
                             "\t<dict>\n"
                             "\t\t<key>File</key>\n"
                             "\t\t<dict>\n"
                             "\t\t\t<key>Count</key>\n"
                             "\t\t\t<integer>0</integer>\n"
                             "\t\t\t<key>Format</key>\n"
                             "\t\t\t<string>CSV</string>\n"
                             "\t\t</dict>\n"
                             "\t</dict>\n"
                             "\t<key>Location</key>\n"
                             "\t<dict/>\n"
                             "\t<key>Empty</key>\n"
                             "\t<array/>\n"
                             "\t<key>Blob</key>\n"
                             "\t<data>\n"
                             "\tAAEC\n"
                             "\t</data>\n"));
    // At depth 0 nothing is indented, and the node's own dict tags are not written.
    EXPECT_EQ(
        written(*fileNode, 0),
        QStringLiteral(
            "<key>Count</key>\n<integer>0</integer>\n<key>Format</key>\n<string>CSV</string>\n"));
}

// Carriage return is written as the reference &#13; because a raw one would come back as a line
// feed, as the crlf_line_ends case shows.
TEST_F(BodyTest, WriterEscapesKeysAndValues)
{
    root.SetString(QStringLiteral("a&b<c>"), QStringLiteral("x & y < z\r"));
    EXPECT_EQ(written(root),
              QStringLiteral(
                  "\t<key>a&amp;b&lt;c&gt;</key>\n\t<string>x &amp; y &lt; z&#13;</string>\n"));
}

// label names the generated test, body is read as the root's body, and typeWord and value are the
// type and raw stored text expected under key.
struct ReadCase
{
    const char *label;
    const char *body;
    const char *key;
    const char *typeWord;
    const char *value;
};

// Prints only the label, so a failure names the case rather than dumping every field.
void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.label;
}

class BodyRead : public BodyTest, public ::testing::WithParamInterface<ReadCase>
{
};

// If the key is missing, the assertion message lists the keys that were read, to show what the
// reader made of the body.
TEST_P(BodyRead, GivesTheValueAnXmlReaderGives)
{
    const ReadCase &c = GetParam();
    read(QString::fromUtf8(c.body));
    const QString key = QString::fromUtf8(c.key);
    ASSERT_TRUE(root.Exists(key)) << keys(root).join(u',').toStdString();
    EXPECT_EQ(root.GetType(key), QString::fromLatin1(c.typeWord));
    EXPECT_EQ(root.values.value(key), QString::fromUtf8(c.value));
}

// Cases worth noting: data lines are joined without whitespace, a string over lines keeps its
// newline and indent, CR and CRLF become LF while &#13; gives CR, "&" and "&amp" without a
// semicolon stay literal, comments are skipped even when they hold a key, CDATA is kept unescaped,
// an unknown element keeps its name as the type, and a duplicate key takes the later type and
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyRead,
    ::testing::Values(
        ReadCase{"key_and_value_on_one_line", "\t<key>k</key><integer>5</integer>\n</dict>", "k",
                 "integer", "5"},
        ReadCase{"empty_string_pair", "<key>k</key>\n<string></string>\n</dict>", "k", "string",
                 ""},
        ReadCase{"empty_string_element", "<key>k</key>\n<string/>\n</dict>", "k", "string", ""},
        ReadCase{"data_over_lines", "<key>k</key>\n\t<data>\n\tAAEC\n\tAAEC\n\t</data>\n</dict>",
                 "k", "data", "AAECAAEC"},
        ReadCase{"empty_data", "<key>k</key>\n\t<data>\n\t\n\t</data>\n</dict>", "k", "data", ""},
        ReadCase{"string_over_lines", "<key>k</key>\n\t<string>first\n  second</string>\n</dict>",
                 "k", "string", "first\n  second"},
        ReadCase{"crlf_line_ends", "<key>k</key>\r\n\t<string>a\r\nb\rc</string>\r\n</dict>", "k",
                 "string", "a\nb\nc"},
        ReadCase{"cr_reference", "<key>k</key><string>a&#13;b</string></dict>", "k", "string",
                 "a\rb"},
        ReadCase{"all_entities",
                 "<key>k</key><string>&amp;&lt;&gt;&quot;&apos;&#xBA;</string></dict>", "k",
                 "string", "&<>\"'\xc2\xba"},
        ReadCase{"bare_ampersand", "<key>k</key><string>Tom & Jerry &amp co</string></dict>", "k",
                 "string", "Tom & Jerry &amp co"},
        ReadCase{"escaped_key", "<key>a&amp;b&lt;</key><string>v</string></dict>", "a&b<", "string",
                 "v"},
        ReadCase{"comment_between",
                 "<!-- note --><key>k</key>\n<!-- <key>x</key> -->\n<real>1.5</real>\n</dict>", "k",
                 "real", "1.5"},
        ReadCase{"cdata", "<key>k</key><string><![CDATA[<b>&amp;</b>]]></string></dict>", "k",
                 "string", "<b>&amp;</b>"},
        ReadCase{"unknown_element", "<key>k</key><colour>red</colour></dict>", "k", "colour",
                 "red"},
        ReadCase{"true_element", "<key>k</key><true/></dict>", "k", "boolean", "true"},
        ReadCase{"false_with_end_tag", "<key>k</key><false></false></dict>", "k", "boolean",
                 "false"},
        ReadCase{"duplicate_key_last_wins",
                 "<key>k</key><string>a</string><key>k</key><integer>2</integer></dict>", "k",
                 "integer", "2"},
        ReadCase{"leading_blanks_kept", "<key>k</key><string>  spaced  </string></dict>", "k",
                 "string", "  spaced  "},
        ReadCase{"utf8_of_every_length",
                 "<key>cl\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80</key>"
                 "<string>\xc2\xba \xe6\x97\xa5 \xf0\x9f\x98\x80&#x1F600;</string></dict>",
                 "cl\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "string",
                 "\xc2\xba \xe6\x97\xa5 \xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
        ReadCase{"attributes_ignored",
                 "<key>k</key><string xml:space=\"preserve\">v</string></dict>", "k", "string",
                 "v"}),
    [](const auto &info) { return std::string(info.param.label); });

// Text after the root's "</dict>" is not read, so the root holds exactly four keys; array elements
// get index keys, so the string in d is "0" and the dict is index 1.
TEST_F(BodyTest, NestedNodesAndEmptyForms)
{
    read(QStringLiteral(
        "\t<key>a</key>\n\t<dict/>\n\t<key>b</key>\n\t<array/>\n\t<key>c</key>\n\t<dict>\n"
        "\t\t<key>d</key>\n\t\t<array>\n\t\t\t<string>x</string>\n\t\t\t<dict>\n"
        "\t\t\t\t<key>e</key><true/>\n\t\t\t</dict>\n\t\t</array>\n\t</dict>\n"
        "\t<key>after</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n"));
    EXPECT_EQ(keys(root), (QStringList{"a", "b", "c", "after"}));
    EXPECT_EQ(root.child(QStringLiteral("a"))->count(), 0);
    EXPECT_TRUE(root.child(QStringLiteral("b"))->isArray);
    plistDict *d = root.child(QStringLiteral("c"))->child(QStringLiteral("d"));
    EXPECT_TRUE(d->isArray);
    EXPECT_EQ(d->parent, root.child(QStringLiteral("c")));
    EXPECT_EQ(d->GetString(QStringLiteral("0")), QStringLiteral("x"));
    ASSERT_NE(d->index(1), nullptr);
    EXPECT_TRUE(d->index(1)->GetBoolean(QStringLiteral("e"), false));
    EXPECT_EQ(d->indexOf, 1);
    EXPECT_EQ(root.GetInteger(QStringLiteral("after")), 1);
}

// Blank lines yield no element, so the two strings get indices 0 and 1 and not 1 and 3.
TEST_F(BodyTest, BlankLinesInAnArrayTakeNoIndex)
{
    read(QStringLiteral(
        "<key>l</key>\n<array>\n\n<string>a</string>\n\n<string>b</string>\n</array>\n</dict>"));
    plistDict *list = root.child(QStringLiteral("l"));
    EXPECT_EQ(keys(*list), (QStringList{"0", "1"}));
    EXPECT_EQ(list->GetString(QStringLiteral("1")), QStringLiteral("b"));
}

// Twelve elements make indices 10 and 11, which string order would put between 1 and 2; the check
// by position shows insertion order is kept.
TEST_F(BodyTest, TwelveElementsKeepTheirOrderThroughWriteAndRead)
{
    root.AddArray(QStringLiteral("l"));
    plistDict *list = root.child(QStringLiteral("l"));
    for (int i = 0; i < 12; ++i)
        list->AppendString(QStringLiteral("item %1").arg(i));
    // The writer leaves out the root's closing tag, so it is added to let the reader find the end
    // of the body.
    const QString text = written(root) + QStringLiteral("</dict>\n");
    // The pointer is fetched again after reading, and a count of 12 rather than 24 shows the read
    // replaced the existing array instead of adding to it.
    read(text);
    list = root.child(QStringLiteral("l"));
    ASSERT_EQ(list->count(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(list->types.Key(i), QString::number(i));
        EXPECT_EQ(list->GetString(QString::number(i)), QStringLiteral("item %1").arg(i));
    }
}

// Each text is stored both as a value and inside a key; "</dict>" and "]]>" must not end the dict
// or a section, and the empty string must still come back under its key.
TEST_F(BodyTest, TrickyTextsSurviveWriteAndRead)
{
    const QStringList texts{
        QStringLiteral("a&b"),
        QStringLiteral("<tag>"),
        QStringLiteral("x &lt; y"),
        QStringLiteral("cr\rlf\ncrlf\r\n"),
        QStringLiteral("\ttabbed"),
        QStringLiteral("  "),
        QString::fromUtf8("\xc2\xba"
                          "C \xe2\x82\xac \xf0\x9f\x8c\xa7"),
        QStringLiteral("</dict>"),
        QStringLiteral("]]>"),
        QString(),
    };
    for (int i = 0; i < texts.size(); ++i) {
        root.SetString(QStringLiteral("k%1").arg(i), texts[i]);
        root.SetString(texts[i] + QStringLiteral(" key"), QStringLiteral("v"));
    }
    const QString text = written(root) + QStringLiteral("</dict>\n");
    read(text);
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(root.values.value(QStringLiteral("k%1").arg(i)), texts[i]) << i;
        EXPECT_TRUE(root.Exists(texts[i] + QStringLiteral(" key"))) << i;
    }
}

// The damage is, in turn: a cut-off string, a wrong end tag, a dict closed by </array>, markup
// inside a string, and an unclosed comment. In each case readBody returns false, yet the entry
// read before the damage remains.
TEST_F(BodyTest, DamagedBodiesKeepWhatWasRead)
{
    const char *bodies[] = {
        "<key>a</key><string>kept</string>\n<key>b</key><string>cut sh",
        "<key>a</key><string>kept</string>\n<key>b</key><string>x</integer>\n<key>c</key><true/></"
        "dict>",
        "<key>a</key><string>kept</string>\n<key>b</key><dict>\n<key>c</key><true/>\n</array>",
        "<key>a</key><string>kept</string>\n<key>b</key><string>x<b>y</b></string></dict>",
        "<key>a</key><string>kept</string>\n<!-- unterminated",
    };
    for (const char *body : bodies) {
        QString text = QString::fromUtf8(body);
        qsizetype position = 0;
        plistDict node;
        // The node is set up without a stream, only tied to file, so readBody can then fill it
        // from a plain string starting at position 0.
        node.Load(nullptr, QStringLiteral("root"), false, nullptr, &file, false);
        EXPECT_FALSE(PlistReader::readBody(text, position, &node)) << body;
        EXPECT_EQ(node.GetString(QStringLiteral("a")), QStringLiteral("kept")) << body;
    }
}

} // namespace
