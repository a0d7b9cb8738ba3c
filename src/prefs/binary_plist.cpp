#include "binary_plist.h"

#include "number_format.h"
#include "plist.h"
#include "plist_dict.h"
#include "plist_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

// The binary form ("bplist00"): a header, the objects, a table of their offsets and a 32-byte
// trailer giving the widths of offsets and references, the object count, the top object and the
// table's place. Every value the form holds comes back as it was written: integers over the
// signed and unsigned 64-bit range (and the 128-bit form), reals with their infinities, NaN and
// sign of zero, dates with their fractions of a second over any year, texts with any character.
// Objects the store has no type for are kept whole as a little binary list of their own and
// written back unchanged.

namespace {

using namespace plistType;
using Int128 = __int128;

constexpr qsizetype headerSize = 8;
constexpr qsizetype trailerSize = 32;
// Seconds from the Unix epoch to the reference date of the form, 2001-01-01 UTC.
constexpr std::int64_t referenceEpoch = 978307200;
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z from the reference date: the years a date text
// spells with four digits.
constexpr double firstCalendarSecond = -63113904000.0;
constexpr double lastCalendarSecond = 252423993599.0;

// Gives a vector's memory back ("= {}" would only empty it).
template<typename T>
void freeVector(std::vector<T> &v)
{
    std::vector<T>().swap(v);
}

bool isContainerKind(int kind)
{
    // Arrays, ordered sets, sets and dictionaries.
    return kind == 0xA || kind == 0xB || kind == 0xC || kind == 0xD;
}

// Bytes of a counted object's marker and count, in a list already checked: a count of 15 or more
// follows the marker as an integer object.
qsizetype countedHeadSize(const unsigned char *marker)
{
    return (marker[0] & 0x0F) == 0x0F ? 2 + (qsizetype(1) << (marker[1] & 0x3)) : 1;
}

// Bytes of any object's head, in a list already checked: texts, data and containers are counted,
// every other object has its size in its marker.
qsizetype headSize(const unsigned char *marker)
{
    const int kind = marker[0] >> 4;
    const bool counted = (kind >= 0x4 && kind <= 0x6) || isContainerKind(kind);
    return counted ? countedHeadSize(marker) : 1;
}

// A binary list as read: checked trailer, bounded accessors.
class Source
{
public:
    bool open(const QByteArray &bytes)
    {
        m_data = reinterpret_cast<const unsigned char *>(bytes.constData());
        m_size = bytes.size();
        if (m_size < headerSize + trailerSize || !bytes.startsWith("bplist00"))
            return false;
        const qsizetype trailer = m_size - trailerSize;
        offsetSize = m_data[trailer + 6];
        refSize = m_data[trailer + 7];
        objectCount = be(trailer + 8, 8);
        top = be(trailer + 16, 8);
        tableOffset = be(trailer + 24, 8);
        return offsetSize >= 1 && offsetSize <= 8 && refSize >= 1 && refSize <= 8 && objectCount > 0
            && top < objectCount && tableOffset >= static_cast<std::uint64_t>(headerSize)
            && tableOffset <= static_cast<std::uint64_t>(trailer)
            && objectCount <= static_cast<std::uint64_t>(trailer - tableOffset) / offsetSize;
    }

    std::uint64_t be(qsizetype at, int width) const
    {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | m_data[at + i];
        return value;
    }

    // Where the object starts; -1 outside the object area.
    qsizetype offsetOf(std::uint64_t object) const
    {
        if (object >= objectCount)
            return -1;
        const std::uint64_t offset
            = be(static_cast<qsizetype>(tableOffset + object * offsetSize), offsetSize);
        return offset < static_cast<std::uint64_t>(headerSize) || offset >= tableOffset
            ? -1
            : static_cast<qsizetype>(offset);
    }

    struct Head
    {
        qsizetype start = 0;
        unsigned char marker = 0;
        // Entries of a container, units of a text, bytes of data; 0 for other kinds.
        std::uint64_t count = 0;
        // First byte after the marker and its count.
        qsizetype body = 0;
        // First byte after the object.
        qsizetype end = 0;
    };

    // The object's marker, count and extent; false when it runs outside the object area or its
    // length cannot be known.
    bool head(std::uint64_t object, Head &h) const
    {
        h.start = offsetOf(object);
        if (h.start < 0)
            return false;
        const auto limit = static_cast<qsizetype>(tableOffset);
        h.marker = m_data[h.start];
        const int kind = h.marker >> 4;
        const int low = h.marker & 0x0F;
        h.body = h.start + 1;
        h.count = 0;
        std::uint64_t bytes = 0;
        switch (kind) {
        case 0x0:
            if (low != 0x0 && low != 0x8 && low != 0x9 && low != 0xF)
                return unknownExtent(h);
            break;
        case 0x1:
        case 0x2:
        case 0x3:
            bytes = std::uint64_t(1) << low;
            break;
        case 0x8:
            bytes = static_cast<std::uint64_t>(low) + 1;
            break;
        case 0x4:
        case 0x5:
        case 0x6:
        case 0xA:
        case 0xB:
        case 0xC:
        case 0xD: {
            h.count = static_cast<std::uint64_t>(low);
            if (low == 0x0F) {
                if (h.body >= limit)
                    return false;
                // The width of the count, as every reader takes it: the low two bits.
                const int width = 1 << (m_data[h.body] & 0x3);
                if (h.body + 1 + width > limit)
                    return false;
                h.count = be(h.body + 1, width);
                h.body += 1 + width;
            }
            const std::uint64_t room = static_cast<std::uint64_t>(limit - h.body);
            const std::uint64_t unit = kind == 0x6 ? 2
                : kind == 0xD                      ? 2 * static_cast<std::uint64_t>(refSize)
                : isContainerKind(kind)            ? static_cast<std::uint64_t>(refSize)
                                                   : 1;
            if (h.count > room / unit)
                return false;
            bytes = h.count * unit;
            break;
        }
        default:
            return unknownExtent(h);
        }
        if (bytes > static_cast<std::uint64_t>(limit - h.body))
            return false;
        h.end = h.body + static_cast<qsizetype>(bytes);
        return true;
    }

    // The i-th reference of a container whose references start at body.
    std::uint64_t ref(qsizetype body, std::uint64_t i) const
    {
        return be(body + static_cast<qsizetype>(i) * refSize, refSize);
    }

    const unsigned char *at(qsizetype offset) const { return m_data + offset; }

    int offsetSize = 0;
    int refSize = 0;
    std::uint64_t objectCount = 0;
    std::uint64_t top = 0;
    std::uint64_t tableOffset = 0;

private:
    // An object of a kind the form reserves: it reaches to the next object in the file, or to the
    // offset table.
    bool unknownExtent(Head &h) const
    {
        if (m_starts.empty()) {
            m_starts.reserve(static_cast<std::size_t>(objectCount));
            for (std::uint64_t i = 0; i < objectCount; ++i)
                m_starts.push_back(offsetOf(i));
            std::sort(m_starts.begin(), m_starts.end());
        }
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), h.start);
        h.end = next == m_starts.end() ? static_cast<qsizetype>(tableOffset) : *next;
        return true;
    }

    const unsigned char *m_data = nullptr;
    qsizetype m_size = 0;
    mutable std::vector<qsizetype> m_starts;
};

// Objects of a new binary list. Object numbers are handed out before the objects are written
// (a container's children get theirs when the container is written), and the offset table puts
// each number's offset in place, so objects may be written in any order.
class Writer
{
public:
    explicit Writer(std::uint64_t objects) : m_offsets(static_cast<std::size_t>(objects), 0)
    {
        m_refSize = 1;
        while (m_refSize < 8 && (objects >> (8 * m_refSize)) != 0)
            ++m_refSize;
        m_out.reserve(static_cast<qsizetype>(objects) * 12 + 64);
        m_out.append("bplist00", 8);
    }

    // Numbers for count objects to come; false when more objects come than were counted.
    bool allocate(std::uint64_t count, std::uint64_t &first)
    {
        first = m_next;
        if (count > m_offsets.size() - m_next)
            return false;
        m_next += count;
        return true;
    }

    void begin(std::uint64_t object) { m_offsets[static_cast<std::size_t>(object)] = m_out.size(); }

    void byte(unsigned char b) { m_out.append(static_cast<char>(b)); }
    void bigEndian(std::uint64_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            byte(static_cast<unsigned char>(value >> (8 * i)));
    }
    void raw(const void *data, qsizetype size)
    {
        m_out.append(static_cast<const char *>(data), size);
    }

    // A marker with its count, in the marker when it fits.
    void marker(int kind, std::uint64_t count)
    {
        if (count < 15) {
            byte(static_cast<unsigned char>((kind << 4) | static_cast<int>(count)));
            return;
        }
        byte(static_cast<unsigned char>((kind << 4) | 0x0F));
        if (count <= 0xFF) {
            byte(0x10);
            bigEndian(count, 1);
        } else if (count <= 0xFFFF) {
            byte(0x11);
            bigEndian(count, 2);
        } else if (count <= 0xFFFFFFFFu) {
            byte(0x12);
            bigEndian(count, 4);
        } else {
            byte(0x13);
            bigEndian(count, 8);
        }
    }
    void ref(std::uint64_t object) { bigEndian(object, m_refSize); }

    void integer(Int128 value)
    {
        if (value >= 0 && value <= 0xFF) {
            byte(0x10);
            bigEndian(static_cast<std::uint64_t>(value), 1);
        } else if (value >= 0 && value <= 0xFFFF) {
            byte(0x11);
            bigEndian(static_cast<std::uint64_t>(value), 2);
        } else if (value >= 0 && value <= 0xFFFFFFFFLL) {
            byte(0x12);
            bigEndian(static_cast<std::uint64_t>(value), 4);
        } else if (value >= std::numeric_limits<std::int64_t>::min()
                   && value <= std::numeric_limits<std::int64_t>::max()) {
            byte(0x13);
            bigEndian(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)), 8);
        } else {
            // The unsigned top half of 64 bits and beyond: the 128-bit form, two's complement.
            const auto bits = static_cast<unsigned __int128>(value);
            byte(0x14);
            bigEndian(static_cast<std::uint64_t>(bits >> 64), 8);
            bigEndian(static_cast<std::uint64_t>(bits), 8);
        }
    }

    void real(unsigned char markerByte, double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        byte(markerByte);
        bigEndian(bits, 8);
    }

    void text(const QString &value)
    {
        const qsizetype size = value.size();
        const char16_t *units = reinterpret_cast<const char16_t *>(value.utf16());
        bool ascii = true;
        for (qsizetype i = 0; i < size && ascii; ++i)
            ascii = units[i] < 0x80;
        if (ascii) {
            marker(0x5, static_cast<std::uint64_t>(size));
            const qsizetype at = m_out.size();
            m_out.resize(at + size);
            char *out = m_out.data() + at;
            for (qsizetype i = 0; i < size; ++i)
                out[i] = static_cast<char>(units[i]);
            return;
        }
        marker(0x6, static_cast<std::uint64_t>(size));
        const qsizetype at = m_out.size();
        m_out.resize(at + 2 * size);
        char *out = m_out.data() + at;
        for (qsizetype i = 0; i < size; ++i) {
            out[2 * i] = static_cast<char>(units[i] >> 8);
            out[2 * i + 1] = static_cast<char>(units[i] & 0xFF);
        }
    }

    // Copies the object of another list and everything below it; false when that list is
    // malformed or holds more objects than were counted.
    bool copy(const Source &from, std::uint64_t object, std::uint64_t number, int depth = 0)
    {
        Source::Head h;
        if (depth > plistDict::maxDepth || !from.head(object, h))
            return false;
        begin(number);
        const int kind = h.marker >> 4;
        if (!isContainerKind(kind)) {
            raw(from.at(h.start), h.end - h.start);
            return true;
        }
        const std::uint64_t refs = kind == 0xD ? 2 * h.count : h.count;
        std::uint64_t first = 0;
        if (!allocate(refs, first))
            return false;
        marker(kind, h.count);
        for (std::uint64_t i = 0; i < refs; ++i)
            ref(first + i);
        for (std::uint64_t i = 0; i < refs; ++i) {
            if (!copy(from, from.ref(h.body, i), first + i, depth + 1))
                return false;
        }
        return true;
    }

    // The finished list; nullopt when fewer objects came than were counted.
    std::optional<QByteArray> finish()
    {
        if (m_next != m_offsets.size())
            return std::nullopt;
        const auto table = static_cast<std::uint64_t>(m_out.size());
        int offsetSize = 1;
        while (offsetSize < 8 && (table >> (8 * offsetSize)) != 0)
            ++offsetSize;
        m_out.reserve(m_out.size() + static_cast<qsizetype>(m_offsets.size()) * offsetSize + 32);
        for (const qsizetype offset : m_offsets)
            bigEndian(static_cast<std::uint64_t>(offset), offsetSize);
        for (int i = 0; i < 6; ++i)
            byte(0);
        byte(static_cast<unsigned char>(offsetSize));
        byte(static_cast<unsigned char>(m_refSize));
        bigEndian(m_offsets.size(), 8);
        bigEndian(0, 8);
        bigEndian(table, 8);
        return std::move(m_out);
    }

private:
    QByteArray m_out;
    std::vector<qsizetype> m_offsets;
    std::uint64_t m_next = 0;
    int m_refSize = 1;
};

// Objects a copy of the object makes, every shared object counted at each of its places; 0 when
// the list is malformed.
std::uint64_t expandedCount(const Source &from, std::uint64_t object, int depth = 0)
{
    Source::Head h;
    if (depth > plistDict::maxDepth || !from.head(object, h))
        return 0;
    const int kind = h.marker >> 4;
    if (!isContainerKind(kind))
        return 1;
    const std::uint64_t refs = kind == 0xD ? 2 * h.count : h.count;
    std::uint64_t total = 1;
    for (std::uint64_t i = 0; i < refs; ++i) {
        const std::uint64_t inner = expandedCount(from, from.ref(h.body, i), depth + 1);
        if (inner == 0 || total > BinaryPlist::maxExpandedNodes * 64)
            return 0;
        total += inner;
    }
    return total;
}

// An object the store has no type for, as a binary list of its own.
std::optional<QByteArray> keptObject(const Source &from, std::uint64_t object)
{
    const std::uint64_t count = expandedCount(from, object);
    if (count == 0)
        return std::nullopt;
    Writer writer(count);
    std::uint64_t top = 0;
    if (!writer.allocate(1, top) || !writer.copy(from, object, top))
        return std::nullopt;
    return writer.finish();
}

// The decimal digits of value, ending at end; gives where they start.
char *int128Digits(Int128 value, char *end)
{
    char *p = end;
    const bool negative = value < 0;
    auto magnitude
        = negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    // Most integers fit 64 bits, whose division is far cheaper.
    while (magnitude > std::numeric_limits<std::uint64_t>::max()) {
        *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    }
    auto small = static_cast<std::uint64_t>(magnitude);
    do {
        *--p = static_cast<char>('0' + static_cast<int>(small % 10));
        small /= 10;
    } while (small != 0);
    if (negative)
        *--p = '-';
    return p;
}

plistPackedText int128Packed(Int128 value)
{
    char buffer[48];
    char *end = buffer + sizeof buffer;
    const char *start = int128Digits(value, end);
    return plistPackedText::fromLatin1(start, end - start);
}

// A decimal integer text over the 128-bit range, blanks around it allowed.
std::optional<Int128> parseInt128(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    unsigned __int128 magnitude = 0;
    const unsigned __int128 limit = static_cast<unsigned __int128>(1) << 127;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit)
            return std::nullopt;
    }
    if (!negative && magnitude == limit)
        return std::nullopt;
    return negative ? static_cast<Int128>(-magnitude) : static_cast<Int128>(magnitude);
}

// The quiet NaN every writer makes, and the same with its sign set.
constexpr std::uint64_t plainNan = 0x7FF8000000000000;

// The shortest text that reads back as the same double; "nan", "inf", "-inf" and "-0" included.
// A NaN with other bits spells them all, as C's "nan(0x...)", so that a save gives it back.
plistPackedText realPacked(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char buffer[48];
    char *p = buffer;
    if (std::isnan(value) && (bits & ~(std::uint64_t(1) << 63)) != plainNan) {
        std::memcpy(p, "nan(0x", 6);
        p = std::to_chars(p + 6, buffer + sizeof buffer - 1, bits, 16).ptr;
        *p++ = ')';
    } else {
        p = std::to_chars(p, buffer + sizeof buffer, value).ptr;
    }
    return plistPackedText::fromLatin1(buffer, p - buffer);
}

std::optional<double> parseReal(QStringView text)
{
    // Copied to bytes without an allocation for the short texts numbers are.
    const QStringView trimmed = text.trimmed();
    char small[64];
    QByteArray large;
    QByteArrayView latin;
    if (trimmed.size() > qsizetype(sizeof small)) {
        large = trimmed.toLatin1();
        latin = large;
    } else {
        for (qsizetype i = 0; i < trimmed.size(); ++i) {
            const char16_t c = trimmed[i].unicode();
            small[i] = c > 0xFF ? '?' : static_cast<char>(c);
        }
        latin = QByteArrayView(small, trimmed.size());
    }
    if (latin.startsWith("nan(0x") && latin.endsWith(')')) {
        std::uint64_t bits = 0;
        const char *digits = latin.constData() + 6;
        const char *close = latin.constData() + latin.size() - 1;
        const auto result = std::from_chars(digits, close, bits, 16);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (result.ec == std::errc() && result.ptr == close && std::isnan(value))
            return value;
        return std::nullopt;
    }
    const char *first = latin.constData();
    const char *last = first + latin.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc() || result.ptr != last)
        return std::nullopt;
    return value;
}

// Days from 1970-01-01 to the proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t &y, int &m, int &d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// Digits from text[at] on as a number; -1 when any of them is no digit.
template<typename Char>
int digitsAt(const Char *text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const auto c = static_cast<char16_t>(text[at + i]);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The seconds of a date text as the store writes it, "yyyy-mm-ddThh:mm:ss[.fraction]Z", read
// without allocating; nullopt for any other spelling, which the general reader takes.
template<typename Char>
std::optional<double> writtenDateSeconds(const Char *text, qsizetype size)
{
    if (size < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[size - 1] != 'Z' || (size > 20 && text[19] != '.'))
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23
        || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    double fraction = 0;
    if (size > 20) {
        // "0.", then the digits.
        char digits[64] = {'0', '.'};
        const qsizetype count = size - 21;
        if (count < 1 || count > qsizetype(sizeof digits) - 2)
            return std::nullopt;
        for (qsizetype i = 0; i < count; ++i) {
            const auto c = static_cast<char16_t>(text[20 + i]);
            if (c < u'0' || c > u'9')
                return std::nullopt;
            digits[2 + i] = static_cast<char>(c);
        }
        const auto result = std::from_chars(digits, digits + 2 + count, fraction);
        if (result.ec != std::errc() || fraction >= 1)
            return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(year, month, day);
    std::int64_t y = 0;
    int m = 0;
    int d = 0;
    civilFromDays(days, y, m, d);
    if (y != year || m != month || d != day)
        return std::nullopt;
    const std::int64_t whole = days * 86400 + hour * 3600 + minute * 60 + second - referenceEpoch;
    return static_cast<double>(whole) + fraction;
}

std::optional<double> parseAnyDateSeconds(QStringView text);

// Reads a date text: as the store writes it, or in any spelling the general reader takes.
std::optional<double> parseDateSeconds(QStringView text)
{
    if (const std::optional<double> seconds = writtenDateSeconds(text.utf16(), text.size()))
        return seconds;
    return parseAnyDateSeconds(text);
}

void putDigits(char *&out, std::int64_t n, int width)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    for (qsizetype i = result.ptr - buffer; i < width; ++i)
        *out++ = '0';
    for (const char *p = buffer; p < result.ptr; ++p)
        *out++ = *p;
}

// The text a date keeps in the store: UTC fields as the XML form spells them, with the fraction
// of a second the binary form held. A date that no four-digit year spells (or whose fraction
// digits would not read back exactly) keeps its seconds from 2001 as a number instead; it reads
// as no date but is written back as it came.
plistPackedText datePacked(double seconds)
{
    if (std::isfinite(seconds) && seconds >= firstCalendarSecond && seconds < lastCalendarSecond + 1
        && !(seconds == 0 && std::signbit(seconds))) {
        const double whole = std::floor(seconds);
        const auto unixSeconds = static_cast<std::int64_t>(whole) + referenceEpoch;
        const std::int64_t days = (unixSeconds >= 0 ? unixSeconds : unixSeconds - 86399) / 86400;
        const std::int64_t ofDay = unixSeconds - days * 86400;
        std::int64_t year = 0;
        int month = 0;
        int day = 0;
        civilFromDays(days, year, month, day);
        // The fields, then room for any fraction a double holds in fixed notation.
        char text[1200];
        char *out = text;
        putDigits(out, year, 4);
        *out++ = '-';
        putDigits(out, month, 2);
        *out++ = '-';
        putDigits(out, day, 2);
        *out++ = 'T';
        putDigits(out, ofDay / 3600, 2);
        *out++ = ':';
        putDigits(out, ofDay / 60 % 60, 2);
        *out++ = ':';
        putDigits(out, ofDay % 60, 2);
        const double fraction = seconds - whole;
        bool exact = true;
        if (fraction != 0) {
            char buffer[1100];
            const auto result
                = std::to_chars(buffer, buffer + sizeof buffer, fraction, std::chars_format::fixed);
            // "0.5" gives ".5".
            exact = result.ec == std::errc() && result.ptr - buffer > 2 && buffer[0] == '0';
            if (exact) {
                std::memcpy(out, buffer + 1, static_cast<std::size_t>(result.ptr - buffer - 1));
                out += result.ptr - buffer - 1;
            }
        }
        *out++ = 'Z';
        if (exact) {
            const std::optional<double> back = writtenDateSeconds(text, out - text);
            const bool same = back
                ? *back == seconds
                : parseAnyDateSeconds(QString::fromLatin1(text, out - text)) == seconds;
            if (same)
                return plistPackedText::fromLatin1(text, out - text);
        }
    }
    return realPacked(seconds);
}

// Reads a date text: "year-month-dayThour:minute:second.fractionZ", the time and its parts
// optional, as UTC; then the seconds-from-2001 number a date out of calendar range keeps.
std::optional<double> parseAnyDateSeconds(QStringView text)
{
    const qsizetype t = text.indexOf(u'T');
    const QStringView datePart = t < 0 ? text : text.left(t);
    QStringView timePart = t < 0 ? QStringView() : text.mid(t + 1);
    if (timePart.endsWith(u'Z'))
        timePart.chop(1);
    const auto fields = datePart.split(u'-');
    if (fields.size() == 3) {
        bool ok[6] = {false, false, false, true, true, true};
        const int year = fields[0].trimmed().toInt(&ok[0]);
        const int month = fields[1].trimmed().toInt(&ok[1]);
        const int day = fields[2].trimmed().toInt(&ok[2]);
        int hms[3] = {0, 0, 0};
        double fraction = 0;
        bool fractionOk = true;
        const auto parts = timePart.isEmpty() ? QList<QStringView>() : timePart.split(u':');
        for (int i = 0; i < 3 && i < parts.size(); ++i) {
            QStringView part = parts[i].trimmed();
            if (i == 2) {
                const qsizetype dot = part.indexOf(u'.');
                if (dot >= 0) {
                    const std::optional<double> f
                        = parseReal(QString(u'0' + part.mid(dot).toString()));
                    fractionOk = f.has_value() && *f >= 0 && *f < 1;
                    fraction = f.value_or(0);
                    part = part.left(dot);
                }
            }
            hms[i] = part.toInt(&ok[3 + i]);
        }
        const bool valid = ok[0] && ok[1] && ok[2] && ok[3] && ok[4] && ok[5] && fractionOk
            && parts.size() <= 3 && month >= 1 && month <= 12 && day >= 1 && day <= 31
            && hms[0] >= 0 && hms[0] < 24 && hms[1] >= 0 && hms[1] < 60 && hms[2] >= 0
            && hms[2] < 60;
        if (valid) {
            const std::int64_t days = daysFromCivil(year, month, day);
            std::int64_t y = 0;
            int m = 0;
            int d = 0;
            civilFromDays(days, y, m, d);
            if (y == year && m == month && d == day) {
                const std::int64_t whole
                    = days * 86400 + hms[0] * 3600 + hms[1] * 60 + hms[2] - referenceEpoch;
                return static_cast<double>(whole) + fraction;
            }
        }
    }
    return parseReal(text);
}

// A hash of bytes, most of them a few bytes long: a few multiplications, keyed by the process's
// hash seed, so that no file can be made whose values all fall in one slot of a table.
class SeededHash
{
public:
    std::uint64_t operator()(QByteArrayView bytes) const
    {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
        const auto size = static_cast<std::size_t>(bytes.size());
        std::uint64_t seed = m_seed;
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        if (size <= 16) {
            if (size >= 4) {
                // Two overlapping reads from each end cover every byte.
                const std::size_t middle = (size >> 3) << 2;
                a = (load32(p) << 32) | load32(p + middle);
                b = (load32(p + size - 4) << 32) | load32(p + size - 4 - middle);
            } else if (size > 0) {
                a = (std::uint64_t(p[0]) << 16) | (std::uint64_t(p[size >> 1]) << 8) | p[size - 1];
            }
        } else {
            std::size_t left = size;
            for (; left > 16; left -= 16, p += 16)
                seed = fold(load64(p) ^ constant1, load64(p + 8) ^ seed);
            a = load64(p + left - 16);
            b = load64(p + left - 8);
        }
        return fold(constant1 ^ size, fold(a ^ constant1, b ^ seed));
    }

private:
    static constexpr std::uint64_t constant0 = 0xa0761d6478bd642fULL;
    static constexpr std::uint64_t constant1 = 0xe7037ed1a0b428dbULL;
    // The two halves of the full product, folded together.
    static std::uint64_t fold(std::uint64_t a, std::uint64_t b)
    {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    }
    static std::uint64_t load32(const unsigned char *p)
    {
        std::uint32_t value = 0;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    static std::uint64_t load64(const unsigned char *p)
    {
        std::uint64_t value = 0;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    static std::uint64_t mixedSeed()
    {
        const auto seed = static_cast<std::uint64_t>(QHashSeed::globalSeed());
        return seed ^ fold(seed ^ constant0, constant1);
    }

    const std::uint64_t m_seed = mixedSeed();
};

// Every object the top reaches, its header decoded once: the walk that checks the list's
// structure keeps where each object starts and its count, and the tree is built from those
// without decoding a header again. Eight bytes an object, and objects are fewer than bytes.
class CheckedObjects
{
public:
    struct Head
    {
        // First byte after the marker and its count.
        std::uint32_t body = 0;
        // Entries of a container, units of a text, bytes of data; 0 for other kinds.
        std::uint32_t count = 0;
        unsigned char marker = 0;
    };

    // Depth of nested containers below the top; -1 when a header or reference runs outside the
    // object area, an object refers to itself, or the tree would expand beyond twice the file's
    // size in nodes (and the allowance) or beyond its bound on bytes of texts and data.
    int check(const Source &source, qsizetype fileSize)
    {
        m_source = &source;
        // Offsets, counts and the totals of nodes and bytes are held in 32 bits: the store reads
        // files far smaller.
        constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
        if (fileSize > qsizetype((most - BinaryPlist::expansionAllowance) / 2)
            || fileSize > qsizetype((most - BinaryPlist::valueBytesAllowance)
                                    / BinaryPlist::valueBytesPerFileByte))
            return -1;
        const std::uint64_t objectCount = source.objectCount;
        m_held.assign(static_cast<std::size_t>(objectCount), Held{});

        // Heights computed bottom-up with an explicit stack; an object met again while it is
        // still being walked is a cycle.
        constexpr int unseen = -1;
        constexpr int walking = -2;
        std::vector<int> height(static_cast<std::size_t>(objectCount), unseen);

        // The references of the containers being walked lie one after another in refs, each
        // container's from its frame's first on (empty for scalars). False when the object's
        // header or references run outside the object area.
        std::vector<std::uint32_t> refs;
        // Nodes and bytes of texts and data a copy of each object walked makes; a scalar's bytes
        // are set when it is met.
        struct Expansion
        {
            std::uint32_t nodes = 0;
            std::uint32_t bytes = 0;
        };
        std::vector<Expansion> expanded(static_cast<std::size_t>(objectCount));
        auto visit = [&](std::uint64_t object) {
            Source::Head h;
            if (!source.head(object, h))
                return false;
            m_held[static_cast<std::size_t>(object)]
                = {static_cast<std::uint32_t>(h.start), static_cast<std::uint32_t>(h.count)};
            height[static_cast<std::size_t>(object)] = walking;
            const int kind = h.marker >> 4;
            if (!isContainerKind(kind)) {
                // Within the file, so within 32 bits.
                expanded[static_cast<std::size_t>(object)].bytes
                    = static_cast<std::uint32_t>(h.end - h.body);
                return true;
            }
            const std::uint64_t refCount = kind == 0xD ? h.count * 2 : h.count;
            const std::size_t first = refs.size();
            refs.resize(first + static_cast<std::size_t>(refCount));
            for (std::uint64_t i = 0; i < refCount; ++i) {
                const std::uint64_t ref = source.ref(h.body, i);
                if (ref >= objectCount)
                    return false;
                refs[first + static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(ref);
            }
            return true;
        };

        // The tree holds a copy of an object for every reference to it, so a few shared objects
        // can stand for billions of nodes; count them as the tree would hold them. Every
        // reference takes at least a byte of the file, so a file whose containers are not shared
        // has no more nodes than bytes, however its scalars are shared; one that stands for more
        // than twice its size (and a small allowance) is an expansion, refused before any node
        // is made. A node is small, but the text or data it copies is not: one long text that
        // a file refers to again and again needs no shared container to stand for gigabytes, so
        // the bytes of every copy are counted too, against their own bound. Both counts fit 32
        // bits for every file read.
        const std::uint64_t maxNodes
            = BinaryPlist::expansionAllowance + 2 * static_cast<std::uint64_t>(fileSize);
        const std::uint64_t maxBytes = BinaryPlist::valueBytesAllowance
            + BinaryPlist::valueBytesPerFileByte * static_cast<std::uint64_t>(fileSize);
        struct Frame
        {
            std::uint32_t object;
            std::size_t first;
            std::size_t next;
        };
        std::vector<Frame> stack;
        const auto top = static_cast<std::uint32_t>(source.top);
        stack.push_back({top, 0, 0});
        if (!visit(top))
            return -1;
        while (!stack.empty()) {
            Frame &frame = stack.back();
            // Only the innermost frame is walked, so its references reach to the end.
            if (frame.next < refs.size()) {
                const std::uint32_t ref = refs[frame.next++];
                if (height[ref] == walking)
                    return -1;
                if (height[ref] != unseen)
                    continue;
                const std::size_t first = refs.size();
                if (!visit(ref))
                    return -1;
                stack.push_back({ref, first, first});
                continue;
            }
            int deepest = 0;
            Expansion &own = expanded[frame.object];
            std::uint64_t total = 1;
            std::uint64_t bytes = own.bytes;
            for (std::size_t i = frame.first; i < refs.size(); ++i) {
                const std::uint32_t ref = refs[i];
                deepest = std::max(deepest, height[ref]);
                total += expanded[ref].nodes;
                bytes += expanded[ref].bytes;
                if (total > maxNodes || bytes > maxBytes)
                    return -1;
            }
            own = {static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(bytes)};
            const int kind = *source.at(m_held[frame.object].start) >> 4;
            height[frame.object] = deepest + (isContainerKind(kind) ? 1 : 0);
            refs.resize(frame.first);
            stack.pop_back();
        }
        return height[top];
    }

    // The header of an object the walk reached, from where it starts: the walk found it sound.
    Head head(std::uint64_t object) const
    {
        const Held &held = m_held[static_cast<std::size_t>(object)];
        const unsigned char *at = m_source->at(held.start);
        Head h;
        h.marker = at[0];
        h.count = held.count;
        h.body = held.start + static_cast<std::uint32_t>(headSize(at));
        return h;
    }

private:
    struct Held
    {
        std::uint32_t start = 0;
        std::uint32_t count = 0;
    };
    const Source *m_source = nullptr;
    std::vector<Held> m_held;
};

// Builds the store's tree from a checked list, without recursion.
class TreeBuilder
{
public:
    TreeBuilder(const Source &source, const CheckedObjects &objects)
        : m_source(source), m_objects(objects)
    { }

    bool build(plistDict *root)
    {
        m_pending.push_back({m_source.top, root});
        while (!m_pending.empty()) {
            const auto [object, node] = m_pending.back();
            m_pending.pop_back();
            if (!fill(object, node))
                return false;
        }
        return true;
    }

private:
    using Head = CheckedObjects::Head;

    struct Pending
    {
        std::uint64_t object;
        plistDict *node;
    };

    // The text of a key or string object; false when the object is no text. Bytes beyond ASCII
    // in an ASCII text (which some writers leave there) read as Latin-1, so the text keeps every
    // character it showed.
    bool text(const Head &h, plistPackedText &out) const
    {
        const int kind = h.marker >> 4;
        const auto size = static_cast<qsizetype>(h.count);
        if (kind == 0x5) {
            out = plistPackedText::fromLatin1(reinterpret_cast<const char *>(m_source.at(h.body)),
                                              size);
            return true;
        }
        if (kind != 0x6)
            return false;
        out = plistPackedText::fromUtf16BigEndian(m_source.at(h.body), size);
        return true;
    }

    // A dictionary the store can hold: every key a text.
    bool plainDictionary(const Head &h) const
    {
        for (std::uint64_t i = 0; i < h.count; ++i) {
            const int kind = m_objects.head(m_source.ref(h.body, i)).marker >> 4;
            if (kind != 0x5 && kind != 0x6)
                return false;
        }
        return true;
    }

    bool fill(std::uint64_t object, plistDict *node)
    {
        const Head h = m_objects.head(object);
        node->reserveEntries(static_cast<qsizetype>(h.count));
        if (node->isArray) {
            for (std::uint64_t i = 0; i < h.count; ++i) {
                node->indexOf = static_cast<int>(i);
                if (!store(node, plistPackedText(), m_source.ref(h.body, i), nullptr))
                    return false;
            }
            return true;
        }
        // A few keys are compared one by one, and cheaply, by the node itself.
        constexpr std::uint64_t fewKeys = 8;
        const bool distinct = h.count >= fewKeys && distinctKeys(h);
        // Children wait until the whole dictionary is stored: a key met twice keeps its first
        // place and its last value, and clearing the first would free a node still waiting.
        m_children.clear();
        for (std::uint64_t i = 0; i < h.count; ++i) {
            plistPackedText key;
            if (!text(m_objects.head(m_source.ref(h.body, i)), key))
                return false;
            if (!store(node, std::move(key), m_source.ref(h.body, h.count + i), &m_children,
                       distinct))
                return false;
        }
        m_pending.insert(m_pending.end(), m_children.rbegin(), m_children.rend());
        return true;
    }

    // Whether no two of a dictionary's keys are the same text: true when their hashes all
    // differ, as equal texts hash alike however the file spells them. A hash met twice only sends
    // the dictionary the way that looks each key up.
    bool distinctKeys(const Head &h)
    {
        std::size_t slotCount = 16;
        while (slotCount < 2 * h.count)
            slotCount *= 2;
        m_keyHashes.assign(slotCount, 0);
        const std::size_t mask = slotCount - 1;
        bool distinct = true;
        for (std::uint64_t i = 0; i < h.count && distinct; ++i) {
            // 0 marks a free slot.
            const std::uint64_t hash
                = std::max<std::uint64_t>(keyHash(m_objects.head(m_source.ref(h.body, i))), 1);
            std::size_t slot = static_cast<std::size_t>(hash) & mask;
            while (m_keyHashes[slot] != 0 && m_keyHashes[slot] != hash)
                slot = (slot + 1) & mask;
            distinct = m_keyHashes[slot] == 0;
            m_keyHashes[slot] = hash;
        }
        // A large table is let go before the dictionary's nodes are made.
        constexpr std::size_t keptSlots = 1 << 16;
        if (m_keyHashes.size() > keptSlots)
            freeVector(m_keyHashes);
        return distinct;
    }

    // A key's hash: a text of one-byte characters hashes as those bytes whether the file spells
    // it in one byte or two a character.
    std::uint64_t keyHash(const Head &key)
    {
        const unsigned char *body = m_source.at(key.body);
        const auto size = static_cast<qsizetype>(key.count);
        if ((key.marker >> 4) == 0x5)
            return m_hash(QByteArrayView(body, size));
        m_narrowKey.resize(size);
        for (qsizetype i = 0; i < size; ++i) {
            if (body[2 * i] != 0)
                return m_hash(QByteArrayView(body, 2 * size));
            m_narrowKey[i] = static_cast<char>(body[2 * i + 1]);
        }
        return m_hash(m_narrowKey);
    }

    // Stores the object under the key; false when the list is malformed. A key known distinct
    // is added with no look-up.
    bool store(plistDict *node, plistPackedText &&key, std::uint64_t object,
               std::vector<Pending> *waiting, bool distinct = false)
    {
        const Head h = m_objects.head(object);
        const int kind = h.marker >> 4;
        const int low = h.marker & 0x0F;
        const unsigned char *body = m_source.at(h.body);
        // A key met again drops its earlier value; a node it held no longer waits to be filled.
        auto forget = [waiting](plistDict *replaced) {
            if (replaced && waiting)
                waiting->erase(
                    std::remove_if(waiting->begin(), waiting->end(),
                                   [replaced](const Pending &p) { return p.node == replaced; }),
                    waiting->end());
        };
        auto scalar = [&](Kind kind, plistPackedText &&value) {
            plistDict *replaced = nullptr;
            node->loadScalar(std::move(key), kind, std::move(value), &replaced, distinct);
            forget(replaced);
            return true;
        };
        switch (kind) {
        case 0x0:
            if (low == 0x8 || low == 0x9)
                return scalar(BooleanKind,
                              low == 0x9 ? plistPackedText::fromLatin1("true", 4)
                                         : plistPackedText::fromLatin1("false", 5));
            break;
        case 0x1:
            if (low <= 4) {
                const int width = 1 << low;
                if (width < 8)
                    return scalar(IntegerKind,
                                  int128Packed(static_cast<Int128>(m_source.be(h.body, width))));
                if (width == 8)
                    return scalar(IntegerKind,
                                  int128Packed(static_cast<std::int64_t>(m_source.be(h.body, 8))));
                const auto high = static_cast<unsigned __int128>(m_source.be(h.body, 8));
                const auto value = (high << 64) | m_source.be(h.body + 8, 8);
                return scalar(IntegerKind, int128Packed(static_cast<Int128>(value)));
            }
            break;
        case 0x2:
            if (low == 2 || low == 3) {
                double value = 0;
                if (low == 3) {
                    const std::uint64_t bits = m_source.be(h.body, 8);
                    std::memcpy(&value, &bits, sizeof value);
                } else {
                    const auto bits = static_cast<std::uint32_t>(m_source.be(h.body, 4));
                    float single = 0;
                    std::memcpy(&single, &bits, sizeof single);
                    value = single;
                }
                return scalar(RealKind, realPacked(value));
            }
            break;
        case 0x3:
            if (low == 3) {
                const std::uint64_t bits = m_source.be(h.body, 8);
                double seconds = 0;
                std::memcpy(&seconds, &bits, sizeof seconds);
                return scalar(DateKind, datePacked(seconds));
            }
            break;
        case 0x4: {
            const QByteArray base64 = QByteArray::fromRawData(reinterpret_cast<const char *>(body),
                                                              static_cast<qsizetype>(h.count))
                                          .toBase64();
            return scalar(DataKind, plistPackedText::fromLatin1(base64.constData(), base64.size()));
        }
        case 0x5:
        case 0x6: {
            plistPackedText value;
            text(h, value);
            return scalar(StringKind, std::move(value));
        }
        case 0xA:
        case 0xD:
            if (kind == 0xA || plainDictionary(h)) {
                plistDict *replaced = nullptr;
                plistDict *child
                    = node->loadChild(std::move(key), kind == 0xA, &replaced, distinct);
                forget(replaced);
                if (waiting)
                    waiting->push_back({object, child});
                else
                    m_pending.push_back({object, child});
                return true;
            }
            break;
        default:
            break;
        }
        const std::optional<QByteArray> kept = keptObject(m_source, object);
        if (!kept)
            return false;
        const QByteArray base64 = kept->toBase64();
        return scalar(BinaryObjectKind,
                      plistPackedText::fromLatin1(base64.constData(), base64.size()));
    }

    const Source &m_source;
    const CheckedObjects &m_objects;
    std::vector<Pending> m_pending;
    // A dictionary's children while it is filled.
    std::vector<Pending> m_children;
    SeededHash m_hash;
    std::vector<std::uint64_t> m_keyHashes;
    QByteArray m_narrowKey;
};

// A stored text as UTF-16 for the parsers of numbers and dates, without an allocation for a
// short one.
struct Utf16Text
{
    explicit Utf16Text(const plistPackedText &text)
    {
        if (!text.isLatin1()) {
            view = text.utf16();
            return;
        }
        const QLatin1StringView chars = text.latin1();
        if (chars.size() > qsizetype(sizeof small / sizeof small[0])) {
            large = QString(chars);
            view = large;
            return;
        }
        for (qsizetype i = 0; i < chars.size(); ++i)
            small[i] = static_cast<unsigned char>(chars.data()[i]);
        view = QStringView(small, chars.size());
    }
    Utf16Text(const Utf16Text &) = delete;
    Utf16Text &operator=(const Utf16Text &) = delete;

    char16_t small[64];
    QString large;
    QStringView view;
};

// A new binary list that shares equal values as other writers do: every scalar object (a key, a
// text, a number, a date, data) is written once and referred to from each place that holds it.
// Objects are written in the order they are numbered, a container as soon as it is met with room
// for four-byte references, filled in as its entries are written; once the object count gives
// the width a reference needs, the list is closed up in place. So the list is the only large
// thing the writer holds beside a four-byte offset per object and the table of shared values.
class SharingWriter
{
public:
    SharingWriter() { m_out.append("bplist00", 8); }

    // Room for a tree of this many entries whose keys and texts take about this many bytes, so
    // the tables and the list are not moved as they grow. Room never written takes no memory.
    void reserve(std::size_t entries, std::size_t containers, qsizetype textBytes)
    {
        const std::size_t objects = 2 * entries + containers;
        m_offsets.reserve(objects);
        m_out.reserve(textBytes + static_cast<qsizetype>(entries) * 8
                      + static_cast<qsizetype>(objects) * 6 + 64);
        // A table that grows hashes every value again at each doubling, half of a small save's
        // hashing; one sized for all of a small tree's values never grows. A large tree's table
        // still grows as its values turn out distinct, so equal values cost no room up front.
        constexpr std::size_t mostSlotsUpFront = 1 << 16;
        std::size_t slotCount = 64;
        while (slotCount < mostSlotsUpFront && 3 * slotCount < 4 * (2 * entries + 1))
            slotCount *= 2;
        if (m_sharedCount == 0 && slotCount > m_slots.size()) {
            m_slots.assign(slotCount, 0);
            m_tags.assign(slotCount, 0);
        }
    }

    // A new container of count entries; its references are filled in with setRef, refs giving
    // where they lie.
    std::uint64_t container(int kind, std::uint64_t count, qsizetype &refs)
    {
        const std::uint64_t number = newObject(m_out.size());
        marker(m_out, kind, count);
        refs = m_out.size();
        const std::uint64_t refCount = kind == 0xD ? 2 * count : count;
        m_refSlots += refCount;
        m_out.resize(refs + static_cast<qsizetype>(refCount) * 4);
        return number;
    }
    void setRef(qsizetype refs, std::uint64_t i, std::uint64_t object)
    {
        auto *out = reinterpret_cast<unsigned char *>(m_out.data() + refs)
            + static_cast<qsizetype>(i) * 4;
        for (int b = 3; b >= 0; --b)
            *out++ = static_cast<unsigned char>(object >> (8 * b));
    }

    // The object whose bytes are written to scratch(), at the end of the list: kept as a new
    // object, or taken back when one already written has the same bytes.
    QByteArray &scratch()
    {
        m_scratchStart = m_out.size();
        return m_out;
    }
    std::uint64_t shared()
    {
        const qsizetype start = m_scratchStart;
        if (4 * (m_sharedCount + 1) > 3 * m_slots.size())
            grow(start);
        const QByteArrayView bytes(m_out.constData() + start, m_out.size() - start);
        // Counted as a load counts it: the bytes after the marker and count.
        m_placedBytes += static_cast<std::uint64_t>(
            bytes.size() - headSize(reinterpret_cast<const unsigned char *>(bytes.data())));
        const std::size_t mask = m_slots.size() - 1;
        const std::uint64_t hash = m_hash(bytes);
        const auto tag = tagOf(hash);
        std::size_t slot = static_cast<std::size_t>(hash) & mask;
        for (;; slot = (slot + 1) & mask) {
            const std::uint32_t held = m_slots[slot];
            if (held == 0)
                break;
            if (m_tags[slot] == tag && bytesOf(held - 1, start) == bytes) {
                // A load refuses a file whose values, at every place, take more bytes than its
                // bound for the file's size; so where sharing would pass it, the value is written
                // again, and the file grows with what it stands for.
                if (m_placedBytes > BinaryPlist::valueBytesAllowance
                        + BinaryPlist::valueBytesPerFileByte * leastSize(start))
                    return newObject(start);
                // Shrinking keeps the room for the next object.
                m_out.resize(start);
                return held - 1;
            }
        }
        const std::uint64_t number = newObject(start);
        m_slots[slot] = static_cast<std::uint32_t>(number + 1);
        m_tags[slot] = tag;
        ++m_sharedCount;
        return number;
    }

    std::optional<QByteArray> finish()
    {
        // Offsets and object numbers are held in 32 bits; no tree the store holds comes near.
        if (m_tooLarge || m_out.size() > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        const auto objects = static_cast<std::uint64_t>(m_offsets.size());
        int refSize = 1;
        while (refSize < 4 && (objects >> (8 * refSize)) != 0)
            ++refSize;
        freeVector(m_slots);
        freeVector(m_tags);
        if (refSize < 4)
            narrowReferences(refSize);
        const auto table = static_cast<std::uint64_t>(m_out.size());
        int offsetSize = 1;
        while (offsetSize < 8 && (table >> (8 * offsetSize)) != 0)
            ++offsetSize;
        const qsizetype at = m_out.size();
        m_out.resize(at + static_cast<qsizetype>(objects) * offsetSize);
        auto *out = reinterpret_cast<unsigned char *>(m_out.data() + at);
        for (const std::uint32_t offset : m_offsets) {
            for (int b = offsetSize - 1; b >= 0; --b)
                *out++ = static_cast<unsigned char>(offset >> (8 * b));
        }
        freeVector(m_offsets);
        for (int i = 0; i < 6; ++i)
            m_out.append('\0');
        m_out.append(static_cast<char>(offsetSize));
        m_out.append(static_cast<char>(refSize));
        bigEndian(objects, 8);
        bigEndian(0, 8);
        bigEndian(table, 8);
        return std::move(m_out);
    }

    // Copies an object kept from another list, and everything below it; false when that list is
    // malformed.
    bool copy(const Source &from, std::uint64_t object, std::uint64_t &number, int depth = 0)
    {
        Source::Head h;
        if (depth > plistDict::maxDepth || !from.head(object, h))
            return false;
        const int kind = h.marker >> 4;
        if (!isContainerKind(kind)) {
            scratch().append(reinterpret_cast<const char *>(from.at(h.start)), h.end - h.start);
            number = shared();
            return true;
        }
        qsizetype at = 0;
        number = container(kind, h.count, at);
        const std::uint64_t refs = kind == 0xD ? 2 * h.count : h.count;
        for (std::uint64_t i = 0; i < refs; ++i) {
            std::uint64_t inner = 0;
            if (!copy(from, from.ref(h.body, i), inner, depth + 1))
                return false;
            setRef(at, i, inner);
        }
        return true;
    }

    // Encoders into scratch(): each puts a marker and its big-endian bytes with one append.
    static void bigEndian(QByteArray &out, std::uint64_t value, int width)
    {
        char bytes[8];
        putBigEndian(bytes, value, width);
        out.append(bytes, width);
    }
    static void marker(QByteArray &out, int kind, std::uint64_t count)
    {
        if (count < 15) {
            out.append(static_cast<char>((kind << 4) | static_cast<int>(count)));
            return;
        }
        // The marker, then the count as an integer object of the narrowest width.
        char bytes[10];
        bytes[0] = static_cast<char>((kind << 4) | 0x0F);
        const int power = count <= 0xFF ? 0 : count <= 0xFFFF ? 1 : count <= 0xFFFFFFFFu ? 2 : 3;
        bytes[1] = static_cast<char>(0x10 | power);
        putBigEndian(bytes + 2, count, 1 << power);
        out.append(bytes, 2 + (1 << power));
    }
    static void text(QByteArray &out, const plistPackedText &value)
    {
        if (!value.isLatin1()) {
            text(out, value.utf16());
            return;
        }
        const QLatin1StringView chars = value.latin1();
        const qsizetype size = chars.size();
        bool ascii = true;
        for (qsizetype i = 0; i < size && ascii; ++i)
            ascii = static_cast<unsigned char>(chars.data()[i]) < 0x80;
        if (!ascii) {
            text(out, QString(chars));
            return;
        }
        marker(out, 0x5, static_cast<std::uint64_t>(size));
        out.append(chars.data(), size);
    }
    static void text(QByteArray &out, QStringView value)
    {
        const qsizetype size = value.size();
        const char16_t *units = reinterpret_cast<const char16_t *>(value.utf16());
        bool ascii = true;
        for (qsizetype i = 0; i < size && ascii; ++i)
            ascii = units[i] < 0x80;
        marker(out, ascii ? 0x5 : 0x6, static_cast<std::uint64_t>(size));
        const qsizetype at = out.size();
        out.resize(at + (ascii ? size : 2 * size));
        char *bytes = out.data() + at;
        for (qsizetype i = 0; i < size; ++i) {
            if (ascii) {
                bytes[i] = static_cast<char>(units[i]);
            } else {
                bytes[2 * i] = static_cast<char>(units[i] >> 8);
                bytes[2 * i + 1] = static_cast<char>(units[i] & 0xFF);
            }
        }
    }
    static void integer(QByteArray &out, Int128 value)
    {
        char bytes[17];
        // Widths of 1, 2, 4, 8 and 16 bytes.
        int power = 4;
        if (value >= 0 && value <= 0xFFFFFFFFLL)
            power = value <= 0xFF ? 0 : value <= 0xFFFF ? 1 : 2;
        else if (value >= std::numeric_limits<std::int64_t>::min()
                 && value <= std::numeric_limits<std::int64_t>::max())
            power = 3;
        const int width = 1 << power;
        if (power < 4) {
            bytes[0] = static_cast<char>(0x10 | power);
            putBigEndian(bytes + 1, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)),
                         width);
        } else {
            // The unsigned top half of 64 bits and beyond: the 128-bit form, two's complement.
            const auto bits = static_cast<unsigned __int128>(value);
            bytes[0] = '\x14';
            putBigEndian(bytes + 1, static_cast<std::uint64_t>(bits >> 64), 8);
            putBigEndian(bytes + 9, static_cast<std::uint64_t>(bits), 8);
        }
        out.append(bytes, 1 + width);
    }
    static void real(QByteArray &out, char markerByte, double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        char bytes[9];
        bytes[0] = markerByte;
        putBigEndian(bytes + 1, bits, 8);
        out.append(bytes, 9);
    }

private:
    std::uint64_t newObject(qsizetype start)
    {
        if (start > std::numeric_limits<std::uint32_t>::max())
            m_tooLarge = true;
        m_offsets.push_back(static_cast<std::uint32_t>(start));
        return m_offsets.size() - 1;
    }
    // Objects lie in the order of their numbers, each up to the next; the last up to written,
    // where the object being shared starts.
    QByteArrayView bytesOf(std::uint64_t number, qsizetype written) const
    {
        const auto i = static_cast<std::size_t>(number);
        const qsizetype end = i + 1 < m_offsets.size() ? qsizetype(m_offsets[i + 1]) : written;
        return QByteArrayView(m_out.constData() + m_offsets[i], end - m_offsets[i]);
    }
    // The fewest bytes the finished list can take, of its objects up to written: each reference
    // as wide as the objects so far need, an offset of one byte an object, and the trailer.
    std::uint64_t leastSize(qsizetype written) const
    {
        const auto objects = static_cast<std::uint64_t>(m_offsets.size());
        std::uint64_t refSize = 1;
        while (refSize < 4 && (objects >> (8 * refSize)) != 0)
            ++refSize;
        return static_cast<std::uint64_t>(written) - (4 - refSize) * m_refSlots + objects
            + trailerSize;
    }
    static void putBigEndian(char *out, std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            out[i] = static_cast<char>(value >> (8 * (width - 1 - i)));
    }
    // Bits of a hash beside those that chose the slot, to pass over most other objects without
    // comparing their bytes.
    static std::uint8_t tagOf(std::uint64_t hash) { return static_cast<std::uint8_t>(hash >> 56); }
    void grow(qsizetype written)
    {
        std::vector<std::uint32_t> old = std::move(m_slots);
        std::vector<std::uint8_t> oldTags = std::move(m_tags);
        m_slots.assign(std::max<std::size_t>(64, old.size() * 2), 0);
        m_tags.assign(m_slots.size(), 0);
        const std::size_t mask = m_slots.size() - 1;
        for (const std::uint32_t held : old) {
            if (held == 0)
                continue;
            const std::uint64_t hash = m_hash(bytesOf(held - 1, written));
            std::size_t slot = static_cast<std::size_t>(hash) & mask;
            while (m_slots[slot] != 0)
                slot = (slot + 1) & mask;
            m_slots[slot] = held;
            m_tags[slot] = tagOf(hash);
        }
    }
    // Moves every object down over the room its containers' references no longer need, in
    // place: an object never moves up, so each is moved before anything is written over it.
    void narrowReferences(int refSize)
    {
        auto *bytes = reinterpret_cast<unsigned char *>(m_out.data());
        const std::size_t objects = m_offsets.size();
        qsizetype to = objects == 0 ? m_out.size() : qsizetype(m_offsets[0]);
        for (std::size_t i = 0; i < objects; ++i) {
            const qsizetype from = m_offsets[i];
            const qsizetype end = i + 1 < objects ? qsizetype(m_offsets[i + 1]) : m_out.size();
            m_offsets[i] = static_cast<std::uint32_t>(to);
            // Only containers this writer made have a container's marker: every other object
            // copied whole is of another kind.
            if (!isContainerKind(bytes[from] >> 4)) {
                std::memmove(bytes + to, bytes + from, static_cast<std::size_t>(end - from));
                to += end - from;
                continue;
            }
            const qsizetype head = countedHeadSize(bytes + from);
            std::memmove(bytes + to, bytes + from, static_cast<std::size_t>(head));
            to += head;
            for (qsizetype at = from + head; at < end; at += 4) {
                for (int b = 4 - refSize; b < 4; ++b)
                    bytes[to++] = bytes[at + b];
            }
        }
        m_out.resize(to);
    }
    void bigEndian(std::uint64_t value, int width) { bigEndian(m_out, value, width); }

    QByteArray m_out;
    // Where the object being shared starts in the list.
    qsizetype m_scratchStart = 0;
    SeededHash m_hash;
    // Where each object starts, by number.
    std::vector<std::uint32_t> m_offsets;
    bool m_tooLarge = false;
    // Open-addressed object numbers plus one of shared objects by their bytes; 0 is free. Up
    // to three quarters full: each slot's tag spares most comparisons a fuller table needs.
    std::vector<std::uint32_t> m_slots;
    std::vector<std::uint8_t> m_tags;
    std::size_t m_sharedCount = 0;
    // References the containers have room for, and the bytes of values at every place that
    // refers to them.
    std::uint64_t m_refSlots = 0;
    std::uint64_t m_placedBytes = 0;
};

} // namespace

bool BinaryPlist::isBinary(const QByteArray &bytes)
{
    return bytes.startsWith("bplist");
}

int BinaryPlist::nestingDepth(const QByteArray &binary)
{
    Source source;
    if (!source.open(binary))
        return -1;
    CheckedObjects objects;
    return objects.check(source, binary.size());
}

bool BinaryPlist::readTree(const QByteArray &binary, plistDict *root)
{
    Source source;
    if (!source.open(binary))
        return false;
    CheckedObjects objects;
    const int depth = objects.check(source, binary.size());
    if (depth < 1 || depth > plistDict::maxDepth || (objects.head(source.top).marker >> 4) != 0xD)
        return false;
    TreeBuilder builder(source, objects);
    return builder.build(root);
}

std::optional<QByteArray> BinaryPlist::writeTree(const plistDict &root, QString *mergedKey)
{
    // Slots of a dictionary's index (four bytes each) beyond which a save lets it go.
    constexpr std::size_t largeIndex = 1 << 16;
    // Keys are written exactly as the store holds them, so two keys never become one.
    Q_UNUSED(mergedKey);
    SharingWriter writer;
    // Entries of a kind the form has no object for (only an XML file can name one) are left out.
    auto written = [](const plistDict::Entry &entry) {
        return entry.kind == DictKind || entry.kind == ArrayKind ? entry.child() != nullptr
                                                                 : entry.kind < FirstOtherKind;
    };
    auto countOf = [&written](const plistDict &node) {
        std::uint64_t n = 0;
        for (const plistDict::Entry &entry : node.m_entries)
            n += written(entry) ? 1 : 0;
        return n;
    };
    struct Pending
    {
        const plistDict *node;
        // Where its references lie in the list.
        qsizetype container;
    };
    std::vector<Pending> pending;
    {
        std::size_t entries = 0;
        std::size_t containers = 1;
        qsizetype textBytes = 0;
        std::vector<const plistDict *> nodes{&root};
        while (!nodes.empty()) {
            const plistDict *node = nodes.back();
            nodes.pop_back();
            entries += node->m_entries.size();
            // A large dictionary's look-up index is the save's largest companion and no part of
            // it: it is let go here and built again on the next look-up.
            if (node->m_index.size() > largeIndex)
                freeVector(node->m_index);
            for (const plistDict::Entry &entry : node->m_entries) {
                textBytes += 2 * (entry.key.size() + entry.text.size()) + 6;
                if (entry.child()) {
                    ++containers;
                    nodes.push_back(entry.child());
                }
            }
        }
        writer.reserve(entries, containers, textBytes);
    }
    {
        qsizetype refs = 0;
        writer.container(0xD, countOf(root), refs);
        pending.push_back({&root, refs});
    }
    QByteArray bytes;
    while (!pending.empty()) {
        const auto [node, container] = pending.back();
        pending.pop_back();
        const bool array = node->isArray;
        std::uint64_t j = 0;
        std::uint64_t n = 0;
        if (!array) {
            for (const plistDict::Entry &entry : node->m_entries) {
                if (!written(entry))
                    continue;
                SharingWriter::text(writer.scratch(), entry.key);
                writer.setRef(container, n++, writer.shared());
            }
        }
        for (const plistDict::Entry &entry : node->m_entries) {
            if (!written(entry))
                continue;
            const std::uint64_t place = array ? j : n + j;
            ++j;
            if (entry.child()) {
                qsizetype refs = 0;
                const std::uint64_t number = writer.container(entry.kind == ArrayKind ? 0xA : 0xD,
                                                              countOf(*entry.child()), refs);
                writer.setRef(container, place, number);
                pending.push_back({entry.child(), refs});
                continue;
            }
            const plistPackedText &packed = entry.text;
            if (entry.kind == StringKind) {
                SharingWriter::text(writer.scratch(), packed);
                writer.setRef(container, place, writer.shared());
                continue;
            }
            const Utf16Text value(packed);
            std::uint64_t number = 0;
            if (entry.kind == BinaryObjectKind) {
                Source kept;
                bytes = QByteArray::fromBase64(value.view.toLatin1());
                if (!kept.open(bytes) || !writer.copy(kept, kept.top, number))
                    return std::nullopt;
                writer.setRef(container, place, number);
                continue;
            }
            QByteArray &out = writer.scratch();
            switch (entry.kind) {
            case IntegerKind:
                if (const std::optional<Int128> exact = parseInt128(value.view)) {
                    SharingWriter::integer(out, *exact);
                } else {
                    const double wide = Val(value.view.toString());
                    SharingWriter::integer(out,
                                           std::isnan(wide) ? 0
                                                            : static_cast<std::int64_t>(
                                                                std::clamp(wide, -9.2e18, 9.2e18)));
                }
                break;
            case RealKind: {
                const std::optional<double> real = parseReal(value.view);
                SharingWriter::real(out, '\x23', real ? *real : Val(value.view.toString()));
                break;
            }
            case BooleanKind:
                out.append(packed == u"true" ? '\x09' : '\x08');
                break;
            case DateKind:
                SharingWriter::real(out, '\x33', parseDateSeconds(value.view).value_or(0));
                break;
            default: {
                bytes = QByteArray::fromBase64(value.view.toLatin1());
                SharingWriter::marker(out, 0x4, static_cast<std::uint64_t>(bytes.size()));
                out.append(bytes);
                break;
            }
            }
            writer.setRef(container, place, writer.shared());
        }
    }
    return writer.finish();
}

std::optional<QByteArray> BinaryPlist::toXml(const QByteArray &binary)
{
    plistDict root;
    root.Load(nullptr, QStringLiteral("root"), false, nullptr, nullptr, false);
    if (!readTree(binary, &root))
        return std::nullopt;
    QString out = plist::defaultHeaders().join(u'\n') + u'\n';
    bool valuesChanged = false;
    if (!root.writeBody(out, 1, valuesChanged))
        return std::nullopt;
    out += QLatin1StringView("</dict>\n</plist>\n");
    return out.toUtf8();
}

std::optional<QByteArray> BinaryPlist::fromXml(const QByteArray &xml)
{
    plistDict root;
    const PlistReader::Document document = PlistReader::readDocument(xml, &root, nullptr);
    if (!document.foundRoot || document.damaged)
        return std::nullopt;
    return writeTree(root, nullptr);
}
