/*
 * Holds a property list in memory as a tree of nodes, each keeping its entries in a vector of
 * fixed-size records whose key and value are packed texts, with a child node's pointer kept inside
 * the value's bytes. Dictionaries find a key by a linear scan while small and through an
 * open-addressing index from twelve entries on, while arrays find elements by decimal position.
 * Typed getters first create a missing key with its default, and getters and setters report
 * mismatches through SetError into the owning plist's error fields. Saving walks the tree with an
 * explicit stack, escaping text for XML and handing long output to a sink in parts. Type words map
 * to small Kind numbers through a table that every tree shares.
 */
#include "plist_dict.h"

#include "number_format.h"
#include "plist.h"
#include "plist_reader.h"

#include <QHash>
#include <QMutex>
#include <QTextStream>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>

using namespace plistType;

namespace {

// The two booleans share one text each across every tree.
const QString &boolText(bool value)
{
    static const QString texts[] = {QStringLiteral("false"), QStringLiteral("true")};
    // Returned by reference, so every stored boolean is built from one of these two strings.
    return texts[value ? 1 : 0];
}

bool isDecimalIndex(const QString &text)
{
    // A place is plain decimal: not empty, at most ten digits and no leading zero unless it is "0"
    // itself, so "007", "-1" and "" are names rather than places.
    if (text.isEmpty() || text.size() > 10 || (text.size() > 1 && text.at(0) == u'0'))
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // Ten digits can still exceed int, so "2147483648" passes the digit test above but fails here.
    return text.toLongLong() <= std::numeric_limits<int>::max();
}

// Type words that no kind of the store names, shared by every tree; a file can name only so many.
struct OtherWords
{
    // Serialises kindOf and wordOf over the two containers below.
    QMutex mutex;
    // Words in the order they were first met; a word's Kind is FirstOtherKind plus its place here.
    std::deque<QString> words;
    QHash<QString, Kind> kinds;
};

OtherWords &otherWords()
{
    static OtherWords table;
    return table;
}

// Once this many extra words are known, kindOf returns no kind and storeScalar, loadScalar and
// appendScalar drop the value.
constexpr std::size_t maxOtherWords = 4096;

} // namespace

namespace plistType {

std::optional<Kind> kindOf(QStringView typeWord)
{
    // The table's order must match the Kind numbering, since the loop below returns a word's place
    // as its kind.
    static const QString *const known[]
        = {&kDict, &kArray, &kString, &kInteger, &kReal, &kBoolean, &kDate, &kData, &kBinaryObject};
    for (Kind kind = 0; kind < FirstOtherKind; ++kind) {
        if (typeWord == *known[kind])
            return kind;
    }
    OtherWords &table = otherWords();
    QMutexLocker lock(&table.mutex);
    const QString word = typeWord.toString();
    const auto it = table.kinds.constFind(word);
    if (it != table.kinds.cend())
        return *it;
    // A new word past the limit gets no kind; words already known keep working.
    if (table.words.size() >= maxOtherWords)
        return std::nullopt;
    // The first unknown word gets FirstOtherKind, the second FirstOtherKind + 1, and so on.
    const auto kind = static_cast<Kind>(FirstOtherKind + table.words.size());
    table.words.push_back(word);
    table.kinds.insert(word, kind);
    return kind;
}

const QString &wordOf(Kind kind)
{
    static const QString *const known[]
        = {&kDict, &kArray, &kString, &kInteger, &kReal, &kBoolean, &kDate, &kData, &kBinaryObject};
    // Known kinds need no lock; only the shared table does.
    if (kind < FirstOtherKind)
        return *known[kind];
    OtherWords &table = otherWords();
    QMutexLocker lock(&table.mutex);
    // Words are only ever added, and a deque never moves those it holds.
    return table.words.at(kind - FirstOtherKind);
}

} // namespace plistType

namespace plistText {

QString integerText(double value)
{
    // NaN has no integer to become, so it is written as 0.
    if (std::isnan(value))
        value = 0;
    // Other tools read integers as 64-bit; beyond that the text would not load there.
    value = std::clamp(value, -9.2e18, 9.2e18);
    return Format(value, QStringLiteral("-#"));
}

QString realText(double value)
{
    // "nan" and "inf" would read back as 0, so they are stored as the nearest numbers that do not.
    if (std::isnan(value))
        value = 0;
    else if (std::isinf(value))
        value
            = value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    return Str(value);
}

QString dateText(const Date &value)
{
    // Pads single digits, so 5 gives "05" and 12 stays "12".
    auto two = [](int n) { return n > 9 ? Str(n) : QStringLiteral("0") + Str(n); };
    // Readers expect four digits of year.
    const QString year = Str(value.Year());
    // A three-digit year such as 987 becomes "0987"; a year of four or more digits is unchanged.
    return QString(std::max<qsizetype>(0, 4 - year.size()), u'0') + year + u'-' + two(value.Month())
        + u'-' + two(value.Day()) + u'T' + two(value.Hour()) + u':' + two(value.Minute()) + u':'
        + two(value.Second()) + u'Z';
}

std::optional<Date> parseDate(const QString &text)
{
    // Accepts "YYYY-MM-DD", optionally followed by "T" and "hh:mm:ss" with an optional trailing Z.
    const qsizetype t = text.indexOf(u'T');
    const QString datePart = t < 0 ? text : text.left(t);
    QString timePart = t < 0 ? QString() : text.mid(t + 1);
    // The Z is dropped and the fields are then taken as local wall-clock time.
    if (timePart.endsWith(u'Z'))
        timePart.chop(1);

    const QStringList fields = datePart.split(u'-');
    // Anything other than exactly three date fields, such as a bare year, is rejected.
    if (fields.size() != 3)
        return std::nullopt;
    bool okYear = false, okMonth = false, okDay = false;
    const int year = fields[0].trimmed().toInt(&okYear);
    const int month = fields[1].trimmed().toInt(&okMonth);
    const int day = fields[2].trimmed().toInt(&okDay);
    const QDate date(year, month, day);
    // QDate rejects days past a month's end, such as day 30 of February.
    if (!okYear || !okMonth || !okDay || year < 1 || !date.isValid())
        return std::nullopt;

    QTime time(0, 0, 0);
    if (!timePart.isEmpty()) {
        const QStringList parts = timePart.split(u':');
        auto field = [&parts](int i) {
            // A missing time field reads as 0, so a time of "12" means 12:00:00.
            return i < parts.size() ? plistText::saturatedInteger(Val(parts[i])) : 0;
        };
        time = QTime(field(0), field(1), field(2));
        if (!time.isValid())
            return std::nullopt;
    }
    // Wall-clock fields that fall in a daylight-saving gap name no instant.
    const QDateTime when(date, time, Qt::LocalTime);
    // A time that QDateTime shifts out of a gap no longer compares equal to the fields given, so
    // it is rejected too.
    if (!when.isValid() || when.time() != time || when.date() != date)
        return std::nullopt;
    return Date::fromQDateTime(when);
}

// Truncates toward zero and clamps to int: 3.9 gives 3, -3.9 gives -3, 1e10 gives INT_MAX and NaN
// gives 0.
int saturatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace plistText

// Packed texts.

namespace {

bool allLatin1(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

} // namespace

plistPackedText::plistPackedText(plistPackedText &&other) noexcept
{
    // The raw bytes carry whatever the other held: inline characters, a heap block pointer or a
    // node address.
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    m_inlineSize = other.m_inlineSize;
    m_mode = other.m_mode;
    // Leaving the source empty and Inline means its release() frees nothing, so the block now has
    // one owner.
    other.m_mode = Inline;
    other.m_inlineSize = 0;
}

plistPackedText &plistPackedText::operator=(const plistPackedText &other)
{
    if (this != &other) {
        // The old block is freed before the copy takes its place.
        release();
        assign(other);
    }
    return *this;
}

plistPackedText &plistPackedText::operator=(plistPackedText &&other) noexcept
{
    if (this != &other) {
        release();
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        m_inlineSize = other.m_inlineSize;
        m_mode = other.m_mode;
        other.m_mode = Inline;
        other.m_inlineSize = 0;
    }
    return *this;
}

void plistPackedText::setAddress(void *address)
{
    release();
    // A null address leaves the text empty and Inline rather than an Address of nothing, so
    // address() returns null either way.
    if (address) {
        std::memcpy(m_bytes, &address, sizeof address);
        // The node pointer shares the bytes that otherwise hold inline characters or a block
        // pointer, so an entry holds either a text or a child node, never both.
        m_mode = Address;
    }
}

void *plistPackedText::address() const
{
    return m_mode == Address ? static_cast<void *>(block()) : nullptr;
}

char *plistPackedText::block() const
{
    char *address = nullptr;
    // Read through memcpy because m_bytes has no pointer alignment.
    std::memcpy(&address, m_bytes, sizeof address);
    return address;
}

const char *plistPackedText::blockData() const
{
    // A block starts with its character count as a qsizetype, followed by the characters.
    return block() + sizeof(qsizetype);
}

void plistPackedText::release()
{
    // An Address is not freed here: Entry::setChild and takeChild own the node it points at.
    if (m_mode == Latin1 || m_mode == Wide)
        std::free(block());
    m_mode = Inline;
    m_inlineSize = 0;
}

char *plistPackedText::prepare(qsizetype size, bool wide)
{
    release();
    // Latin-1 texts of up to inlineSize characters fit in m_bytes with no allocation; wide texts
    // always go to a block.
    if (!wide && size <= inlineSize) {
        m_inlineSize = static_cast<std::uint8_t>(size);
        return m_bytes;
    }
    // Wide units take two bytes each: 5 wide units take sizeof(qsizetype) + 10 bytes.
    const qsizetype bytes = wide ? 2 * size : size;
    char *address = static_cast<char *>(std::malloc(sizeof(qsizetype) + bytes));
    if (!address)
        qBadAlloc();
    std::memcpy(address, &size, sizeof size);
    std::memcpy(m_bytes, &address, sizeof address);
    m_mode = wide ? Wide : Latin1;
    // Callers write the characters after the count header.
    return address + sizeof(qsizetype);
}

void plistPackedText::assign(QStringView text)
{
    const qsizetype size = text.size();
    // Every character up to 0xFF means one byte each; this single rule is what lets operator==
    // compare modes first.
    const bool latin1 = allLatin1(text);
    char *data = prepare(size, !latin1);
    if (latin1) {
        for (qsizetype i = 0; i < size; ++i)
            data[i] = static_cast<char>(text[i].unicode());
    } else {
        std::memcpy(data, text.utf16(), static_cast<std::size_t>(2 * size));
    }
}

plistPackedText plistPackedText::fromLatin1(const char *bytes, qsizetype size)
{
    plistPackedText text;
    if (size > 0)
        std::memcpy(text.prepare(size, false), bytes, static_cast<std::size_t>(size));
    return text;
}

plistPackedText plistPackedText::fromUtf16BigEndian(const unsigned char *bytes, qsizetype units)
{
    plistPackedText text;
    // Held one byte a character when every high byte is zero, as assign() decides.
    bool latin1 = true;
    // The scan stops at the first unit whose high byte is not zero.
    for (qsizetype i = 0; i < units && latin1; ++i)
        latin1 = bytes[2 * i] == 0;
    char *data = text.prepare(units, !latin1);
    if (latin1) {
        for (qsizetype i = 0; i < units; ++i)
            data[i] = static_cast<char>(bytes[2 * i + 1]);
        return text;
    }
    for (qsizetype i = 0; i < units; ++i) {
        // The high byte comes first in the input and is placed into a host-order UTF-16 unit.
        const auto unit = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
        std::memcpy(data + 2 * i, &unit, sizeof unit);
    }
    return text;
}

plistPackedText plistPackedText::fromUtf8(const char *bytes, qsizetype size)
{
    qsizetype i = 0;
    // Counts the leading ASCII bytes; when all are ASCII they are already Latin-1 and are stored
    // without decoding.
    while (i < size && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    if (i == size)
        return fromLatin1(bytes, size);
    // Any byte of 0x80 or above sends the whole text through the reader's UTF-8 decoding.
    return plistPackedText(PlistReader::utf8Text(QByteArrayView(bytes, size)));
}

bool plistPackedText::operator==(const plistPackedText &other) const
{
    // Equal texts are always held alike (see assign()).
    if (isLatin1() != other.isLatin1())
        return false;
    if (isLatin1()) {
        const QLatin1StringView mine = latin1();
        const QLatin1StringView theirs = other.latin1();
        // Latin-1 texts may sit inline or in a block, so they are compared as views rather than by
        // mode.
        return mine.size() == theirs.size()
            && std::memcmp(mine.data(), theirs.data(), static_cast<std::size_t>(mine.size())) == 0;
    }
    return utf16() == other.utf16();
}

void plistPackedText::assign(const plistPackedText &other)
{
    // An address is not copied: copying an entry's text never copies or shares its child node, and
    // the copy is left empty.
    if (other.m_mode == Address) {
        m_mode = Inline;
        m_inlineSize = 0;
        return;
    }
    m_mode = other.m_mode;
    m_inlineSize = other.m_inlineSize;
    if (other.m_mode == Inline) {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        return;
    }
    // The count header and the characters are copied together in one memcpy.
    const qsizetype size = other.size();
    const std::size_t bytes
        = sizeof(qsizetype) + static_cast<std::size_t>(other.m_mode == Wide ? 2 * size : size);
    char *address = static_cast<char *>(std::malloc(bytes));
    if (!address)
        qBadAlloc();
    std::memcpy(address, other.block(), bytes);
    std::memcpy(m_bytes, &address, sizeof address);
}

qsizetype plistPackedText::size() const
{
    if (m_mode == Inline)
        return m_inlineSize;
    // A node address counts as an empty text.
    if (m_mode == Address)
        return 0;
    qsizetype size = 0;
    std::memcpy(&size, block(), sizeof size);
    return size;
}

QLatin1StringView plistPackedText::latin1() const
{
    if (m_mode == Inline)
        return QLatin1StringView(m_bytes, m_inlineSize);
    if (m_mode == Latin1)
        return QLatin1StringView(blockData(), size());
    return QLatin1StringView();
}

QStringView plistPackedText::utf16() const
{
    if (m_mode != Wide)
        return QStringView();
    return QStringView(reinterpret_cast<const char16_t *>(blockData()), size());
}

QString plistPackedText::toString() const
{
    return isLatin1() ? QString(latin1()) : utf16().toString();
}

bool plistPackedText::operator==(QStringView text) const
{
    // The cheap length test comes first; only texts of equal length are compared.
    if (text.size() != size())
        return false;
    return isLatin1() ? text.compare(latin1()) == 0 : utf16() == text;
}

std::size_t plistPackedText::hash() const
{
    // Must agree with hashOf for the same characters, since the index is built with this and
    // searched with hashOf: both hash Latin-1 texts as bytes and other texts as UTF-16.
    const std::size_t seed = QHashSeed::globalSeed();
    return isLatin1() ? qHash(QByteArrayView(latin1().data(), latin1().size()), seed)
                      : qHash(utf16(), seed);
}

std::size_t plistPackedText::hashOf(QStringView text)
{
    const std::size_t seed = QHashSeed::globalSeed();
    if (!allLatin1(text))
        return qHash(text, seed);
    // Keys of up to 256 characters are narrowed on the stack without an allocation.
    char small[256];
    QByteArray large;
    char *bytes = small;
    if (text.size() > qsizetype(sizeof small)) {
        large.resize(text.size());
        bytes = large.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(text[i].unicode());
    return qHash(QByteArrayView(bytes, text.size()), seed);
}

plistDict::plistDict() = default;

plistDict::~plistDict()
{
    // A deep tree is freed level by level, so that its depth cannot exhaust the stack.
    std::vector<std::unique_ptr<plistDict>> pending;
    for (Entry &entry : m_entries) {
        if (entry.child())
            pending.push_back(entry.takeChild());
    }
    // Each popped node is destroyed at the end of its turn, after its children were moved out, so
    // its own destructor finds no children and recursion never goes deeper than one level.
    while (!pending.empty()) {
        std::unique_ptr<plistDict> node = std::move(pending.back());
        pending.pop_back();
        for (Entry &entry : node->m_entries) {
            if (entry.child())
                pending.push_back(entry.takeChild());
        }
    }
}

plistDict::Entry &plistDict::Entry::operator=(Entry &&other) noexcept
{
    if (this != &other) {
        // Frees any node this entry held before the text that carries its address is overwritten.
        setChild(nullptr);
        key = std::move(other.key);
        // The moved text carries the other entry's child address, if any, and leaves that entry
        // empty, so the node keeps one owner.
        text = std::move(other.text);
        kind = other.kind;
        marked = other.marked;
        found = other.found;
    }
    return *this;
}

void plistDict::Entry::setChild(std::unique_ptr<plistDict> node)
{
    // Millions of entries make up a large tree, so their size is the tree's.
    static_assert(sizeof(Entry) == 32);
    // The old node goes before the new address replaces it in the text.
    delete child();
    text.setAddress(node.release());
}

std::unique_ptr<plistDict> plistDict::Entry::takeChild()
{
    // The address is cleared below, so the caller alone owns the node.
    std::unique_ptr<plistDict> node(child());
    text.setAddress(nullptr);
    return node;
}

// Views.

QString plistValuesView::value(const QString &key) const
{
    const int position = m_node->find(key);
    // A missing key gives an empty string.
    return position < 0 ? QString() : m_node->m_entries[position].text.toString();
}

bool plistValuesView::contains(const QString &key) const
{
    const int position = m_node->find(key);
    // Child nodes are not values, so their keys are not reported here.
    return position >= 0 && !m_node->m_entries[position].child();
}

bool plistTypesView::HasKey(const QString &key) const
{
    return m_node->find(key) >= 0;
}

QString plistTypesView::Value(const QString &key) const
{
    const int position = m_node->find(key);
    // A missing key gives an empty type word.
    return position < 0 ? QString() : wordOf(m_node->m_entries[position].kind);
}

int plistTypesView::Count() const
{
    return static_cast<int>(m_node->m_entries.size());
}

QString plistTypesView::Key(int position) const
{
    return m_node->keyOf(position);
}

const QString &plistTypesView::wordAt(int position) const
{
    // The position must lie in 0..Count()-1; it is not checked.
    return wordOf(m_node->m_entries[position].kind);
}

bool plistSearchMarks::contains(const QString &key) const
{
    const int position = m_node->find(key);
    // Marked tells a key recorded as not found apart from one never recorded.
    return position >= 0 && m_node->m_entries[position].marked;
}

bool plistSearchMarks::value(const QString &key, bool defaultValue) const
{
    const int position = m_node->find(key);
    if (position < 0 || !m_node->m_entries[position].marked)
        return defaultValue;
    return m_node->m_entries[position].found;
}

void plistSearchMarks::insert(const QString &key, bool found)
{
    const int position = m_node->find(key);
    // A mark is recorded only on an existing entry; a missing key is ignored.
    if (position < 0)
        return;
    m_node->m_entries[position].marked = true;
    m_node->m_entries[position].found = found;
}

// Entries and their index.

namespace {

// Below this many entries a scan finds a key as fast as an index would, without its memory.
constexpr std::size_t indexFrom = 12;

} // namespace

QString plistDict::keyOf(int position) const
{
    const plistPackedText &key = m_entries[position].key;
    // Unnamed array elements are named by their place, so the fourth element's key is "3".
    return isArray && key.isEmpty() ? Str(position) : key.toString();
}

int plistDict::find(const QString &key) const
{
    if (isArray) {
        if (isDecimalIndex(key)) {
            // isDecimalIndex capped the text at INT_MAX, so toInt cannot overflow.
            const int position = key.toInt();
            return position < static_cast<int>(m_entries.size()) ? position : -1;
        }
        // An entry added to an array under a name of its own (a control's entry) keeps it.
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (!m_entries[i].key.isEmpty() && m_entries[i].key == key)
                return static_cast<int>(i);
        }
        return -1;
    }
    // The hash is computed only when the index is used, so small dictionaries never pay for it.
    return findKey(key, [&key] { return plistPackedText::hashOf(key); });
}

int plistDict::findPacked(const plistPackedText &key) const
{
    return findKey(key, [&key] { return key.hash(); });
}

// Below indexFrom entries a scan; otherwise open addressing with linear probing, where each slot
// holds an entry position or -1. The table is a power of two at least twice the entry count, so
// the mask wraps probes and an empty slot always ends a search for a key that is absent.
template<typename Key, typename Hash>
int plistDict::findKey(const Key &key, Hash hash) const
{
    const std::size_t size = m_entries.size();
    if (size < indexFrom) {
        for (std::size_t i = 0; i < size; ++i) {
            if (m_entries[i].key == key)
                return static_cast<int>(i);
        }
        return -1;
    }
    // Built lazily on the first look-up after it was dropped or never made.
    if (m_index.empty())
        buildIndex();
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t slot = hash() & mask;; slot = (slot + 1) & mask) {
        const std::int32_t position = m_index[slot];
        if (position < 0)
            return -1;
        if (m_entries[static_cast<std::size_t>(position)].key == key)
            return position;
    }
}

void plistDict::buildIndex() const
{
    // The index is a cache of the entries, so building it from a const look-up does not change the
    // node's contents.
    auto *self = const_cast<plistDict *>(this);
    const std::size_t size = m_entries.size();
    std::size_t slotCount = 16;
    // 20 entries: 16 and 32 are below 40, so 64 slots are made.
    while (slotCount < 2 * size)
        slotCount *= 2;
    m_index.assign(slotCount, -1);
    for (std::size_t i = 0; i < size; ++i)
        self->indexEntry(static_cast<int>(i));
}

void plistDict::indexEntry(int position)
{
    // With no index there is nothing to keep up to date; the next look-up builds it whole.
    if (m_index.empty())
        return;
    if (2 * m_entries.size() > m_index.size()) {
        // Rebuilt larger on the next look-up.
        dropIndex();
        return;
    }
    const std::size_t mask = m_index.size() - 1;
    std::size_t slot = m_entries[static_cast<std::size_t>(position)].key.hash() & mask;
    // Probing moves to the next slot on collision, wrapping through the mask.
    while (m_index[slot] >= 0)
        slot = (slot + 1) & mask;
    m_index[slot] = position;
}

void plistDict::dropIndex()
{
    m_index.clear();
    // Releases the table's memory, not only its contents.
    m_index.shrink_to_fit();
}

plistDict::Entry &plistDict::append(const QString &key, Kind kind)
{
    Entry &entry = m_entries.emplace_back();
    // An array's elements are keyed by their places; a name that is no place is kept.
    if (!isArray || !isDecimalIndex(key))
        entry.key = key;
    entry.kind = kind;
    // A new entry goes straight into an existing index, so it is found without a rebuild.
    indexEntry(static_cast<int>(m_entries.size() - 1));
    return entry;
}

void plistDict::reserveEntries(qsizetype count)
{
    m_entries.reserve(static_cast<std::size_t>(count));
}

void plistDict::renumberFrom(int position)
{
    for (std::size_t i = static_cast<std::size_t>(position); i < m_entries.size(); ++i) {
        // Only unnamed child nodes take their place as their name; after an erase shifts them down
        // they are renamed, so a removed element 2 makes the old element 3 into "2".
        if (m_entries[i].child() && m_entries[i].key.isEmpty())
            m_entries[i].child()->name = Str(static_cast<int>(i));
    }
}

void plistDict::Load(QTextStream *stream, const QString &nodeName, bool nodeIsArray,
                     plistDict *nodeParent, plist *owner, bool read)
{
    // The node is reset and given its place in the tree before anything is read.
    m_entries.clear();
    dropIndex();
    name = nodeName;
    isArray = nodeIsArray;
    parent = nodeParent;
    rootClass = owner;
    indexOf = -1;
    // With no stream or read unset the node is left empty but placed.
    if (!read || !stream)
        return;
    const QString text = stream->readAll();
    qsizetype position = 0;
    // The whole stream is read into one text, and readBody fills this node's entries from it.
    PlistReader::readBody(text, position, this);
}

plistDict *plistDict::keyedStandIn(const QString &key)
{
    if (!isArray || isDecimalIndex(key))
        return nullptr;
    // A dictionary was expected where the file holds an array: keyed reads and writes go to a
    // node that belongs to no tree, so the array is neither changed nor grown.
    if (!m_keyedStandIn) {
        // Created once and reused, and given the same owner, so its errors still reach the plist.
        m_keyedStandIn = std::make_unique<plistDict>();
        m_keyedStandIn->name = name;
        m_keyedStandIn->rootClass = rootClass;
    }
    return m_keyedStandIn.get();
}

plistDict *plistDict::childAt(const QString &key, int hint) const
{
    // A caller that knows the position skips the look-up when the entry there is a node with that
    // key.
    if (hint >= 0 && hint < static_cast<int>(m_entries.size()) && m_entries[hint].child()
        && keyOf(hint) == key)
        return m_entries[hint].child();
    const int position = find(key);
    return position < 0 ? nullptr : m_entries[position].child();
}

plistDict *plistDict::child(const QString &key)
{
    if (plistDict *found = childAt(key, -1))
        return found;
    if (plistDict *standIn = keyedStandIn(key))
        return standIn->child(key);
    // A missing key gets a new dictionary node, which is then returned.
    if (!types.HasKey(key)) {
        AddChild(key);
        return childAt(key, -1);
    }
    // The key holds a scalar: refuse to turn it into a node, and hand out a stand-in so that a
    // caller's chain of calls still has a node to work on.
    AddChild(key);
    std::unique_ptr<plistDict> &standIn = m_detached[key];
    if (!standIn) {
        standIn = std::make_unique<plistDict>();
        standIn->name = key;
        standIn->rootClass = rootClass;
    }
    return standIn.get();
}

QString plistDict::GetValue(const QString &key, const QString &defaultValue)
{
    if (plistDict *standIn = keyedStandIn(key))
        return standIn->GetValue(key, defaultValue);
    // A missing key is created as a string holding the default.
    if (!Exists(key))
        SetString(key, defaultValue);
    // Cleared here so that a successful read ends with no error.
    SetError(false, QString());
    const int position = find(key);
    // A node entry is reported as missing, since it has no value text.
    if (position < 0 || m_entries[position].child()) {
        SetError(true, QStringLiteral("Key ") + key + QStringLiteral(" does not exist"));
        return QString();
    }
    return TypeOK(key) ? m_entries[position].text.toString() : QString();
}

QString plistDict::GetType(const QString &key) const
{
    return types.Value(key);
}

plistDict *plistDict::index(int i)
{
    // A dictionary, or a place out of range, falls back to the key with that number as its name,
    // such as a dictionary key "2".
    if (!isArray || i < 0 || i >= static_cast<int>(m_entries.size()))
        return childAt(Str(i), -1);
    return m_entries[i].child();
}

void plistDict::Write(QTextStream &stream, int depth) const
{
    QString out;
    bool valuesChanged = false;
    // The whole text is built in memory, with no sink to hand parts to.
    writeBody(out, depth, valuesChanged);
    stream << out;
}

namespace {

// XML 1.0's Char production, for one UTF-16 unit; surrogates are checked in pairs by the caller.
bool isXmlChar(char16_t c)
{
    // Below 0x20 only tab, LF and CR are allowed; 0xFFFE and 0xFFFF are not characters.
    return c >= 0x20 ? (c != 0xFFFE && c != 0xFFFF) : (c == u'\t' || c == u'\n' || c == u'\r');
}

// Parts of the text a save hands on as UTF-8 (see writeBody).
constexpr qsizetype partSize = 1 << 16;

// Hands the text on to the sink, when there is one and the text has grown to a part; the text
// always ends with a whole character here.
void handOn(QString &out, plistTextSink *sink)
{
    // Converts the part to UTF-8, clears the text while keeping its capacity, and lets the drain
    // consume the bytes if it is set.
    if (sink && out.size() >= partSize) {
        sink->bytes.append(out.toUtf8());
        out.resize(0);
        if (sink->drain)
            sink->drain(sink->bytes);
    }
}

void appendUnits(QString &out, const char16_t *units, qsizetype size)
{
    out += QStringView(units, size);
}

void appendUnits(QString &out, const unsigned char *units, qsizetype size)
{
    out += QLatin1StringView(reinterpret_cast<const char *>(units), size);
}

// Appends the text (UTF-16 or Latin-1 units) as element content; false when a character XML
// cannot carry was left out. A long text goes on to the sink part by part.
template<typename Unit>
bool appendEscapedUnits(QString &out, const Unit *data, qsizetype size, plistTextSink *sink)
{
    bool whole = true;
    // Start of the span not yet copied; unescaped characters are copied in bulk rather than one by
    // one.
    qsizetype run = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // A long run goes on in parts too; a pair of surrogates is never split here.
        if (sink && i - run >= partSize) {
            appendUnits(out, data + run, i - run);
            run = i;
            handOn(out, sink);
        }
        const char16_t c = data[i];
        // Everything above '>' and below the surrogate range needs no check; the rest, including
        // ordinary ASCII below '>', is examined below.
        if (c > u'>' && c < 0xD800)
            continue;
        const char *reference = nullptr;
        bool keep = true;
        switch (c) {
        case u'&':
            reference = "&amp;";
            break;
        case u'<':
            reference = "&lt;";
            break;
        case u'>':
            reference = "&gt;";
            break;
        case u'\r':
            // A raw CR would come back as a line feed from every XML reader.
            reference = "&#13;";
            break;
        default:
            // A valid surrogate pair is kept and both of its units are skipped.
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
                ++i;
                continue;
            }
            // Controls other than tab and LF, lone surrogates and 0xFFFE or 0xFFFF are left out.
            keep = isXmlChar(c) && !QChar::isSurrogate(c);
        }
        if (keep && !reference)
            continue;
        // The span before the character is copied before its reference, or in place of it when the
        // character is dropped.
        appendUnits(out, data + run, i - run);
        run = i + 1;
        if (reference)
            out += QLatin1StringView(reference);
        else
            whole = false;
        handOn(out, sink);
    }
    // The last span is copied whatever its length.
    appendUnits(out, data + run, size - run);
    return whole;
}

bool appendEscaped(QString &out, QStringView text, plistTextSink *sink = nullptr)
{
    return appendEscapedUnits(out, reinterpret_cast<const char16_t *>(text.utf16()), text.size(),
                              sink);
}

bool appendEscaped(QString &out, const plistPackedText &text, plistTextSink *sink = nullptr)
{
    if (!text.isLatin1())
        return appendEscaped(out, text.utf16(), sink);
    const QLatin1StringView chars = text.latin1();
    // Latin-1 bytes go through as unsigned so values above 0x7F are not read as negative.
    return appendEscapedUnits(out, reinterpret_cast<const unsigned char *>(chars.data()),
                              chars.size(), sink);
}

} // namespace

bool plistDict::writeBody(QString &out, int depth, bool &valuesChanged, plistTextSink *sink) const
{
    // Each frame is a node, its next entry and its indent; the stack replaces recursion so a deep
    // tree cannot exhaust the stack.
    struct Frame
    {
        const plistDict *node;
        std::size_t entry;
        int depth;
    };
    auto indent = [&out](int level) {
        for (int i = 0; i < level; ++i)
            out += u'\t';
    };
    std::vector<Frame> stack;
    stack.push_back({this, 0, std::max(depth, 0)});
    while (!stack.empty()) {
        // Called on every turn, so long output goes on to the sink part by part.
        handOn(out, sink);
        Frame &frame = stack.back();
        const plistDict *node = frame.node;
        if (frame.entry >= node->m_entries.size()) {
            stack.pop_back();
            // The outermost frame writes no closing tag; the caller writes the root's own tags.
            if (!stack.empty()) {
                const Frame &outer = stack.back();
                // A closing tag is indented like the opening tag, which sits at the outer frame's
                // depth.
                indent(outer.depth);
                out += node->isArray ? QLatin1StringView("</array>\n")
                                     : QLatin1StringView("</dict>\n");
            }
            continue;
        }
        const Entry &entry = node->m_entries[frame.entry];
        ++frame.entry;
        const int level = frame.depth;
        const bool nodeEntry = entry.kind == DictKind || entry.kind == ArrayKind;
        // An entry that lost its node is left out rather than written as a key without value.
        if (nodeEntry && !entry.child())
            continue;
        // Array elements are written without keys; their order is their place.
        if (!node->isArray) {
            indent(level);
            out += QLatin1StringView("<key>");
            // A key cannot lose characters: it would be written as another key, or as one that
            // is already there.
            if (!appendEscaped(out, entry.key))
                return false;
            out += QLatin1StringView("</key>\n");
        }
        indent(level);
        const QString &typeWord = wordOf(entry.kind);
        if (nodeEntry) {
            out += u'<';
            out += typeWord;
            // An empty node is written as a single tag such as "<dict/>".
            if (entry.child()->m_entries.empty()) {
                out += QLatin1StringView("/>\n");
                continue;
            }
            out += QLatin1StringView(">\n");
            // The child's frame is taken next, and this frame resumes once the child's entries run
            // out.
            stack.push_back({entry.child(), 0, level + 1});
            continue;
        }
        const plistPackedText &value = entry.text;
        if (entry.kind == BooleanKind) {
            // Any text other than "true" is written as false.
            out += value == u"true" ? QLatin1StringView("<true/>\n")
                                    : QLatin1StringView("<false/>\n");
        } else if (entry.kind == DataKind) {
            out += QLatin1StringView("<data>\n");
            indent(level);
            // A value that lost characters is still written, and valuesChanged reports it to the
            // caller.
            valuesChanged |= !appendEscaped(out, value, sink);
            out += u'\n';
            indent(level);
            out += QLatin1StringView("</data>\n");
        } else if (entry.kind == RealKind && value.isLatin1()
                   && value.latin1().startsWith(QLatin1StringView("nan("))) {
            // A NaN that spells its bits (from a binary file) is one more NaN to XML readers.
            out += QLatin1StringView("<real>nan</real>\n");
        } else {
            out += u'<';
            out += typeWord;
            out += u'>';
            valuesChanged |= !appendEscaped(out, value, sink);
            out += QLatin1StringView("</");
            out += typeWord;
            out += QLatin1StringView(">\n");
        }
    }
    // False is returned only when a key cannot be written.
    return true;
}

bool plistDict::keysWritable() const
{
    // Keys are escaped into scratch only to test them; the text is thrown away.
    QString scratch;
    std::vector<const plistDict *> pending{this};
    while (!pending.empty()) {
        const plistDict *node = pending.back();
        pending.pop_back();
        for (const Entry &entry : node->m_entries) {
            if (entry.child())
                pending.push_back(entry.child());
            // Array entries are skipped because writeBody writes no keys for them.
            if (node->isArray || entry.key.isEmpty())
                continue;
            scratch.resize(0);
            if (!appendEscaped(scratch, entry.key))
                return false;
        }
    }
    return true;
}

QString plistDict::GetString(const QString &key, const QString &defaultValue)
{
    return GetValue(key, defaultValue);
}

bool plistDict::TypeOK(const QString &key)
{
    const QString typeWord = types.Value(key);
    // Only a type word that isNode accepts is illegal here; every other type passes.
    if (!isNode(typeWord))
        return true;
    SetError(true, QStringLiteral("Illegal Type: ") + key + QStringLiteral(" is a ") + typeWord);
    return false;
}

int plistDict::GetInteger(const QString &key, int defaultValue)
{
    if (plistDict *standIn = keyedStandIn(key))
        return standIn->GetInteger(key, defaultValue);
    // A missing key is created with the default before it is read.
    if (!Exists(key))
        SetInteger(key, defaultValue);
    if (!TypeOK(key))
        return 0;
    if (types.Value(key) == kDate) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        // A date holds no number, so -1 is returned with the error.
        return -1;
    }
    // The stored text's number is truncated toward zero and clamped to int.
    return plistText::saturatedInteger(Val(GetValue(key)));
}

bool plistDict::GetBoolean(const QString &key, bool defaultValue)
{
    if (plistDict *standIn = keyedStandIn(key))
        return standIn->GetBoolean(key, defaultValue);
    if (!Exists(key))
        SetBoolean(key, defaultValue);
    const int position = find(key);
    // A key that is still missing is reported as if it held a string.
    const Kind kind = position < 0 ? Kind(StringKind) : m_entries[position].kind;
    if (position >= 0 && kind == BooleanKind)
        return m_entries[position].text == u"true";
    SetError(true,
             QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + wordOf(kind));
    return false;
}

std::optional<Date> plistDict::GetDate(const QString &key, const Date &defaultValue)
{
    if (plistDict *standIn = keyedStandIn(key))
        return standIn->GetDate(key, defaultValue);
    if (!Exists(key))
        SetDate(key, defaultValue);
    if (!TypeOK(key))
        return std::nullopt;
    const QString text = GetValue(key);
    if (std::optional<Date> date = plistText::parseDate(text))
        return date;
    SetError(true, QStringLiteral("Could not create date object from ") + key + u'(' + text + u')');
    return Date();
}

QString plistDict::GetData(const QString &key, const QString &defaultValue)
{
    return GetValue(key, defaultValue);
}

void plistDict::storeScalar(const QString &key, const QString &typeWord, const QString &text,
                            bool markUnsearched)
{
    const std::optional<Kind> kind = kindOf(typeWord);
    // With the shared type table full, nothing is stored.
    if (!kind)
        return;
    int position = find(key);
    if (position < 0) {
        append(key, *kind);
        position = static_cast<int>(m_entries.size() - 1);
    }
    Entry &entry = m_entries[position];
    // Any child node this key held is freed before it becomes a scalar; public setters guard this
    // with CheckType first.
    entry.setChild(nullptr);
    entry.kind = *kind;
    entry.text = text;
    // Marks the entry as recorded and not yet found.
    if (markUnsearched) {
        entry.marked = true;
        entry.found = false;
    }
}

void plistDict::SetBoolean(const QString &key, bool value)
{
    if (plistDict *standIn = keyedStandIn(key)) {
        standIn->SetBoolean(key, value);
        return;
    }
    if (CheckType(key, kBoolean) != 0)
        storeScalar(key, kBoolean, boolText(value));
}

// Returns 2 for a missing key, 1 when the type matches and 0 on a mismatch, which also sets the
// error.
int plistDict::CheckType(const QString &key, const QString &typeWord)
{
    // The previous error is cleared, so a new key or a matching type leaves no error behind.
    SetError(false, QString());
    const int position = find(key);
    if (position < 0)
        return 2;
    const QString &present = wordOf(m_entries[position].kind);
    if (present == typeWord)
        return 1;
    SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + present);
    return 0;
}

void plistDict::SetString(const QString &key, const QString &value)
{
    if (plistDict *standIn = keyedStandIn(key)) {
        standIn->SetString(key, value);
        return;
    }
    if (CheckType(key, kString) != 0)
        storeScalar(key, kString, value);
}

void plistDict::SetInteger(const QString &key, double value)
{
    if (plistDict *standIn = keyedStandIn(key)) {
        standIn->SetInteger(key, value);
        return;
    }
    if (CheckType(key, kInteger) != 0)
        storeScalar(key, kInteger, plistText::integerText(value));
}

double plistDict::GetDouble(const QString &key, double defaultValue)
{
    if (plistDict *standIn = keyedStandIn(key))
        return standIn->GetDouble(key, defaultValue);
    if (!Exists(key))
        SetDouble(key, defaultValue);
    if (!TypeOK(key))
        return 0.0;
    if (types.Value(key) == kDate) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1.0;
    }
    const double value = Val(GetValue(key));
    // NaN is returned as 0.
    return std::isnan(value) ? 0.0 : value;
}

void plistDict::SetDouble(const QString &key, double value)
{
    if (plistDict *standIn = keyedStandIn(key)) {
        standIn->SetDouble(key, value);
        return;
    }
    if (CheckType(key, kReal) != 0)
        storeScalar(key, kReal, plistText::realText(value));
}

void plistDict::SetData(const QString &key, const QString &value)
{
    if (plistDict *standIn = keyedStandIn(key)) {
        standIn->SetData(key, value);
        return;
    }
    // A child node's key keeps its node: data replaces scalars only.
    if (isNode(types.Value(key)))
        return;
    // No type check: a scalar of any other type is overwritten as data.
    storeScalar(key, kData, value);
}

void plistDict::SetDate(const QString &key, const Date &value)
{
    if (plistDict *standIn = keyedStandIn(key)) {
        standIn->SetDate(key, value);
        return;
    }
    if (CheckType(key, kDate) != 0)
        storeScalar(key, kDate, plistText::dateText(value));
}

plistDict *plistDict::newChild(const QString &key, bool array)
{
    Entry &entry = append(key, array ? ArrayKind : DictKind);
    // The child is named from the new entry, so an unnamed array element is named by its place.
    return attachChild(entry, keyOf(static_cast<int>(m_entries.size() - 1)), array);
}

plistDict::Entry &plistDict::loadEntry(const QString &key, Kind kind, plistDict **replaced)
{
    // An array's elements are keyed by their places; a name that is no place is kept.
    plistPackedText packed;
    // Used while a file is read; decimal keys of array elements are dropped because the element's
    // place names it.
    if (!isArray || !isDecimalIndex(key))
        packed = key;
    return loadEntry(std::move(packed), kind, replaced, false);
}

plistDict::Entry &plistDict::loadEntry(plistPackedText &&key, Kind kind, plistDict **replaced,
                                       bool newKey)
{
    if (replaced)
        *replaced = nullptr;
    // Array elements always come at the end; a dictionary key met again keeps its first place
    // and takes the new value.
    const int position = isArray || newKey ? -1 : findPacked(key);
    if (position < 0) {
        Entry &entry = m_entries.emplace_back();
        entry.key = std::move(key);
        entry.kind = kind;
        indexEntry(static_cast<int>(m_entries.size() - 1));
        return entry;
    }
    Entry &entry = m_entries[position];
    if (replaced)
        *replaced = entry.child();
    entry.setChild(nullptr);
    // The old value is cleared so it cannot outlive the change of kind.
    entry.text = plistPackedText();
    entry.kind = kind;
    return entry;
}

void plistDict::loadScalar(plistPackedText &&key, Kind kind, plistPackedText &&text,
                           plistDict **replaced, bool newKey)
{
    loadEntry(std::move(key), kind, replaced, newKey).text = std::move(text);
}

plistDict *plistDict::loadChild(plistPackedText &&key, bool array, plistDict **replaced,
                                bool newKey)
{
    // The name is taken before the key is moved away; an array element will land at the current
    // size.
    const QString childName = isArray ? Str(static_cast<int>(m_entries.size())) : key.toString();
    Entry &entry = loadEntry(std::move(key), array ? ArrayKind : DictKind, replaced, newKey);
    return attachChild(entry, childName, array);
}

bool plistDict::loadScalar(const QString &key, Kind kind, const QString &text, plistDict **replaced)
{
    Entry &entry = loadEntry(key, kind, replaced);
    // The two booleans share one text each.
    entry.text = kind != BooleanKind ? text : boolText(text == u"true");
    return true;
}

void plistDict::loadScalar(const QString &key, const QString &typeWord, const QString &text,
                           plistDict **replaced)
{
    if (replaced)
        *replaced = nullptr;
    // An unknown type word is dropped once the shared type table is full.
    if (const std::optional<Kind> kind = kindOf(typeWord))
        loadScalar(key, *kind, text, replaced);
}

plistDict *plistDict::loadChild(const QString &key, bool array, plistDict **replaced)
{
    Entry &entry = loadEntry(key, array ? ArrayKind : DictKind, replaced);
    // The new array element is now the last one, hence size - 1.
    const QString childName = isArray ? Str(static_cast<int>(m_entries.size() - 1)) : key;
    return attachChild(entry, childName, array);
}

plistDict *plistDict::loadChild(const QString &key, const QString &typeWord, plistDict **replaced)
{
    // Any type word other than the array's makes a dictionary.
    return loadChild(key, typeWord == kArray, replaced);
}

plistDict *plistDict::attachChild(Entry &entry, const QString &childName, bool array)
{
    entry.setChild(std::make_unique<plistDict>());
    plistDict *node = entry.child();
    node->name = childName;
    node->isArray = array;
    node->parent = this;
    // The child shares the owner, so its errors reach the same plist.
    node->rootClass = rootClass;
    return node;
}

void plistDict::AddChild(const QString &key)
{
    SetError(false, QString());
    // An existing key of any type is refused, and nothing is added.
    if (types.HasKey(key)) {
        SetError(true, QStringLiteral("Child exists: ") + key + QStringLiteral(" already exists"));
        return;
    }
    newChild(key, false);
    // The new child is recorded as searched and not found.
    searched.insert(key, false);
}

void plistDict::Constructor()
{
    // Only the entries, index and append position are reset; name, parent and owner stay.
    m_entries.clear();
    dropIndex();
    indexOf = -1;
}

bool plistDict::AddArray(const QString &key)
{
    SetError(false, QString());
    if (types.HasKey(key)) {
        SetError(true, QStringLiteral("Array exists: ") + key + QStringLiteral(" already exists"));
        return false;
    }
    newChild(key, true);
    searched.insert(key, false);
    return true;
}

void plistDict::appendScalar(const QString &typeWord, const QString &text)
{
    if (!CheckArray())
        return;
    const std::optional<Kind> kind = kindOf(typeWord);
    if (!kind)
        return;
    // Records where the appended element lands.
    indexOf = count();
    // An empty key, so the element is named by its place.
    append(QString(), *kind).text = text;
}

void plistDict::appendNode(const QString &typeWord)
{
    if (!CheckArray())
        return;
    // Records where the appended node lands.
    indexOf = count();
    newChild(QString(), typeWord == kArray);
}

void plistDict::AppendInteger(int value)
{
    appendScalar(kInteger, Str(value));
}

void plistDict::AppendDict()
{
    appendNode(kDict);
}

void plistDict::AppendArray()
{
    appendNode(kArray);
}

void plistDict::AppendBoolean(bool value)
{
    appendScalar(kBoolean, boolText(value));
}

void plistDict::AppendDouble(double value)
{
    appendScalar(kReal, plistText::realText(value));
}

void plistDict::AppendString(const QString &value)
{
    appendScalar(kString, value);
}

void plistDict::AppendData(const QString &value)
{
    appendScalar(kData, value);
}

void plistDict::AppendDate(const Date &value)
{
    appendScalar(kDate, plistText::dateText(value));
}

bool plistDict::CheckArray()
{
    SetError(false, QString());
    if (!isArray)
        SetError(true, name + QStringLiteral(" is not an array"));
    return isArray;
}

void plistDict::Remove(const QString &key)
{
    // Removing an element by its key would leave a gap in the numbering.
    if (isArray && isDecimalIndex(key)) {
        Remove(key.toInt());
        return;
    }
    const int position = find(key);
    if (position < 0)
        return;
    m_entries.erase(m_entries.begin() + position);
    // Positions after the erased entry shift down, so the index is dropped and rebuilt on the next
    // look-up.
    dropIndex();
    if (isArray)
        renumberFrom(position);
}

void plistDict::Remove(int i)
{
    if (!CheckArray())
        return;
    const int n = count();
    if (i < 0 || i > n - 1) {
        SetError(true, QStringLiteral("Subscript out of range"));
        return;
    }
    m_entries.erase(m_entries.begin() + i);
    // Arrays never build an index, so none is dropped here.
    renumberFrom(i);
}

int plistDict::count() const
{
    return static_cast<int>(m_entries.size());
}

void plistDict::MoveNext()
{
    ++currentIndex;
    // With 3 entries the index moves 0, 1, 2, then back to 0 with eof set.
    if (currentIndex > count() - 1) {
        currentIndex = 0;
        eof = true;
    }
}

void plistDict::MoveFirst()
{
    currentIndex = 0;
    eof = false;
}

void plistDict::MoveLast()
{
    // An empty node gives -1, which CurrentKey then turns into eof.
    currentIndex = count() - 1;
}

QString plistDict::CurrentKey()
{
    // Out of range sets eof and rewinds to 0.
    if (currentIndex < 0 || currentIndex > count() - 1) {
        eof = true;
        currentIndex = 0;
        return QString();
    }
    return keyOf(currentIndex);
}

void plistDict::SetReal(const QString &key, double value)
{
    SetDouble(key, value);
}

double plistDict::GetReal(const QString &key, double defaultValue)
{
    return GetDouble(key, defaultValue);
}

bool plistDict::GetBoolean(const QString &key)
{
    // A missing key is created holding true.
    return GetBoolean(key, true);
}

bool plistDict::Exists(const QString &key) const
{
    return find(key) >= 0;
}

QString plistDict::GetData(const QString &key)
{
    return GetData(key, QString());
}

std::optional<Date> plistDict::GetDate(const QString &key)
{
    return GetDate(key, Date());
}

double plistDict::GetDouble(const QString &key)
{
    return GetDouble(key, 0.0);
}

int plistDict::GetInteger(const QString &key)
{
    return GetInteger(key, 0);
}

double plistDict::GetReal(const QString &key)
{
    return GetReal(key, 0.0);
}

QString plistDict::GetString(const QString &key)
{
    return GetString(key, QString());
}

QString plistDict::GetValue(const QString &key)
{
    return GetValue(key, QString());
}

QString plistDict::BracketsToCode(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    // "a<b" becomes "a&lt;b"; characters XML cannot carry are dropped.
    appendEscaped(out, text);
    return out;
}

QString plistDict::CodeToBrackets(const QString &text)
{
    // Text with no '&' holds no reference and is returned as it is.
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype position = 0;
    while (position < text.size()) {
        // decodeReference is expected to advance past a reference it could read and append its
        // character; otherwise the '&' is copied as it stands.
        if (text.at(position) == u'&' && PlistReader::decodeReference(text, position, out))
            continue;
        out += text.at(position);
        ++position;
    }
    return out;
}

void plistDict::SetError(bool flag, const QString &message)
{
    // A node without an owner ignores errors.
    if (!rootClass)
        return;
    // Each call overwrites the previous state, so a call with false clears the error.
    rootClass->error = flag;
    rootClass->errorMessage = message;
    if (flag && rootClass->debug)
        plist::showDebugMessage(message);
}
