#include "binary_plist.h"

#include "plist_dict.h"

#include <plist/plist.h>

#include "number_format.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale.h>
#include <utility>
#include <vector>

namespace {

using namespace plistType;

// libplist reads and writes reals with the C library, which follows the process locale that Qt
// sets from the environment; a decimal comma there would corrupt every real.
class CLocaleScope
{
public:
    CLocaleScope() : m_locale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~CLocaleScope()
    {
        if (!m_locale)
            return;
        uselocale(m_previous);
        freelocale(m_locale);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = nullptr;
};

struct PlistNode
{
    plist_t node = nullptr;
    ~PlistNode()
    {
        if (node)
            plist_free(node);
    }
};

// Seconds from the Unix epoch to the reference date of binary property lists, 2001-01-01 UTC.
constexpr qint64 referenceEpoch = 978307200;

QString twoDigits(int n)
{
    return n > 9 ? Str(n) : QStringLiteral("0") + Str(n);
}

// The text the XML form carries for a date: UTC fields, a four-digit year.
QString utcDateText(qint64 secondsSince2001)
{
    const QDateTime when
        = QDateTime::fromSecsSinceEpoch(referenceEpoch + secondsSince2001, QTimeZone::utc());
    const QDate date = when.date();
    const QTime time = when.time();
    const QString year = Str(date.year());
    return QString(std::max<qsizetype>(0, 4 - year.size()), u'0') + year + u'-'
        + twoDigits(date.month()) + u'-' + twoDigits(date.day()) + u'T' + twoDigits(time.hour())
        + u':' + twoDigits(time.minute()) + u':' + twoDigits(time.second()) + u'Z';
}

// Reads the date text's fields as UTC, as every reader of the file does.
std::optional<qint64> utcSecondsSince2001(const QString &text)
{
    const qsizetype t = text.indexOf(u'T');
    const QStringList fields = (t < 0 ? text : text.left(t)).split(u'-');
    if (fields.size() != 3)
        return std::nullopt;
    QString timePart = t < 0 ? QString() : text.mid(t + 1);
    if (timePart.endsWith(u'Z'))
        timePart.chop(1);
    const QStringList parts = timePart.isEmpty() ? QStringList() : timePart.split(u':');
    auto field = [](const QStringList &list, int i) {
        return i < list.size() ? list[i].trimmed().toInt() : 0;
    };
    const QDate date(field(fields, 0), field(fields, 1), field(fields, 2));
    const QTime time(field(parts, 0), field(parts, 1), field(parts, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch() - referenceEpoch;
}

std::uint64_t readBigEndian(const QByteArray &bytes, qsizetype offset, int size)
{
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
}

} // namespace

bool BinaryPlist::isBinary(const QByteArray &bytes)
{
    return bytes.startsWith("bplist");
}

int BinaryPlist::nestingDepth(const QByteArray &binary)
{
    constexpr qsizetype header = 8;
    constexpr qsizetype trailerSize = 32;
    const qsizetype size = binary.size();
    if (size < header + trailerSize || !binary.startsWith("bplist00"))
        return -1;
    const qsizetype trailer = size - trailerSize;
    const int offsetSize = static_cast<unsigned char>(binary.at(trailer + 6));
    const int refSize = static_cast<unsigned char>(binary.at(trailer + 7));
    const std::uint64_t objectCount = readBigEndian(binary, trailer + 8, 8);
    const std::uint64_t top = readBigEndian(binary, trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(binary, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objectCount == 0
        || top >= objectCount || tableOffset < header
        || tableOffset > static_cast<std::uint64_t>(trailer)
        || objectCount > static_cast<std::uint64_t>(trailer - tableOffset) / offsetSize)
        return -1;

    auto objectOffset = [&](std::uint64_t object) {
        return readBigEndian(binary, static_cast<qsizetype>(tableOffset + object * offsetSize),
                             offsetSize);
    };
    // libplist aborts the whole program when it hands out a key with a NUL inside, so such a key
    // (or one whose text runs outside the object area) makes the file damaged here, before
    // libplist ever builds it.
    auto keyHoldsNul = [&](std::uint64_t object) {
        const std::uint64_t offset = objectOffset(object);
        if (offset < header || offset >= tableOffset)
            return true;
        qsizetype at = static_cast<qsizetype>(offset);
        const unsigned char marker = static_cast<unsigned char>(binary.at(at));
        const int kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6)
            return false;
        std::uint64_t length = marker & 0x0F;
        ++at;
        if (length == 0x0F) {
            if (at >= static_cast<qsizetype>(tableOffset))
                return true;
            const unsigned char intMarker = static_cast<unsigned char>(binary.at(at));
            const int width = 1 << (intMarker & 0x0F);
            if ((intMarker >> 4) != 0x1 || width > 8
                || at + 1 + width > static_cast<qsizetype>(tableOffset))
                return true;
            length = readBigEndian(binary, at + 1, width);
            at += 1 + width;
        }
        const int unit = kind == 0x6 ? 2 : 1;
        if (length > (tableOffset - static_cast<std::uint64_t>(at)) / unit)
            return true;
        for (std::uint64_t i = 0; i < length; ++i) {
            const qsizetype p = at + static_cast<qsizetype>(i) * unit;
            if (binary.at(p) == 0 && (unit == 1 || binary.at(p + 1) == 0))
                return true;
        }
        return false;
    };
    // Children of a container object, as object numbers; empty for scalars. False when the
    // object's header or references run outside the object area.
    auto containerRefs = [&](std::uint64_t object, std::vector<std::uint64_t> &refs) {
        refs.clear();
        const std::uint64_t offset = objectOffset(object);
        if (offset < header || offset >= tableOffset)
            return false;
        qsizetype at = static_cast<qsizetype>(offset);
        const unsigned char marker = static_cast<unsigned char>(binary.at(at));
        const int kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return true;
        std::uint64_t entries = marker & 0x0F;
        ++at;
        if (entries == 0x0F) {
            if (at >= static_cast<qsizetype>(tableOffset))
                return false;
            const unsigned char intMarker = static_cast<unsigned char>(binary.at(at));
            const int width = 1 << (intMarker & 0x0F);
            if ((intMarker >> 4) != 0x1 || width > 8
                || at + 1 + width > static_cast<qsizetype>(tableOffset))
                return false;
            entries = readBigEndian(binary, at + 1, width);
            at += 1 + width;
        }
        const std::uint64_t refCount = kind == 0xD ? entries * 2 : entries;
        if (entries > static_cast<std::uint64_t>(size)
            || refCount > (tableOffset - static_cast<std::uint64_t>(at)) / refSize)
            return false;
        refs.reserve(static_cast<std::size_t>(refCount));
        for (std::uint64_t i = 0; i < refCount; ++i) {
            const std::uint64_t ref
                = readBigEndian(binary, at + static_cast<qsizetype>(i) * refSize, refSize);
            if (ref >= objectCount)
                return false;
            if (kind == 0xD && i < entries && keyHoldsNul(ref))
                return false;
            refs.push_back(ref);
        }
        return true;
    };

    // Heights computed bottom-up with an explicit stack; an object met again while it is still
    // being walked is a cycle.
    enum : char { Unseen, Walking, Done };
    std::vector<char> state(static_cast<std::size_t>(objectCount), Unseen);
    std::vector<int> height(static_cast<std::size_t>(objectCount), 0);
    // libplist copies an object for every reference to it, so a few shared objects can stand for
    // billions of nodes; count them as libplist would build them.
    // A preferences file holds a few thousand nodes; a file whose objects are all distinct has
    // fewer nodes than bytes, so anything far beyond both is an expansion, refused at once.
    const std::uint64_t maxNodes
        = std::max<std::uint64_t>(maxExpandedNodes, 4 * static_cast<std::uint64_t>(size));
    std::vector<std::uint64_t> nodes(static_cast<std::size_t>(objectCount), 0);
    struct Frame
    {
        std::uint64_t object;
        std::vector<std::uint64_t> refs;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({top, {}, 0});
    if (!containerRefs(top, stack.back().refs))
        return -1;
    state[top] = Walking;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next < frame.refs.size()) {
            const std::uint64_t ref = frame.refs[frame.next++];
            if (state[ref] == Walking)
                return -1;
            if (state[ref] == Done)
                continue;
            Frame inner{ref, {}, 0};
            if (!containerRefs(ref, inner.refs))
                return -1;
            state[ref] = Walking;
            stack.push_back(std::move(inner));
            continue;
        }
        int deepest = 0;
        std::uint64_t total = 1;
        for (const std::uint64_t ref : frame.refs) {
            deepest = std::max(deepest, height[ref]);
            total += nodes[ref];
            if (total > maxNodes)
                return -1;
        }
        nodes[frame.object] = total;
        const unsigned char marker = static_cast<unsigned char>(
            binary.at(static_cast<qsizetype>(objectOffset(frame.object))));
        const int kind = marker >> 4;
        const bool container = kind == 0xA || kind == 0xC || kind == 0xD;
        height[frame.object] = deepest + (container ? 1 : 0);
        state[frame.object] = Done;
        stack.pop_back();
    }
    return height[top];
}

std::optional<QByteArray> BinaryPlist::toXml(const QByteArray &binary)
{
    const int depth = nestingDepth(binary);
    if (depth < 1 || depth > plistDict::maxDepth)
        return std::nullopt;
    CLocaleScope cLocale;
    PlistNode root;
    plist_from_bin(binary.constData(), static_cast<uint32_t>(binary.size()), &root.node);
    if (!root.node || plist_get_node_type(root.node) != PLIST_DICT)
        return std::nullopt;
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.node, &xml, &length);
    if (!xml)
        return std::nullopt;
    QByteArray text(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    // libplist writes a CR inside a text raw, which every XML reader turns into a line feed.
    text.replace('\r', "&#13;");
    return text;
}

std::optional<QByteArray> BinaryPlist::fromXml(const QByteArray &xml)
{
    if (xml.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    CLocaleScope cLocale;
    PlistNode root;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root.node);
    if (!root.node)
        return std::nullopt;
    char *binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.node, &binary, &length);
    if (!binary)
        return std::nullopt;
    QByteArray bytes(binary, static_cast<qsizetype>(length));
    plist_to_bin_free(binary);
    return bytes;
}

bool BinaryPlist::readTree(const QByteArray &binary, plistDict *root)
{
    const int depth = nestingDepth(binary);
    if (depth < 1 || depth > plistDict::maxDepth)
        return false;
    PlistNode top;
    plist_from_bin(binary.constData(), static_cast<uint32_t>(binary.size()), &top.node);
    if (!top.node || plist_get_node_type(top.node) != PLIST_DICT)
        return false;

    // Built straight from libplist's nodes, so every character of a text (NUL and controls
    // included) arrives as it was stored.
    std::vector<std::pair<plist_t, plistDict *>> pending{{top.node, root}};
    auto store = [&pending](plistDict *target, const QString &key, plist_t value) {
        if (target->types.HasKey(key))
            target->clearEntry(key);
        switch (plist_get_node_type(value)) {
        case PLIST_DICT:
        case PLIST_ARRAY: {
            const bool array = plist_get_node_type(value) == PLIST_ARRAY;
            pending.emplace_back(value, target->newChild(key, array ? kArray : kDict));
            return;
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(value, &flag);
            target->storeScalar(key, kBoolean,
                                flag ? QStringLiteral("true") : QStringLiteral("false"), false);
            return;
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(value, &number);
            target->storeScalar(key, kInteger, QString::number(static_cast<qint64>(number)), false);
            return;
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(value, &number);
            target->storeScalar(key, kReal, plistText::realText(number), false);
            return;
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t micro = 0;
            plist_get_date_val(value, &seconds, &micro);
            target->storeScalar(key, kDate, utcDateText(seconds), false);
            return;
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char *bytes = plist_get_data_ptr(value, &length);
            target->storeScalar(
                key, kData,
                QString::fromLatin1(
                    QByteArray::fromRawData(bytes, static_cast<qsizetype>(length)).toBase64()),
                false);
            return;
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(value, &length);
            target->storeScalar(key, kString,
                                QString::fromUtf8(text, static_cast<qsizetype>(length)), false);
            return;
        }
        case PLIST_UID: {
            // Written the way the XML form spells a reference.
            uint64_t uid = 0;
            plist_get_uid_val(value, &uid);
            plistDict *node = target->newChild(key, kDict);
            node->storeScalar(QStringLiteral("CF$UID"), kInteger, QString::number(uid), false);
            return;
        }
        default:
            return;
        }
    };
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (plist_get_node_type(from) == PLIST_ARRAY) {
            const uint32_t size = plist_array_get_size(from);
            for (uint32_t i = 0; i < size; ++i) {
                to->indexOf = static_cast<int>(i);
                store(to, Str(static_cast<int>(i)), plist_array_get_item(from, i));
            }
            continue;
        }
        // A key met twice keeps its first place and its last value, as in the XML form. The
        // entries are settled before any is stored: clearing an entry that was already stored
        // would free a child node still waiting in the queue.
        std::vector<std::pair<QString, plist_t>> entries;
        QHash<QString, std::size_t> placeOf;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(from, &iterator);
        while (iterator) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(from, iterator, &key, &value);
            if (!key)
                break;
            const QString keyText = QString::fromUtf8(key);
            free(key);
            if (!value)
                continue;
            const auto known = placeOf.constFind(keyText);
            if (known != placeOf.constEnd()) {
                entries[*known].second = value;
                continue;
            }
            placeOf.insert(keyText, entries.size());
            entries.emplace_back(keyText, value);
        }
        free(iterator);
        for (const auto &[keyText, value] : entries)
            store(to, keyText, value);
    }
    return true;
}

std::optional<QByteArray> BinaryPlist::writeTree(const plistDict &root, QString *mergedKey)
{
    PlistNode top;
    top.node = plist_new_dict();
    std::vector<std::pair<const plistDict *, plist_t>> pending{{&root, top.node}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        const bool intoArray = plist_get_node_type(to) == PLIST_ARRAY;
        int childHint = 0;
        for (int i = 0; i < from->types.Count(); ++i) {
            const QString key = from->types.Key(i);
            const QString typeWord = from->types.valueAt(i);
            plist_t value = nullptr;
            if (typeWord == kDict || typeWord == kArray) {
                const plistDict *child = from->childAt(key, childHint++);
                if (!child)
                    continue;
                value = typeWord == kArray ? plist_new_array() : plist_new_dict();
                pending.emplace_back(child, value);
            } else {
                const QString text = from->values.value(key);
                if (typeWord == kString) {
                    const QByteArray utf8 = text.toUtf8();
                    if (!utf8.contains('\0')) {
                        value = plist_new_string(utf8.constData());
                    } else {
                        // libplist takes a C string; its node keeps the length, so the NULs go in
                        // after the node holds a text of the right length.
                        QByteArray placeholder = utf8;
                        placeholder.replace('\0', '\1');
                        value = plist_new_string(placeholder.constData());
                        uint64_t length = 0;
                        char *stored = const_cast<char *>(plist_get_string_ptr(value, &length));
                        if (stored && length == static_cast<uint64_t>(utf8.size()))
                            std::memcpy(stored, utf8.constData(), length);
                    }
                } else if (typeWord == kInteger) {
                    bool ok = false;
                    qint64 number = text.trimmed().toLongLong(&ok);
                    if (!ok) {
                        const double wide = Val(text);
                        number = std::isnan(wide)
                            ? 0
                            : static_cast<qint64>(std::clamp(wide, -9.2e18, 9.2e18));
                    }
                    value = plist_new_uint(static_cast<uint64_t>(number));
                } else if (typeWord == kReal) {
                    value = plist_new_real(Val(text));
                } else if (typeWord == kBoolean) {
                    value = plist_new_bool(text == u"true" ? 1 : 0);
                } else if (typeWord == kDate) {
                    value = plist_new_date(
                        static_cast<int32_t>(utcSecondsSince2001(text).value_or(0)), 0);
                } else if (typeWord == kData) {
                    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
                    value = plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
                } else {
                    continue;
                }
            }
            if (intoArray) {
                plist_array_append_item(to, value);
                continue;
            }
            const QByteArray keyBytes = key.toUtf8();
            if (plist_dict_get_item(to, keyBytes.constData())
                || keyBytes.size() != static_cast<qsizetype>(std::strlen(keyBytes.constData()))) {
                // Two keys that the file cannot tell apart; one would overwrite the other.
                plist_free(value);
                if (mergedKey)
                    *mergedKey = key;
                return std::nullopt;
            }
            plist_dict_set_item(to, keyBytes.constData(), value);
        }
    }
    char *binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(top.node, &binary, &length);
    if (!binary)
        return std::nullopt;
    QByteArray bytes(binary, static_cast<qsizetype>(length));
    plist_to_bin_free(binary);
    return bytes;
}
