#pragma once

#include "date.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTextStream;
class plist;

// The type words under which a node keeps its entries, as the XML form names its elements.
namespace plistType {
inline const QString kDict = QStringLiteral("dict");
inline const QString kArray = QStringLiteral("array");
inline const QString kString = QStringLiteral("string");
inline const QString kInteger = QStringLiteral("integer");
inline const QString kReal = QStringLiteral("real");
inline const QString kBoolean = QStringLiteral("boolean");
inline const QString kDate = QStringLiteral("date");
inline const QString kData = QStringLiteral("data");
// An object of the binary form that the store has no type for (a reference, a set, a null, a
// kind the form reserves): kept whole, as a base64 binary list of its own, and written back.
inline const QString kBinaryObject = QStringLiteral("binary-object");

// Whether entries of this type own a child node rather than a scalar text.
inline bool isNode(const QString &typeWord)
{
    return typeWord == kDict || typeWord == kArray;
}

// A type word as a node keeps it: the words above by their place, any other word an XML file
// names by its place in a table of such words shared by every tree.
using Kind = std::uint16_t;
enum : Kind {
    DictKind,
    ArrayKind,
    StringKind,
    IntegerKind,
    RealKind,
    BooleanKind,
    DateKind,
    DataKind,
    BinaryObjectKind,
    FirstOtherKind
};
// The kind of a type word; nullopt when the table of other words is full (a file naming
// thousands of element types is no preferences file).
std::optional<Kind> kindOf(QStringView typeWord);
const QString &wordOf(Kind kind);
} // namespace plistType

// A colour as the store keeps it: three channels from 0 to 255.
struct plistColor
{
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const plistColor &) const = default;
};

class plistDict;

// Where a save's text goes as UTF-8, a part at a time: bytes gathers the parts, and drain, when
// set, takes them as they come (and empties bytes), so that a large file is never held whole.
struct plistTextSink
{
    QByteArray bytes;
    std::function<void(QByteArray &)> drain;
};

// A key or a scalar text as a node holds it, in as little room as it needs: a text of Latin-1
// characters is held one byte a character (inside the object itself up to 12 of them), any
// other in UTF-16, in a block of its own. Millions of short keys and values then cost no
// allocation each. Latin-1 is chosen by the characters alone, so equal texts are held alike.
// Its room may instead hold an address its owner keeps there (see setAddress): it then reads as
// an empty text, and the address is neither copied nor freed with it.
class plistPackedText
{
public:
    plistPackedText() = default;
    explicit plistPackedText(QStringView text) { assign(text); }
    plistPackedText(const plistPackedText &other) { assign(other); }
    plistPackedText(plistPackedText &&other) noexcept;
    plistPackedText &operator=(const plistPackedText &other);
    plistPackedText &operator=(plistPackedText &&other) noexcept;
    plistPackedText &operator=(QStringView text)
    {
        assign(text);
        return *this;
    }
    ~plistPackedText() { release(); }

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    bool isLatin1() const { return m_mode != Wide; }
    // The characters: latin1() when isLatin1(), else utf16().
    QLatin1StringView latin1() const;
    QStringView utf16() const;
    QString toString() const;
    bool operator==(QStringView text) const;
    bool operator==(const plistPackedText &other) const;

    // Straight from a file's bytes, with no QString in between: Latin-1 characters, big-endian
    // UTF-16 units, or UTF-8 the caller has checked is valid.
    static plistPackedText fromLatin1(const char *bytes, qsizetype size);
    static plistPackedText fromUtf16BigEndian(const unsigned char *bytes, qsizetype units);
    static plistPackedText fromUtf8(const char *bytes, qsizetype size);
    // Equal to the seeded qHash of the same text as a QString would be for every text of this
    // kind; see hashOf.
    std::size_t hash() const;
    // The hash plistPackedText::hash() gives for a text held packed.
    static std::size_t hashOf(QStringView text);

    // An address held in place of a text (nullptr clears it, leaving an empty text); the text
    // held before is freed. A move takes the address along; a copy is an empty text.
    void setAddress(void *address);
    void *address() const;

private:
    enum Mode : std::uint8_t { Inline, Latin1, Wide, Address };
    static constexpr qsizetype inlineSize = 12;
    void assign(QStringView text);
    void assign(const plistPackedText &other);
    // Room for size characters, one byte each or two (wide); the caller fills it.
    char *prepare(qsizetype size, bool wide);
    void release();
    // A block of its own: its size (in characters), then the characters.
    const char *blockData() const;
    char *block() const;

    // Inline: the characters; otherwise the block's address (or the owner's) in the first 8
    // bytes, unaligned, so that the whole takes 14 bytes.
    char m_bytes[inlineSize] = {};
    std::uint8_t m_inlineSize = 0;
    Mode m_mode = Inline;
};

// Read-only views of a node's entries by key and by place, under the names the rest of the
// store and its tests use.
class plistValuesView
{
public:
    explicit plistValuesView(const plistDict *node) : m_node(node) { }
    // The scalar text under the key; empty for a node entry or a missing key.
    QString value(const QString &key) const;
    bool contains(const QString &key) const;

private:
    const plistDict *m_node;
};

class plistTypesView
{
public:
    explicit plistTypesView(const plistDict *node) : m_node(node) { }
    bool HasKey(const QString &key) const;
    // The type word under the key; empty when the key is absent.
    QString Value(const QString &key) const;
    int Count() const;
    QString Key(int position) const;
    QString keyAt(int position) const { return Key(position); }
    const QString &valueAt(int position) const { return wordAt(position); }
    const QString &wordAt(int position) const;

private:
    const plistDict *m_node;
};

// Whether a search reported each entry: an entry has no mark until a setter or a search gives it
// one.
class plistSearchMarks
{
public:
    explicit plistSearchMarks(plistDict *node) : m_node(node) { }
    bool contains(const QString &key) const;
    bool value(const QString &key, bool defaultValue = false) const;
    void insert(const QString &key, bool found);

private:
    plistDict *m_node;
};

// One node of a property-list tree: a dictionary, or an array whose elements are keyed "0", "1",
// ... in order. Scalar values are kept as text under a type word; "dict" and "array" entries own a
// child node. Failures are recorded in the owning file's error state and give a neutral value.
// Store operations never give way to other threads, so each runs to its end undisturbed.
//
// A node is small: its entries lie in one array, in file order, each holding its key (none in an
// array, where the place is the key), its text or its child and its kind. Keys are found by a scan
// while a node is small, and through an index built on the first look-up once it is larger.
class plistDict
{
public:
    plistDict();
    ~plistDict();
    plistDict(const plistDict &) = delete;
    plistDict &operator=(const plistDict &) = delete;

    // Sets the node up and, with read, reads its body from the stream up to its closing tag.
    void Load(QTextStream *stream, const QString &nodeName, bool nodeIsArray, plistDict *nodeParent,
              plist *owner, bool read);
    // The child node under the key, created as an empty dictionary when missing. A key holding a
    // scalar gives a node that belongs to no tree (its contents are never saved) and leaves the
    // "Child exists" error recorded.
    plistDict *child(const QString &key);
    QString GetValue(const QString &key, const QString &defaultValue);
    QString GetType(const QString &key) const;
    // The child node of array element i, or nullptr.
    plistDict *index(int i);
    void Write(QTextStream &stream, int depth) const;
    QString GetString(const QString &key, const QString &defaultValue);
    int GetInteger(const QString &key, int defaultValue);
    bool GetBoolean(const QString &key, bool defaultValue);
    std::optional<Date> GetDate(const QString &key, const Date &defaultValue);
    QString GetData(const QString &key, const QString &defaultValue);
    void SetBoolean(const QString &key, bool value);
    void SetString(const QString &key, const QString &value);
    void SetInteger(const QString &key, double value);
    double GetDouble(const QString &key, double defaultValue);
    void SetDouble(const QString &key, double value);
    void SetData(const QString &key, const QString &value);
    void SetDate(const QString &key, const Date &value);
    void AddChild(const QString &key);
    void Constructor();
    bool AddArray(const QString &key);
    void AppendInteger(int value);
    void AppendDict();
    void AppendArray();
    void AppendBoolean(bool value);
    void AppendDouble(double value);
    void AppendString(const QString &value);
    void AppendData(const QString &value);
    void AppendDate(const Date &value);
    bool CheckArray();
    // By key; on an array node a decimal index text removes that element.
    void Remove(const QString &key);
    // By element index, array nodes only; later elements move down one.
    void Remove(int i);
    int count() const;

    void MoveNext();
    void MoveFirst();
    void MoveLast();
    QString CurrentKey();
    void SetReal(const QString &key, double value);
    double GetReal(const QString &key, double defaultValue);

    bool GetBoolean(const QString &key);
    bool Exists(const QString &key) const;
    QString GetData(const QString &key);
    std::optional<Date> GetDate(const QString &key);
    double GetDouble(const QString &key);
    int GetInteger(const QString &key);
    double GetReal(const QString &key);
    QString GetString(const QString &key);
    QString GetValue(const QString &key);

    // Escapes a text for element content: "&", "<", ">" and CR as references. Characters that XML
    // 1.0 cannot carry at all (controls other than tab, LF and CR) are dropped, so every reader
    // still accepts the file.
    static QString BracketsToCode(const QString &text);
    // Decodes the five named entities and numeric character references; an "&" that starts none
    // of them stays as it is, so hand-edited files still read.
    static QString CodeToBrackets(const QString &text);
    void SetError(bool flag, const QString &message);

    // Appends the node's listing at the depth to the clipboard's text: the lines a save writes,
    // with a marker line after each dictionary key telling whether the key has a search mark.
    void Dump(int depth) const;
    // The listing Dump appends; every line ends with a carriage return.
    QString DumpText(int depth) const;

    // Colours are "string" entries of six hexadecimal digits, red, green, blue.
    void SetColor(const QString &key, const plistColor &colour);
    plistColor GetColor(const QString &key);
    plistColor GetColor(const QString &key, const plistColor &defaultValue);
    void AppendColor(const plistColor &colour);

    // ":root" followed by ":" and the name of each node below the top down to this one.
    QString AbsolutePath();
    // Copies the entry, a scalar or a whole child node, into the destination (appended when the
    // destination is an array, else under the new key or its own key) and, with removeSource,
    // removes it here. A node is never copied into itself or into a node below it, and a source
    // is removed only when its copy was stored.
    void Move(const QString &key, plistDict *destination, bool removeSource, const QString &newKey);
    void Move(const QString &key, plistDict *destination);
    void Copy(const QString &key, plistDict *destination);
    void Rename(const QString &oldKey, const QString &newKey);

    // The node's entry table: value texts of scalar entries, and the type word of every entry in
    // key order (file order).
    plistValuesView values{this};
    plistTypesView types{this};
    QString name;
    int indexOf = -1;
    bool isArray = false;
    plistDict *parent = nullptr;
    int currentIndex = 0;
    bool eof = false;
    plistSearchMarks searched{this};

    // The file readers' stores. A new key is added with one lookup in each table; a key met again
    // keeps its place and takes the new value, and replaced then names the node it held before
    // (already freed, only to compare) or nullptr.
    void loadScalar(const QString &key, const QString &typeWord, const QString &text,
                    plistDict **replaced = nullptr);
    plistDict *loadChild(const QString &key, const QString &typeWord,
                         plistDict **replaced = nullptr);
    // The same with a kind; false when the type word table is full.
    bool loadScalar(const QString &key, plistType::Kind kind, const QString &text,
                    plistDict **replaced = nullptr);
    plistDict *loadChild(const QString &key, bool array, plistDict **replaced = nullptr);
    // The same with the key and text already packed (an array's elements have an empty key).
    // newKey: the reader knows no earlier entry has the key, so it is added with no look-up and a
    // large node's look-up index waits for its first look-up.
    void loadScalar(plistPackedText &&key, plistType::Kind kind, plistPackedText &&text,
                    plistDict **replaced = nullptr, bool newKey = false);
    plistDict *loadChild(plistPackedText &&key, bool array, plistDict **replaced = nullptr,
                         bool newKey = false);
    // Room for this many entries, so that a load adds them without growing the array again.
    void reserveEntries(qsizetype count);
    // The child node under a node entry's key; hint is its place among the node's children when
    // known (-1 otherwise).
    plistDict *childAt(const QString &key, int hint) const;

    // Deepest nesting of dictionaries and arrays that the store reads from a file. Outside input
    // deeper than this is refused rather than risk the stack of the thread that loads it.
    static constexpr int maxDepth = 100;

protected:
    bool TypeOK(const QString &key);
    int CheckType(const QString &key, const QString &typeWord);

    plist *rootClass = nullptr;

private:
    friend class plist;
    friend class PlistReader;
    friend class BinaryPlist;
    friend class plistValuesView;
    friend class plistTypesView;
    friend class plistSearchMarks;

    // 32 bytes: a node entry's child lives in the room of its (empty) text.
    struct Entry
    {
        Entry() = default;
        Entry(Entry &&other) noexcept = default;
        Entry &operator=(Entry &&other) noexcept;
        Entry(const Entry &) = delete;
        Entry &operator=(const Entry &) = delete;
        ~Entry() { delete child(); }

        // The child node of a dictionary or array entry, owned by the entry; nullptr otherwise.
        plistDict *child() const { return static_cast<plistDict *>(text.address()); }
        // Frees the child node, if any, and holds this one (which may be null) instead.
        void setChild(std::unique_ptr<plistDict> node);
        std::unique_ptr<plistDict> takeChild();

        // Empty in an array.
        plistPackedText key;
        // Set only while the entry holds no child.
        plistPackedText text;
        plistType::Kind kind = plistType::StringKind;
        // Whether the entry has a search mark, and whether a search reported it.
        bool marked = false;
        bool found = false;
    };

    // The entry's place; -1 when the key is absent. In an array a key is a decimal place.
    int find(const QString &key) const;
    QString keyOf(int position) const;
    // Adds an entry at the end (no check for its key).
    Entry &append(const QString &key, plistType::Kind kind);
    void indexEntry(int position);
    void dropIndex();
    // The entry a load stores into: a new one at the end, or the one the key already has,
    // cleared (replaced then names the child node it held, already freed, only to compare).
    Entry &loadEntry(const QString &key, plistType::Kind kind, plistDict **replaced);
    Entry &loadEntry(plistPackedText &&key, plistType::Kind kind, plistDict **replaced,
                     bool newKey);
    int findPacked(const plistPackedText &key) const;
    // A dictionary's look-up: a scan while it is small, else through its index (built first when
    // missing); hash gives the key's hash when the index is used.
    template<typename Key, typename Hash>
    int findKey(const Key &key, Hash hash) const;
    void buildIndex() const;

    plistDict *newChild(const QString &key, bool array);
    plistDict *attachChild(Entry &entry, const QString &childName, bool array);
    void appendScalar(const QString &typeWord, const QString &text);
    void appendNode(const QString &typeWord);
    // Setters mark the stored key as not yet reported by a search; the file reader leaves keys
    // unmarked.
    void storeScalar(const QString &key, const QString &typeWord, const QString &text,
                     bool markUnsearched = true);
    // False when a key holds characters XML cannot carry (the text is then incomplete);
    // valuesChanged is set when a value lost some.
    // With a sink, the text goes there as UTF-8 a part at a time, so that a large tree is never
    // held as UTF-16 text and as bytes at once.
    bool writeBody(QString &out, int depth, bool &valuesChanged,
                   plistTextSink *sink = nullptr) const;
    // Whether every key of the tree below can be written as XML (see writeBody).
    bool keysWritable() const;
    void BuildPath(const plistDict *ancestor, const QString &pathSoFar);
    bool copyScalar(const QString &key, plistDict *destination, const QString &targetKey);
    plistDict *copyNodeShell(const QString &key, plistDict *destination, const QString &targetKey);

    // The node that keyed access to an array goes to; nullptr for dictionaries and element keys.
    plistDict *keyedStandIn(const QString &key);

    // Names each child node's entry by its place, after the places of an array moved.
    void renumberFrom(int position);

    std::vector<Entry> m_entries;
    // Open-addressed places of the entries by key, built on the first look-up of a larger
    // dictionary; -1 marks a free slot.
    mutable std::vector<std::int32_t> m_index;
    QString path;
    std::map<QString, std::unique_ptr<plistDict>> m_detached;
    std::unique_ptr<plistDict> m_keyedStandIn;
};

// Text forms of the stored types, shared by the setters and the Append family.
namespace plistText {
QString integerText(double value);
QString realText(double value);
QString dateText(const Date &value);
// Reads a stored date text (year-month-day, optionally "T" hour:minute:second and "Z") as local
// wall-clock fields; nullopt when the fields do not form a date.
std::optional<Date> parseDate(const QString &text);
// A number read from a file as a 32-bit integer: truncated, saturated at the limits, NaN as 0.
int saturatedInteger(double value);
} // namespace plistText
