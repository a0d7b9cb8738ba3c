// Interchange with the tools people use on the same file: Python's plistlib and libplist's
// plistutil write files that we load with the same values, and they load the files we save.
#include "plist.h"

#include "number_format.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The values every direction of the exchange carries, as plistlib sees them.
const char *const kPythonValues = R"(
import base64, datetime, json, plistlib, sys
values = {
    "Amp": "Smith & Sons",
    "Brackets": "<b>bold</b> > x",
    "CR": "one\rtwo",
    "CRLF": "one\r\ntwo",
    "LF": "one\ntwo",
    "Unicode": "\u00baC \u20ac \U0001F327 caf\u00e9",
    "Empty": "",
    "Spaces": "  padded\t",
    "Key & <key>": "key text",
    "Integer": 60000,
    "Negative": -5,
    "Big": 2**40,
    "Real": 0.25,
    "True": True,
    "False": False,
    "Data": b"\x00\x01\x02\xff" * 20,
    "When": datetime.datetime(2009, 3, 7, 5, 4, 9),
    "Export": {"CWOP": {"ID": "CW1234", "Enabled": True}, "Empty": {}},
    "Months": ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"],
    "Mixed": [1, "two", {"three": 3}, [], 4.5],
}
def plain(v):
    if isinstance(v, bytes): return "data:" + base64.b64encode(v).decode()
    if isinstance(v, datetime.datetime): return "date:" + v.isoformat()
    if isinstance(v, float): return "real:" + repr(v)
    if isinstance(v, bool): return v
    if isinstance(v, int): return "int:" + str(v)
    if isinstance(v, dict): return {k: plain(x) for k, x in v.items()}
    if isinstance(v, list): return [plain(x) for x in v]
    return v
)";

// The saved file's bytes, its values as plistlib reads them, and plistlib's binary form of them.
const char *const kPlistlibAgain = R"(
import io
data = open(sys.argv[1], "rb").read()
got = plistlib.loads(data)
again = io.BytesIO()
plistlib.dump(got, again, fmt=plistlib.FMT_BINARY, sort_keys=False)
)";

// The interpreter itself, asked once: a version-manager shim in front of it costs a second per
// start.
QString pythonProgram()
{
    // A function-local static runs this lambda once per test process, so every later call returns
    // the cached path without starting Python again.
    static const QString program = [] {
        QProcess process;
        process.start(QStringLiteral("python3"),
                      {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.executable)")});
        // The wait's result is not checked: a timeout or a missing interpreter leaves standard
        // output empty, and the fallback below then uses the bare name, which is looked up on PATH
        // at each start.
        process.waitForFinished(60000);
        const QString found = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        // trimmed() drops the newline that print adds, so the path can be passed straight to
        // QProcess.
        return found.isEmpty() ? QStringLiteral("python3") : found;
    }();
    return program;
}

// Each test gets a fresh fixture and so a fresh temporary directory. The helpers either write
// files through Python or external tools and read them back into the store, or save from the store
// and read the result through plistlib. Python results come back as JSON on standard output.
class InteropTest : public ::testing::Test
{
protected:
    // QTemporaryDir removes itself and its files when the fixture is destroyed, so file names can
    // repeat across tests without clashing.
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    // Runs a Python snippet after the shared values; returns its standard output.
    QByteArray python(const QString &code, const QStringList &arguments = {})
    {
        // The snippet is appended to kPythonValues, so every snippet can use values, plain() and
        // the imported modules. With -c, Python sets sys.argv[0] to "-c", so the first entry of
        // arguments becomes sys.argv[1].
        return run(pythonProgram(),
                   QStringList{QStringLiteral("-c"), QString::fromUtf8(kPythonValues) + code}
                       + arguments);
    }
    // Loads the file and saves it in place, as a start and a quit of the program do.
    void loadAndSave(const QString &file)
    {
        // ASSERT inside a void helper returns only from this helper, not from the test. A load
        // error therefore skips the save, leaves the file untouched, and the calling test goes on
        // to its own checks.
        plist prefs(file);
        ASSERT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        prefs.Save();
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    }
    // EXPECT rather than ASSERT keeps the test running after a tool fails. In that case the
    // returned output is usually empty, and the caller's own checks on it report the failure a
    // second time with context.
    QByteArray run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // Standard error is attached to the failure message, so a Python traceback or a plistutil
        // complaint shows up in the test log.
        EXPECT_EQ(process.exitCode(), 0)
            << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }
    // The file as plistlib reads it, compared with the shared values.
    void expectPlistlibReadsTheValues(const QString &file)
    {
        // Keys the file holds beyond the shared values are popped into "extra" and printed, but
        // only "mismatch" is checked below. A file that gained keys, as in the binary test's
        // LastUpdated, still passes. Comparing plain() forms lets bytes, dates and numbers be
        // compared as tagged text.
        const QByteArray out = python(QStringLiteral(R"(
got = plistlib.load(open(sys.argv[1], "rb"))
extra = {k: got.pop(k) for k in list(got) if k not in values}
mismatch = {k: [plain(values[k]), plain(got.get(k))] for k in values if plain(got.get(k)) != plain(values[k])}
print(json.dumps({"mismatch": mismatch, "extra": plain(extra)}))
)"),
                                      {file});
        // Output that is not JSON yields an empty object, which the contains() check turns into a
        // failure that shows the raw output.
        const QJsonObject result = QJsonDocument::fromJson(out).object();
        ASSERT_TRUE(result.contains(QStringLiteral("mismatch"))) << out.toStdString();
        EXPECT_TRUE(result.value(QStringLiteral("mismatch")).toObject().isEmpty())
            << out.toStdString();
    }

    // The file as plistlib reads it: the reference for what another tool's file holds.
    QJsonValue plistlibView(const QString &file)
    {
        const QByteArray out = python(
            QStringLiteral("print(json.dumps(plain(plistlib.load(open(sys.argv[1], 'rb')))))"),
            {file});
        // An unreadable result becomes an empty object; expectSameAsPlistlib asserts that it is
        // non-empty before comparing.
        return QJsonDocument::fromJson(out).object();
    }

    // Compares the entry under key of node with plistlib's value, descending into nodes.
    void expectSameEntry(plistDict *node, const QString &key, const QJsonValue &expected)
    {
        // SCOPED_TRACE stacks on each recursive call, so a failure shows the full key path, for
        // example Export, CWOP, ID.
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(node->Exists(key));
        const QString typeWord = node->GetType(key);
        const QString text = node->values.value(key);
        // plain() turns lists into JSON arrays and dicts into objects. The store keeps arrays as
        // nodes keyed "0", "1" and so on, so both kinds descend through child(); they are told
        // apart only by the type word.
        if (expected.isObject() || expected.isArray()) {
            ASSERT_EQ(typeWord,
                      expected.isObject() ? QStringLiteral("dict") : QStringLiteral("array"));
            plistDict *child = node->child(key);
            if (expected.isObject()) {
                const QJsonObject object = expected.toObject();
                // Checking the count as well as each key catches entries the store holds that
                // plistlib does not, which the per-key loop alone would miss.
                EXPECT_EQ(child->count(), object.size());
                for (auto it = object.begin(); it != object.end(); ++it)
                    expectSameEntry(child, it.key(), it.value());
            } else {
                const QJsonArray array = expected.toArray();
                EXPECT_EQ(child->count(), array.size());
                for (int i = 0; i < array.size(); ++i)
                    expectSameEntry(child, QString::number(i), array.at(i));
            }
        } else if (expected.isBool()) {
            // plain() returns Python booleans unchanged and tests bool before int, since a Python
            // bool is also an int. Booleans therefore arrive here as JSON booleans, and every
            // other scalar arrives as a tagged string.
            EXPECT_EQ(typeWord, QStringLiteral("boolean"));
            EXPECT_EQ(text, expected.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        } else {
            const QString value = expected.toString();
            if (value.startsWith(QStringLiteral("int:"))) {
                EXPECT_EQ(typeWord, QStringLiteral("integer"));
                // mid(4) drops the four characters of "int:", so an expected "int:60000" is
                // compared as the text "60000".
                EXPECT_EQ(text, value.mid(4));
            } else if (value.startsWith(QStringLiteral("real:"))) {
                EXPECT_EQ(typeWord, QStringLiteral("real"));
                // Reals are compared as numbers, not as text, because the store and Python may
                // spell the same value differently, such as "0.25" against "0.250".
                EXPECT_EQ(Val(text), value.mid(5).toDouble());
            } else if (value.startsWith(QStringLiteral("data:"))) {
                EXPECT_EQ(typeWord, QStringLiteral("data"));
                // Decoded bytes are compared, not base64 texts, because QByteArray::fromBase64 in
                // its default mode skips characters outside the alphabet. Line breaks or
                // indentation inside the store's data text therefore do not matter.
                EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()),
                          QByteArray::fromBase64(value.mid(5).toLatin1()));
            } else if (value.startsWith(QStringLiteral("date:"))) {
                EXPECT_EQ(typeWord, QStringLiteral("date"));
                // plistlib's isoformat() of a naive datetime has no zone, as in
                // "YYYY-MM-DDTHH:MM:SS", while the store's text ends in "Z", so the suffix is
                // added before comparing.
                EXPECT_EQ(text, value.mid(5) + u'Z');
            } else {
                EXPECT_EQ(typeWord, QStringLiteral("string"));
                // Anything without one of the four tags is a plain string, including the empty
                // one.
                EXPECT_EQ(text, value);
            }
        }
    }

    // Our store holds what plistlib reads from the same file, entry for entry.
    void expectSameAsPlistlib(const QString &file)
    {
        plist prefs(file);
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        const QJsonObject expected = plistlibView(file).toObject();
        ASSERT_FALSE(expected.isEmpty());
        // The root is counted the same way as in expectSameEntry, so neither side may hold a key
        // the other lacks.
        EXPECT_EQ(prefs.root->count(), expected.size());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            expectSameEntry(prefs.root.get(), it.key(), it.value());
    }

    // The shared values, exactly, as our store holds them after loading a file it saved.
    void expectStoreHoldsTheValues(plist &prefs)
    {
        // The values below are those of kPythonValues, but a few are read through the getters' own
        // rules rather than as stored text.
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        plistDict &root = *prefs.root;
        EXPECT_EQ(root.GetString(QStringLiteral("Amp")), QStringLiteral("Smith & Sons"));
        EXPECT_EQ(root.GetString(QStringLiteral("Brackets")), QStringLiteral("<b>bold</b> > x"));
        EXPECT_EQ(root.GetString(QStringLiteral("CR")), QStringLiteral("one\rtwo"));
        EXPECT_EQ(root.GetString(QStringLiteral("CRLF")), QStringLiteral("one\r\ntwo"));
        EXPECT_EQ(root.GetString(QStringLiteral("LF")), QStringLiteral("one\ntwo"));
        EXPECT_EQ(root.GetString(QStringLiteral("Unicode")),
                  QString::fromUtf8("\xc2\xba"
                                    "C \xe2\x82\xac \xf0\x9f\x8c\xa7 caf\xc3\xa9"));
        // A default that differs from the expected result shows the key is found and empty, rather
        // than missing and defaulted.
        EXPECT_EQ(root.GetString(QStringLiteral("Empty"), QStringLiteral("default")), QString());
        EXPECT_EQ(root.GetString(QStringLiteral("Spaces")), QStringLiteral("  padded\t"));
        EXPECT_EQ(root.GetString(QStringLiteral("Key & <key>")), QStringLiteral("key text"));
        EXPECT_EQ(root.GetInteger(QStringLiteral("Integer")), 60000);
        EXPECT_EQ(root.GetInteger(QStringLiteral("Negative")), -5);
        // 2^40 = 1099511627776 is far above 2147483647, so this value checks that GetInteger
        // clamps to the int range instead of wrapping.
        EXPECT_EQ(root.GetInteger(QStringLiteral("Big")), std::numeric_limits<int>::max());
        EXPECT_EQ(root.GetDouble(QStringLiteral("Real")), 0.25);
        // Each boolean is read with the opposite default, so a lookup that fell back to the
        // default would fail.
        EXPECT_TRUE(root.GetBoolean(QStringLiteral("True"), false));
        EXPECT_FALSE(root.GetBoolean(QStringLiteral("False"), true));
        EXPECT_EQ(QByteArray::fromBase64(root.GetData(QStringLiteral("Data")).toLatin1()),
                  QByteArray("\x00\x01\x02\xff", 4).repeated(20));
        // GetDate returns an optional, so the presence check must come before the dereference.
        std::optional<Date> when = root.GetDate(QStringLiteral("When"));
        ASSERT_TRUE(when.has_value());
        EXPECT_EQ(when->Year(), 2009);
        EXPECT_EQ(when->Hour(), 5);
        EXPECT_EQ(root.child(QStringLiteral("Export"))
                      ->child(QStringLiteral("CWOP"))
                      ->GetString(QStringLiteral("ID")),
                  QStringLiteral("CW1234"));
        plistDict *months = root.child(QStringLiteral("Months"));
        // ASSERT stops here if the array is short, before indexes "0" and "11" are read.
        ASSERT_EQ(months->count(), 12);
        EXPECT_EQ(months->GetString(QStringLiteral("0")), QStringLiteral("Jan"));
        EXPECT_EQ(months->GetString(QStringLiteral("11")), QStringLiteral("Dec"));
        plistDict *mixed = root.child(QStringLiteral("Mixed"));
        EXPECT_EQ(mixed->GetType(QStringLiteral("2")), QStringLiteral("dict"));
        // index(2) reaches the dict at position 2 of the array by position, whereas GetType above
        // finds it through the key "2".
        EXPECT_EQ(mixed->index(2)->GetInteger(QStringLiteral("three")), 3);
        EXPECT_EQ(mixed->GetDouble(QStringLiteral("4")), 4.5);
    }

    // Builds the shared values in a fresh store through the setters and saves them.
    void saveTheValues(const QString &file)
    {
        // The file does not exist yet, so the store starts empty and Save creates it in the
        // store's default form.
        plist prefs(file);
        plistDict &root = *prefs.root;
        root.SetString(QStringLiteral("Amp"), QStringLiteral("Smith & Sons"));
        root.SetString(QStringLiteral("Brackets"), QStringLiteral("<b>bold</b> > x"));
        root.SetString(QStringLiteral("CR"), QStringLiteral("one\rtwo"));
        root.SetString(QStringLiteral("CRLF"), QStringLiteral("one\r\ntwo"));
        root.SetString(QStringLiteral("LF"), QStringLiteral("one\ntwo"));
        root.SetString(QStringLiteral("Unicode"),
                       QString::fromUtf8("\xc2\xba"
                                         "C \xe2\x82\xac \xf0\x9f\x8c\xa7 caf\xc3\xa9"));
        // A null QString must still be written as an empty string entry, because plistlib is
        // expected to read "Empty" as "".
        root.SetString(QStringLiteral("Empty"), QString());
        root.SetString(QStringLiteral("Spaces"), QStringLiteral("  padded\t"));
        root.SetString(QStringLiteral("Key & <key>"), QStringLiteral("key text"));
        root.SetInteger(QStringLiteral("Integer"), 60000);
        root.SetInteger(QStringLiteral("Negative"), -5);
        // SetInteger is given 2^40 as a double, a value beyond int that plistlib must read back as
        // the integer 1099511627776.
        root.SetInteger(QStringLiteral("Big"), 1099511627776.0);
        root.SetDouble(QStringLiteral("Real"), 0.25);
        root.SetBoolean(QStringLiteral("True"), true);
        root.SetBoolean(QStringLiteral("False"), false);
        // SetData takes the value as base64 text, not as raw bytes.
        root.SetData(
            QStringLiteral("Data"),
            QString::fromLatin1(QByteArray("\x00\x01\x02\xff", 4).repeated(20).toBase64()));
        // The time is given in local time, while plistlib compares against a naive datetime; the
        // test thus requires the saved file to carry the same wall-clock fields.
        root.SetDate(
            QStringLiteral("When"),
            Date::fromQDateTime(QDateTime(QDate(2009, 3, 7), QTime(5, 4, 9), Qt::LocalTime)));
        // child() is relied on to create missing dicts, since neither Export nor CWOP exists
        // before this line.
        plistDict *cwop = root.child(QStringLiteral("Export"))->child(QStringLiteral("CWOP"));
        cwop->SetString(QStringLiteral("ID"), QStringLiteral("CW1234"));
        cwop->SetBoolean(QStringLiteral("Enabled"), true);
        // The call is made only for its effect: it creates the empty dict Export/Empty, matching
        // {"Empty": {}} in the Python values.
        root.child(QStringLiteral("Export"))->child(QStringLiteral("Empty"));
        // AddArray marks Months as an array before anything is appended, so the entries are saved
        // as a plist array and not as a dict with keys "0" to "11".
        root.AddArray(QStringLiteral("Months"));
        for (const char *month :
             {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
            root.child(QStringLiteral("Months"))->AppendString(QString::fromLatin1(month));
        root.AddArray(QStringLiteral("Mixed"));
        plistDict *mixed = root.child(QStringLiteral("Mixed"));
        mixed->AppendInteger(1);
        mixed->AppendString(QStringLiteral("two"));
        // Append order sets the positions: 1, "two", the dict, the empty array, then 4.5, matching
        // [1, "two", {"three": 3}, [], 4.5]. The dict must therefore be appended third for
        // index(2) to reach it.
        mixed->AppendDict();
        mixed->index(2)->SetInteger(QStringLiteral("three"), 3);
        mixed->AppendArray();
        mixed->AppendDouble(4.5);
        prefs.Save();
        EXPECT_FALSE(prefs.error);
    }
};

TEST_F(InteropTest, FilesFromPlistlibLoadWithTheSameValues)
{
    // Each format writes its own file name, so a failure's trace and any leftover file name the
    // form that was read.
    for (const char *format : {"FMT_XML", "FMT_BINARY"}) {
        const QString file
            = path(QStringLiteral("python-%1.plist").arg(QString::fromLatin1(format)));
        // The format name is substituted into the Python text, producing plistlib.FMT_XML or
        // plistlib.FMT_BINARY.
        python(QStringLiteral("plistlib.dump(values, open(sys.argv[1], 'wb'), fmt=plistlib.%1)")
                   .arg(QString::fromLatin1(format)),
               {file});
        SCOPED_TRACE(format);
        // isBinary must be true only for the binary file; the XML one must load as text.
        EXPECT_EQ(plist(file).isBinary, QByteArray(format) == "FMT_BINARY");
        expectSameAsPlistlib(file);
    }
}

TEST_F(InteropTest, FilesFromPlistutilLoadWithTheSameValues)
{
    // plistutil is given a binary source rather than the Python dict directly, so both of its
    // outputs come from one parsed input.
    const QString source = path(QStringLiteral("source.plist"));
    python(
        QStringLiteral("plistlib.dump(values, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)"),
        {source});
    const QString binary = path(QStringLiteral("plistutil.bin.plist"));
    const QString xml = path(QStringLiteral("plistutil.xml.plist"));
    // The arguments are -i for input, -o for output and -f for the output form. run() fails the
    // test if plistutil exits with a non-zero code.
    run(QStringLiteral("plistutil"),
        {QStringLiteral("-i"), source, QStringLiteral("-o"), binary, QStringLiteral("-f"),
         QStringLiteral("bin")});
    run(QStringLiteral("plistutil"),
        {QStringLiteral("-i"), source, QStringLiteral("-o"), xml, QStringLiteral("-f"),
         QStringLiteral("xml")});
    // plistlib is the reference for both files. Whatever plistutil changed in its XML output,
    // plistlib reads it the same way the store must.
    for (const QString &file : {binary, xml}) {
        SCOPED_TRACE(file.toStdString());
        expectSameAsPlistlib(file);
    }
    // A CR travels exactly in the binary form; plistutil writes it raw into XML, where every XML
    // reader takes it for a line end.
    EXPECT_EQ(plist(binary).root->GetString(QStringLiteral("CR")), QStringLiteral("one\rtwo"));
    EXPECT_EQ(plist(xml).root->GetString(QStringLiteral("CR")), QStringLiteral("one\ntwo"));
}

TEST_F(InteropTest, SavedFilesLoadInPlistlibAndPlistutil)
{
    const QString file = path(QStringLiteral("ours.plist"));
    // The store chooses the form of a new file itself; plistlib and plistutil are expected to read
    // it either way.
    saveTheValues(file);
    expectPlistlibReadsTheValues(file);

    // Converting through plistutil and reading the result with plistlib checks that libplist
    // parses the file too, not only plistlib.
    const QString converted = path(QStringLiteral("ours-via-plistutil.plist"));
    run(QStringLiteral("plistutil"),
        {QStringLiteral("-i"), file, QStringLiteral("-o"), converted, QStringLiteral("-f"),
         QStringLiteral("bin")});
    expectPlistlibReadsTheValues(converted);

    // The original save is reloaded, not the converted copy, to check that the store reads back
    // its own output.
    plist again(file);
    expectStoreHoldsTheValues(again);
}

TEST_F(InteropTest, ABinaryFileStaysBinaryAndKeepsItsValues)
{
    const QString file = path(QStringLiteral("binary.plist"));
    // Starting from a binary file is the point of the test: the store must keep the form it loaded
    // rather than fall back to its default.
    python(
        QStringLiteral("plistlib.dump(values, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)"),
        {file});
    {
        plist prefs(file);
        prefs.root->SetString(QStringLiteral("LastUpdated"),
                              QStringLiteral("12/12/2026 19:00 & later"));
        prefs.Save();
        EXPECT_FALSE(prefs.error);
    }
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Every binary plist begins with the eight bytes "bplist00", so checking them shows the save
    // did not switch to XML.
    EXPECT_TRUE(saved.read(8) == "bplist00");
    // The added LastUpdated key lands in "extra" and is not counted as a mismatch.
    expectPlistlibReadsTheValues(file);
    const QByteArray out = python(
        QStringLiteral("print(plistlib.load(open(sys.argv[1], 'rb'))['LastUpdated'])"), {file});
    // print adds a newline, so the expected bytes end in "\n". The "&" checks that no XML escaping
    // leaks into a binary string.
    EXPECT_EQ(out, QByteArray("12/12/2026 19:00 & later\n"));
    plist again(file);
    EXPECT_TRUE(again.isBinary);
    expectStoreHoldsTheValues(again);
}

// A binary save writes each equal value once, as plistlib does, so the file is no larger than
// plistlib's for the same tree; the bits of a NaN come back as they were.
TEST_F(InteropTest, BinarySavesShareEqualValuesAndKeepNaNBits)
{
    // Sixty services carrying identical values give a writer that shares equal objects far fewer
    // objects than one that writes each occurrence. The length comparison below tells the two
    // apart.
    const QString file = path(QStringLiteral("shared.plist"));
    python(QStringLiteral(R"(
import struct
tree = {f"Service {s}": {"Name": "same & text", "Count": 5, "Ratio": 0.5, "On": True,
                         "When": datetime.datetime(2020, 1, 2), "Blob": b"\x00\x01",
                         "List": ["a", "a", 1, {"Name": "same & text"}]} for s in range(60)}
tree["Payload"] = struct.unpack(">d", bytes.fromhex("7ff4000000000123"))[0]
tree["Negative"] = struct.unpack(">d", bytes.fromhex("fff8000000000000"))[0]
plistlib.dump(tree, open(sys.argv[1], "wb"), fmt=plistlib.FMT_BINARY, sort_keys=False)
)"),
           {file});
    // The file is loaded and saved in place, then compared with plistlib re-encoding the same
    // loaded values.
    loadAndSave(file);
    // kPlistlibAgain provides data (our bytes), got (plistlib's reading) and again (plistlib's own
    // binary encoding). The snippet prints the size comparison, both lengths for diagnosis, the
    // two real values' bit patterns and a nested shared string.
    const QByteArray out = python(QString::fromUtf8(kPlistlibAgain) + QStringLiteral(R"(
import struct
print(len(data) <= len(again.getvalue()), len(data), len(again.getvalue()),
      struct.pack(">d", got["Payload"]).hex(), struct.pack(">d", got["Negative"]).hex(),
      got["Service 59"]["List"][3]["Name"])
)"),
                                  {file});
    const QList<QByteArray> fields = out.trimmed().split(' ');
    // The printed name contains two spaces, so a good line splits into seven fields: "True", two
    // lengths, two hex strings, then "same", "&" and "text". At least five fields must be present
    // before fields[4] is read.
    ASSERT_GE(fields.size(), 5) << out.toStdString();
    // Python prints a boolean as "True" or "False"; "True" means our file is no longer than
    // plistlib's.
    EXPECT_EQ(fields[0], "True") << out.toStdString();
    EXPECT_EQ(fields[3], "7ff4000000000123");
    EXPECT_EQ(fields[4], "fff8000000000000");
    // The name is rebuilt from field 5 onward, which undoes the split on its inner spaces.
    EXPECT_EQ(out.trimmed().split(' ').mid(5).join(' '), "same & text");
}

// A save's references and offsets take the fewest bytes the object count and the file's size
// allow, from one byte to three: trees of every such size come back whole and no larger than
// plistlib writes them.
TEST_F(InteropTest, BinarySavesOfEverySizeReadBackWhole)
{
    // referenceBytes is the object-reference width each tree size should produce. Each service
    // adds sixty distinct item strings. Two services stay under 256 objects, so one byte suffices.
    // Thirty give about 1800 objects, above 255 and below 65536, so two bytes. 1200 give about
    // 72000, above 65535, so three bytes.
    const struct
    {
        int services;
        char referenceBytes;
    } sizes[] = {{2, 1}, {30, 2}, {1200, 3}};
    for (const auto &[services, referenceBytes] : sizes) {
        SCOPED_TRACE(services);
        // The same file name is reused; plistlib's dump overwrites it on each pass.
        const QString file = path(QStringLiteral("sized.plist"));
        python(QStringLiteral(R"(
n = int(sys.argv[2])
tree = {f"Service {s}": {"Name": f"name {s}", "Count": s, "Shared": "same", "On": s % 2 == 0,
                         "List": [f"item {s}.{k}" for k in range(60)] + [{"Deep": [s, "same"]}]}
        for s in range(n)}
plistlib.dump(tree, open(sys.argv[1], "wb"), fmt=plistlib.FMT_BINARY, sort_keys=False)
)"),
               {file, QString::number(services)});
        // The tree is read before the store touches it, and that reading is the expected content
        // after the save.
        const QByteArray before = python(
            QStringLiteral("print(json.dumps(plain(plistlib.load(open(sys.argv[1], 'rb')))))"),
            {file});
        loadAndSave(file);
        // data[-25] is the object-reference-size byte of the 32-byte trailer that ends a bplist00
        // file. A failed assert makes Python exit with an error and print nothing, which run() and
        // the isEmpty check both report.
        const QByteArray after = python(QString::fromUtf8(kPlistlibAgain) + QStringLiteral(R"(
assert len(data) <= len(again.getvalue()), (len(data), len(again.getvalue()))
print(data[-25], json.dumps(plain(got)))
)"),
                                        {file});
        EXPECT_FALSE(after.isEmpty());
        // print separates its two arguments with one space and ends with the newline that before
        // also ends with. For the first size the expected bytes are therefore "1 " followed by
        // plistlib's JSON.
        EXPECT_EQ(after, QByteArray::number(referenceBytes) + ' ' + before);
    }
}

// Texts that XML cannot carry travel whole in the binary form: control characters, NUL, and keys
// that differ only in them stay apart.
TEST_F(InteropTest, BinaryFilesKeepControlCharactersAndNul)
{
    const QString file = path(QStringLiteral("binary.plist"));
    // A one-key binary file is written first so the store loads it as binary and keeps that form
    // on save, since XML cannot carry these texts.
    python(QStringLiteral("plistlib.dump({'Start': 'x'}, open(sys.argv[1], 'wb'), "
                          "fmt=plistlib.FMT_BINARY)"),
           {file});
    // The literal is split after each hex escape because \x consumes every hex digit that follows;
    // "\x07and" would swallow the "a". The fromUtf16 calls pass an explicit length so the embedded
    // NUL characters are kept rather than ending the text.
    const QStringList texts{QStringLiteral("bell\x07"
                                           "and\x01"
                                           "one"),
                            QString::fromUtf16(u"nul\0in", 6),
                            QString::fromUtf16(u"\x1f\x0b\x0c end \u00ba\0", 11),
                            QStringLiteral("\x02")};
    {
        plist prefs(file);
        ASSERT_TRUE(prefs.isBinary);
        for (int i = 0; i < texts.size(); ++i)
            prefs.root->SetString(QStringLiteral("T") + Str(i), texts[i]);
        prefs.root->SetString(QStringLiteral("A"), QStringLiteral("plain"));
        // The keys "A" and "A\x01" differ only by a control character; both must survive as
        // separate entries.
        prefs.root->SetString(QStringLiteral("A\x01"), QStringLiteral("control"));
        prefs.Save();
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    }
    const QByteArray out = python(QStringLiteral(R"(
got = plistlib.load(open(sys.argv[1], "rb"))
print(json.dumps(got))
)"),
                                  {file});
    const QJsonObject seen = QJsonDocument::fromJson(out).object();
    ASSERT_FALSE(seen.isEmpty()) << out.toStdString();
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(seen.value(QStringLiteral("T") + Str(i)).toString(), texts[i]) << i;
    EXPECT_EQ(seen.value(QStringLiteral("A")).toString(), QStringLiteral("plain"));
    EXPECT_EQ(seen.value(QStringLiteral("A\x01")).toString(), QStringLiteral("control"));

    // Reloading checks that the store reads its own binary strings back with the NULs and controls
    // intact.
    plist again(file);
    EXPECT_FALSE(again.error) << again.errorMessage.toStdString();
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(again.root->GetString(QStringLiteral("T") + Str(i)), texts[i]) << i;
    EXPECT_EQ(again.root->GetString(QStringLiteral("A\x01")), QStringLiteral("control"));
}

// Values at the edges of what each form holds, as the program reads them from a file plistlib
// wrote: the text the store keeps, and what the getters make of it.
TEST_F(InteropTest, EdgeValuesReadAsTheProgramExpects)
{
    struct Edge
    {
        const char *key;
        const char *type;
        const char *text;
    };
    // Each row holds the text the store is expected to keep for a value at an edge of its type.
    // The dates are the first and last years Python's datetime allows. The integers are the
    // largest unsigned 64-bit value, one past the largest signed one, and the smallest signed one.
    const Edge common[] = {
        {"Year1", "date", "0001-01-01T00:00:00Z"},
        {"Year9999", "date", "9999-12-31T23:59:59Z"},
        {"Before1932", "date", "1900-02-28T10:11:12Z"},
        {"Top", "integer", "18446744073709551615"},
        {"High", "integer", "9223372036854775808"},
        {"Min", "integer", "-9223372036854775808"},
        {"NegZero", "real", "-0"},
        {"Inf", "real", "inf"},
        {"NegInf", "real", "-inf"},
        {"NaN", "real", "nan"},
    };
    for (const char *format : {"FMT_BINARY", "FMT_XML"}) {
        SCOPED_TRACE(format);
        const QString file = path(QStringLiteral("edges.plist"));
        python(QStringLiteral(R"(
import math
edges = {"Year1": datetime.datetime(1, 1, 1), "Year9999": datetime.datetime(9999, 12, 31, 23, 59, 59),
         "Before1932": datetime.datetime(1900, 2, 28, 10, 11, 12), "Top": 2**64 - 1, "High": 2**63,
         "Min": -2**63, "NegZero": -0.0, "Inf": math.inf, "NegInf": -math.inf, "NaN": math.nan}
if plistlib.%1 == plistlib.FMT_BINARY:
    edges["Fraction"] = datetime.datetime(2020, 5, 6, 7, 8, 9, 250000)
plistlib.dump(edges, open(sys.argv[1], 'wb'), fmt=plistlib.%1)
)")
                   .arg(QString::fromLatin1(format)),
               {file});
        plist prefs(file);
        ASSERT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        plistDict &root = *prefs.root;
        for (const Edge &edge : common) {
            SCOPED_TRACE(edge.key);
            const QString key = QString::fromLatin1(edge.key);
            EXPECT_EQ(root.GetType(key), QString::fromLatin1(edge.type));
            // NaN never compares equal, even to itself, so NaN is checked with isnan. Negative
            // zero compares equal to zero, so its sign is checked with signbit.
            if (root.GetType(key) == QStringLiteral("real")) {
                // Each form spells a real its own way ("-0" or "-0.0"); the number is the same.
                const double got = Val(root.values.value(key));
                const double want = Val(QString::fromLatin1(edge.text));
                EXPECT_TRUE(std::isnan(want)
                                ? std::isnan(got)
                                : got == want && std::signbit(got) == std::signbit(want))
                    << root.values.value(key).toStdString();
            } else {
                // Dates and integers must keep the exact text, for example the full twenty digits
                // of the largest unsigned 64-bit value rather than a rounded or clamped form.
                EXPECT_EQ(root.values.value(key), QString::fromLatin1(edge.text));
            }
        }
        EXPECT_EQ(root.GetDate(QStringLiteral("Year1"))->Year(), 1);
        EXPECT_EQ(root.GetDate(QStringLiteral("Year9999"))->Year(), 9999);
        EXPECT_TRUE(std::signbit(root.GetDouble(QStringLiteral("NegZero"))));
        EXPECT_EQ(root.GetDouble(QStringLiteral("Inf")), std::numeric_limits<double>::infinity());
        // The getter clamps to int while the stored text keeps the full value, as the table check
        // above required.
        EXPECT_EQ(root.GetInteger(QStringLiteral("Top")), std::numeric_limits<int>::max());
        EXPECT_EQ(root.GetInteger(QStringLiteral("Min")), std::numeric_limits<int>::min());
        if (QString::fromLatin1(format) == QStringLiteral("FMT_BINARY")) {
            // The quarter second is kept in the stored text as ".25", with no trailing zeros.
            EXPECT_EQ(root.values.value(QStringLiteral("Fraction")),
                      QStringLiteral("2020-05-06T07:08:09.25Z"));
            const std::optional<Date> when = root.GetDate(QStringLiteral("Fraction"));
            ASSERT_TRUE(when.has_value());
            EXPECT_EQ(when->Year(), 2020);
            EXPECT_EQ(when->Second(), 9);
        }
    }
}

// A document type with an internal subset is not written back: plistlib refuses the declarations
// it may hold, so the saved file names the standard document type and plistlib reads it.
TEST_F(InteropTest, AnInternalDocumentTypeSubsetIsSavedAsTheStandardOne)
{
    const QString file = path(QStringLiteral("subset.plist"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The DOCTYPE carries an internal subset that declares an entity, and a comment follows it.
    // The checks below look for the comment after the save.
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist [\n  <!ENTITY company \"Smith &amp; Sons\">\n]>\n"
              "<!-- kept -->\n<plist version=\"1.0\">\n<dict>\n"
              "<key>RefreshRate</key><integer>30000</integer>\n</dict>\n</plist>\n");
    out.close();
    {
        plist prefs(file);
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        prefs.Save();
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    }
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_FALSE(bytes.contains("ENTITY")) << bytes.toStdString();
    // Element 1 of defaultHeaders() is taken to be the standard document type line; it must appear
    // in the saved bytes in place of the subset.
    EXPECT_TRUE(bytes.contains(plist::defaultHeaders().at(1).toUtf8())) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("<!-- kept -->"));
    // plistlib returns the integer, and print writes it followed by a newline.
    EXPECT_EQ(python(QStringLiteral("print(plistlib.load(open(sys.argv[1], 'rb'))['RefreshRate'])"),
                     {file}),
              QByteArray("30000\n"));
}

struct ForeignXmlCase
{
    const char *name;
    QByteArray bytes;
    // The root as plistlib reads the saved file, in JSON.
    const char *expected;
};

// Writes each UTF-16 code unit as two bytes in the chosen order and adds no byte-order mark;
// callers add one when they want it. For example, é (U+00E9) becomes 00 E9 big-endian or E9 00
// little-endian. It works per QChar, so a character above U+FFFF would go out as its surrogate
// pair.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// Files other tools read or write that the store takes: each saves as a file plistlib reads, in
// UTF-8, and a second load and save gives the same bytes.
TEST_F(InteropTest, ForeignPrologsAndEncodingsSaveAsFilesPlistlibReads)
{
    // The body has no prolog, so each case supplies its own declaration or none.
    const QString body = QStringLiteral("<plist version=\"1.0\">\n<dict>\n<key>Name</key>"
                                        "<string>caf\u00e9 \u00ba</string>\n</dict>\n</plist>\n");
    const QByteArray name = "{\"Name\": \"caf\\u00e9 \\u00ba\"}";
    const std::vector<ForeignXmlCase> cases = {
        // Two declarations, the second with a subset: both go, the standard one stands first.
        {"two document types",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist SYSTEM \"a]b\">\n"
         "<!DOCTYPE plist [\n  <!ENTITY e \"x\">\n]>\n<plist version=\"1.0\">\n<dict>\n"
         "<key>RefreshRate</key><integer>30000</integer>\n</dict>\n</plist>\n",
         "{\"RefreshRate\": 30000}"},
        // The <plist> element between two declarations stays, and so does its closing tag.
        {"declarations around the plist element",
         "<!DOCTYPE a [ ]><plist><!DOCTYPE b [ ]><dict/></plist>", "{}"},
        // A declaration after the first element: no reader takes that prolog, so the standard
        // one replaces it.
        {"declaration inside the plist element",
         "<plist><!DOCTYPE b><dict><key>N</key><integer>1</integer></dict></plist>", "{\"N\": 1}"},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + body.toLatin1(),
         name.constData()},
        // Single quotes, spaces around "=", another name for the same encoding: a save that
        // kept the name would make plistlib read the UTF-8 bytes as Latin-1.
        {"Latin-1 named otherwise",
         "<?xml version='1.0' encoding = 'Latin1' ?>\n" + body.toLatin1(), name.constData()},
        {"UTF-16 little-endian with a byte-order mark",
         "\xFF\xFE"
             + utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") + body, false),
         name.constData()},
        {"UTF-16 big-endian without a mark", utf16(body, true), name.constData()},
    };
    // Every case reuses one file name and truncates it, so nothing from the previous case remains.
    for (const ForeignXmlCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("foreign.plist"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        // This lambda, unlike the fixture's helper, returns the saved bytes so two successive
        // saves can be compared.
        const auto loadAndSave = [&file] {
            plist prefs(file);
            EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
            prefs.Save();
            QFile saved(file);
            EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
            return saved.readAll();
        };
        const QByteArray first = loadAndSave();
        // Cases that held two declarations must come out with at most one.
        EXPECT_LE(first.count("<!DOCTYPE"), 1) << first.toStdString();
        EXPECT_FALSE(first.contains("ENTITY")) << first.toStdString();
        // A saved file must not name ISO-8859-1 or UTF-16, since the save writes UTF-8.
        EXPECT_FALSE(first.contains("ISO-8859-1") || first.contains("UTF-16"))
            << first.toStdString();
        // The second load and save must reproduce the first save byte for byte, so repeated starts
        // of the program leave the file unchanged.
        EXPECT_EQ(loadAndSave(), first);
        // trimmed() drops print's newline before the comparison with the case's JSON.
        EXPECT_EQ(python(QStringLiteral("print(json.dumps(plistlib.load(open(sys.argv[1], "
                                        "'rb'))))"),
                         {file})
                      .trimmed(),
                  QByteArray(c.expected))
            << first.toStdString();
    }
}

// A text may begin with U+FEFF, which is a character there and no byte-order mark: keys that
// differ only by it stay apart and values keep it, in both forms, through a load and a save. A
// mark at the very start of an XML file is the file's own, and no text's.
TEST_F(InteropTest, TextsBeginningWithU_FEFFKeepIt)
{
    const QString tree = QStringLiteral(R"(
tree = {"\ufeffPassword": "secret1", "Password": "secret2", "Value": "\ufeffvalue",
        "\ufeff": "\ufeff\ufeff", "Plain": "caf\u00e9"}
)");
    // before holds the text of a Python bytes escape. Placed inside b'%1', it makes Python prepend
    // the three UTF-8 byte-order-mark bytes; an empty before adds nothing.
    const struct
    {
        const char *name;
        const char *format;
        const char *before;
    } forms[] = {
        {"XML", "FMT_XML", ""},
        {"XML after the file's byte-order mark", "FMT_XML", "\\xef\\xbb\\xbf"},
        {"binary", "FMT_BINARY", ""},
    };
    // A one-character text holding U+FEFF, used to build the expected keys and values.
    const QString bom(QChar(0xFEFF));
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        const QString file = path(QStringLiteral("mark.plist"));
        python(tree
                   + QStringLiteral("open(sys.argv[1], 'wb').write(b'%1' + "
                                    "plistlib.dumps(tree, fmt=plistlib.%2, sort_keys=False))")
                         .arg(QString::fromLatin1(form.before), QString::fromLatin1(form.format)),
               {file});
        {
            plist prefs(file);
            ASSERT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
            plistDict &root = *prefs.root;
            ASSERT_EQ(root.count(), 5);
            EXPECT_EQ(root.GetString(bom + QStringLiteral("Password")), QStringLiteral("secret1"));
            EXPECT_EQ(root.GetString(QStringLiteral("Password")), QStringLiteral("secret2"));
            EXPECT_EQ(root.GetString(QStringLiteral("Value")), bom + QStringLiteral("value"));
            EXPECT_EQ(root.GetString(bom), bom + bom);
            // The count is checked again after the lookups, which shows the getters did not add
            // entries.
            EXPECT_EQ(root.count(), 5);
            prefs.Save();
            EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        }
        // got == tree compares plistlib's reading with the exact dict that was written, including
        // every U+FEFF.
        const QByteArray read = python(tree + QStringLiteral(R"(
got = plistlib.load(open(sys.argv[1], "rb"))
print(got == tree, json.dumps(got))
)"),
                                       {file});
        // Python prints the comparison first, so a good result starts with "True " and the JSON
        // that follows is there only for the failure message.
        EXPECT_TRUE(read.startsWith("True ")) << read.toStdString();
        // Loaded again, what the save wrote holds the same entries.
        plist again(file);
        EXPECT_EQ(again.root->count(), 5);
        EXPECT_EQ(again.root->GetString(bom + QStringLiteral("Password")),
                  QStringLiteral("secret1"));
    }
}

// plistlib reads a file declared windows-1252 through Python's cp1252 codec: the 27 characters
// that code page gives bytes 0x80 to 0x9F and Latin-1 above, and a byte it leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) makes the file unreadable. The store reads the same characters,
// saves them as UTF-8, and takes an undefined byte for damage, as it takes bytes that are no UTF-8
// in a UTF-8 file: the file is kept as .bad and the rest of it is read.
TEST_F(InteropTest, Windows1252IsReadAsPlistlibReadsIt)
{
    // These five bytes are the ones the test treats as undefined; high collects every other byte
    // from 0x80 to 0xFF, 123 in all.
    const QByteArray undefined("\x81\x8D\x8F\x90\x9D");
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (!undefined.contains(static_cast<char>(b)))
            high += static_cast<char>(b);
    }
    // The key uses three bytes from the 0x80 to 0x9F range, so the lookup below only succeeds if
    // the key was decoded as windows-1252 rather than Latin-1.
    const QByteArray body = "<plist version=\"1.0\">\n<dict>\n<key>Quotes \x93\x94 \x80</key>"
                            "<string>"
        + high + "</string>\n<key>Port</key><integer>2</integer>\n</dict>\n</plist>\n";
    const QString file = path(QStringLiteral("cp1252.plist"));
    const QString original = path(QStringLiteral("original.plist"));
    // The encoding name is spelled four ways; all must be read as the same code page.
    for (const char *name : {"windows-1252", "Windows-1252", "cp1252", "WINDOWS_1252"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes
            = QByteArray("<?xml version=\"1.0\" encoding=\"") + name + "\"?>\n" + body;
        // The same bytes go to two files: file is loaded and saved, while original stays as
        // written so plistlib can compare the two. Each QFile closes and flushes when it leaves
        // scope at the end of the iteration.
        for (const QString &target : {file, original}) {
            QFile out(target);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
        }
        expectSameAsPlistlib(file);
        {
            plist prefs(file);
            // The expected value is the 27 code-page characters for the defined bytes 0x80 to
            // 0x9F, in byte order, followed by high.right(0x60). Those are the 96 bytes 0xA0 to
            // 0xFF, which mean the same in Latin-1 and windows-1252.
            EXPECT_EQ(prefs.root->GetString(QStringLiteral("Quotes \u201C\u201D \u20AC")),
                      QString::fromUtf16(u"\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030"
                                         u"\u0160\u2039\u0152\u017D\u2018\u2019\u201C\u201D\u2022"
                                         u"\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178")
                          + QString::fromLatin1(high.right(0x60)));
            prefs.Save();
            EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        }
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // The save rewrites the declaration as UTF-8 whatever spelling the original used.
        EXPECT_TRUE(saved.readAll().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        const QString compare = QStringLiteral(R"(
a = plistlib.load(open(sys.argv[1], "rb"))
b = plistlib.load(open(sys.argv[2], "rb"))
print(a == b, len(a))
)");
        // "True 2" means plistlib reads the same two entries from the untouched original and from
        // the saved UTF-8 file.
        EXPECT_EQ(python(compare, {original, file}), QByteArray("True 2\n"));
    }

    // Each undefined byte is tried on its own inside an otherwise valid file, so every rejection
    // can be traced to that one byte.
    for (const char b : undefined) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(b)));
        const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                                 "<plist version=\"1.0\">\n<dict>\n<key>Name</key><string>a"
            + QByteArray(1, b)
            + "</string>\n<key>Port</key><integer>2</integer>\n</dict>\n</plist>\n";
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        // plistlib must refuse the file. The store is checked below against the same bytes.
        EXPECT_EQ(python(QStringLiteral(R"(
try:
    plistlib.load(open(sys.argv[1], "rb"))
    print("read")
except Exception as e:
    print("refused")
)"),
                         {file}),
                  QByteArray("refused\n"));
        // The store reports an error, yet it still reads the Port entry that follows the bad byte.
        plist prefs(file);
        EXPECT_TRUE(prefs.error);
        EXPECT_EQ(prefs.errorMessage, QStringLiteral("Not a plist file"));
        EXPECT_TRUE(prefs.keepsBadCopy());
        EXPECT_EQ(prefs.root->GetInteger(QStringLiteral("Port"), 0), 2);
        prefs.Save();
        // The save keeps the rejected bytes unchanged in a copy with ".bad" appended to the name.
        QFile copy(file + QStringLiteral(".bad"));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), bytes);
        // The copy is removed so the next byte's save does not find one already present.
        copy.remove();
    }
}

} // namespace
