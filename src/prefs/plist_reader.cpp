#include "plist_reader.h"

#include "number_format.h"
#include "plist.h"
#include "plist_dict.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The reader works on the file's UTF-8 bytes as they are: every character that matters to the
// markup is ASCII, and a text's other bytes are copied whole, so no UTF-16 copy of the file is
// made.
using Text = QByteArrayView;

struct Tag
{
    bool valid = false;
    bool closing = false;
    bool selfClosing = false;
    // Within the text read.
    QByteArrayView name;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsAt(Text text, qsizetype position, QByteArrayView what)
{
    return position <= text.size() && text.sliced(position).startsWith(what);
}

// Moves past the end marker; false at the end of the text.
bool skipPast(Text text, qsizetype &position, QByteArrayView end)
{
    const qsizetype found = text.indexOf(end, position);
    if (found < 0) {
        position = text.size();
        return false;
    }
    position = found + end.size();
    return true;
}

// A document type declaration may carry an internal subset in brackets and quoted identifiers;
// `subset` tells whether one was there.
bool skipDeclaration(Text text, qsizetype &position, bool &subset)
{
    subset = false;
    int brackets = 0;
    char quote = 0;
    for (qsizetype i = position + 2; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
            subset = true;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            position = i + 1;
            return true;
        }
    }
    position = text.size();
    return false;
}

// Skips comments, processing instructions and declarations at position; false when none is there
// or one is not closed (then position is at the end). `subset`, where given, tells whether a
// declaration held an internal subset.
bool skipMarkup(Text text, qsizetype &position, bool &unterminated, bool *subset = nullptr)
{
    unterminated = false;
    bool declarationSubset = false;
    if (startsAt(text, position, "<!--")) {
        unterminated = !skipPast(text, position, "-->");
        return true;
    }
    if (startsAt(text, position, "<?")) {
        unterminated = !skipPast(text, position, "?>");
        return true;
    }
    if (startsAt(text, position, "<!") && !startsAt(text, position, "<![CDATA[")) {
        unterminated = !skipDeclaration(text, position, declarationSubset);
        if (subset)
            *subset = declarationSubset;
        return true;
    }
    return false;
}

// Reads the tag that starts with the "<" at position.
Tag readTag(Text text, qsizetype &position)
{
    Tag tag;
    qsizetype i = position + 1;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < text.size() && !isSpace(text[i]) && text[i] != '/' && text[i] != '>')
        ++i;
    tag.name = text.sliced(nameStart, i - nameStart);
    char quote = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<') {
            break;
        } else if (c == '>') {
            tag.selfClosing = !tag.closing && i > nameStart && text[i - 1] == '/';
            tag.valid = !tag.name.isEmpty();
            position = i + 1;
            return tag;
        }
    }
    position = i;
    return tag;
}

// XML 1.0's Char production.
bool isXmlChar(char32_t c)
{
    return c >= 0x20 ? (c != 0xFFFE && c != 0xFFFF) : (c == u'\t' || c == u'\n' || c == u'\r');
}

// Where the run of plain characters from position ends (at "<", "&", a CR or the end), or -1
// when it holds a character XML cannot carry: a control, or U+FFFE or U+FFFF (EF BF BE, EF BF BF).
qsizetype plainRunEnd(Text text, qsizetype position, bool stopAtMarkup = true)
{
    const auto *data = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype size = text.size();
    for (qsizetype run = position; run < size; ++run) {
        const unsigned char c = data[run];
        if (stopAtMarkup && (c == '<' || c == '&' || c == '\r'))
            return run;
        if (c < 0x20
                ? (c != '\t' && c != '\n' && c != '\r')
                : c == 0xEF && run + 2 < size && data[run + 1] == 0xBF && data[run + 2] >= 0xBE)
            return -1;
    }
    return size;
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char16_t unitOf(QChar c)
{
    return c.unicode();
}

char16_t unitOf(char c)
{
    return static_cast<unsigned char>(c);
}

// The character of the reference whose name (between "&" and ";") is given; 0 when it names
// none. Other codes XML cannot carry are still decoded, so the reader can tell them from text.
template<typename Name>
char32_t referenceCode(Name name)
{
    auto is = [&name](const char *word) {
        const qsizetype size = static_cast<qsizetype>(std::strlen(word));
        if (name.size() != size)
            return false;
        for (qsizetype i = 0; i < size; ++i) {
            if (unitOf(name[i]) != static_cast<unsigned char>(word[i]))
                return false;
        }
        return true;
    };
    if (is("amp"))
        return u'&';
    if (is("lt"))
        return u'<';
    if (is("gt"))
        return u'>';
    if (is("quot"))
        return u'"';
    if (is("apos"))
        return u'\'';
    if (name.size() < 2 || unitOf(name[0]) != u'#')
        return 0;
    QString number;
    for (qsizetype i = 1; i < name.size(); ++i)
        number += QChar(unitOf(name[i]));
    bool ok = false;
    const uint code = (number.at(0) == u'x' || number.at(0) == u'X')
        ? QStringView(number).mid(1).toUInt(&ok, 16)
        : number.toUInt(&ok, 10);
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return code;
}

// Where the reference that starts with the "&" at position ends (its ";"); -1 when there is none.
template<typename View>
qsizetype referenceEnd(View text, qsizetype position)
{
    // References are short; looking further would make a text full of bare "&" quadratic.
    const qsizetype limit = std::min(text.size(), position + 13);
    for (qsizetype i = position + 1; i < limit; ++i) {
        if (unitOf(text[i]) == u';')
            return i;
    }
    return -1;
}

// Reads element content up to "</name>" as UTF-8, decoding references and CDATA and reading
// line ends as XML does (CR LF and a lone CR become LF). False when the content holds another
// element, a character XML cannot carry (raw or as a reference), or the text ends first.
bool readContent(Text text, qsizetype &position, QByteArrayView name, QByteArray &out)
{
    out.clear();
    const qsizetype size = text.size();
    const char *data = text.data();
    while (position < size) {
        const qsizetype run = plainRunEnd(text, position);
        if (run < 0)
            return false;
        if (run > position) {
            out.append(data + position, run - position);
            position = run;
            continue;
        }
        const char c = data[position];
        if (c == '<') {
            if (startsAt(text, position, "<![CDATA[")) {
                const qsizetype start = position + 9;
                const qsizetype end = text.indexOf("]]>", start);
                if (end < 0) {
                    position = size;
                    return false;
                }
                const Text section = text.sliced(start, end - start);
                if (plainRunEnd(section, 0, false) < 0)
                    return false;
                out.append(section.data(), section.size());
                position = end + 3;
                continue;
            }
            bool unterminated = false;
            if (skipMarkup(text, position, unterminated)) {
                if (unterminated)
                    return false;
                continue;
            }
            Tag tag = readTag(text, position);
            return tag.valid && tag.closing && tag.name == name;
        }
        if (c == '&') {
            const qsizetype end = referenceEnd(text, position);
            const char32_t code
                = end < 0 ? 0 : referenceCode(text.sliced(position + 1, end - position - 1));
            if (code) {
                if (!isXmlChar(code))
                    return false;
                appendUtf8(out, code);
                position = end + 1;
                continue;
            }
            // A bare "&" stays, with the plain text after it.
            const qsizetype next = plainRunEnd(text, position + 1);
            if (next < 0)
                return false;
            out.append(data + position, next - position);
            position = next;
            continue;
        }
        // A CR: with a following LF or alone, one line feed.
        out += '\n';
        if (position + 1 < size && data[position + 1] == '\n')
            ++position;
        ++position;
    }
    return false;
}

QByteArray withoutWhitespace(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        if (!isSpace(c))
            out += c;
    }
    return out;
}

// The kind an element name gives; nullopt when the table of other words is full.
std::optional<plistType::Kind> kindOfName(QByteArrayView name)
{
    for (plistType::Kind kind = 0; kind < plistType::FirstOtherKind; ++kind) {
        if (QLatin1StringView(name.data(), name.size()) == plistType::wordOf(kind))
            return kind;
    }
    return plistType::kindOf(PlistReader::utf8Text(name));
}

// Whether the bytes are UTF-8 by the standard's rules (no overlong forms, no surrogates, nothing
// past U+10FFFF).
bool validUtf8(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        // ASCII eight bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + i, sizeof word);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char c = data[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (more > size - 1 - i)
            return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned char next = data[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += 1 + more;
    }
    return true;
}

} // namespace

QString PlistReader::utf8Text(QByteArrayView bytes)
{
    // QString::fromUtf8 is the faster, and it drops nothing but a mark at the very start.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless
                               | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool PlistReader::decodeReference(const QString &text, qsizetype &position, QString &out)
{
    const qsizetype end = referenceEnd(QStringView(text), position);
    if (end < 0)
        return false;
    const char32_t code = referenceCode(QStringView(text).mid(position + 1, end - position - 1));
    if (!code)
        return false;
    out += QString::fromUcs4(&code, 1);
    position = end + 1;
    return true;
}

bool PlistReader::readBody(const QString &text, qsizetype &position, plistDict *node)
{
    const QByteArray utf8 = text.toUtf8();
    qsizetype at = QStringView(text).left(position).toUtf8().size();
    const bool read = readBody(QByteArrayView(utf8), at, node);
    position = utf8Text(QByteArrayView(utf8).first(at)).size();
    return read;
}

bool PlistReader::readBody(QByteArrayView text, qsizetype &position, plistDict *node)
{
    struct Frame
    {
        // nullptr while a value that came without a key is read and dropped.
        plistDict *node;
        bool array;
        plistPackedText key;
        bool hasKey = false;
        // Where its body starts.
        qsizetype start = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({node, node->isArray, plistPackedText(), false, position});
    const qsizetype size = text.size();
    // A node of many entries that is full takes room for as many more as the rest of the file
    // would hold at the length its entries had so far, in one step, rather than doubling again
    // and again: each doubling holds the old entries and their copy at once, and an estimate
    // beyond what comes is room never written, which takes no memory.
    auto makeRoom = [size](const Frame &frame, qsizetype at) {
        std::vector<plistDict::Entry> &entries = frame.node->m_entries;
        const qsizetype count = static_cast<qsizetype>(entries.size());
        if (count < 4096 || entries.size() != entries.capacity() || at <= frame.start)
            return;
        const qsizetype perEntry = std::max<qsizetype>(1, (at - frame.start) / count);
        const qsizetype more = (size - at) / perEntry;
        const qsizetype wanted = count + more + more / 8;
        if (wanted > 2 * count)
            frame.node->reserveEntries(wanted);
    };
    QByteArray content;

    while (true) {
        const qsizetype open = text.indexOf('<', position);
        if (open < 0) {
            position = size;
            return false;
        }
        position = open;
        bool unterminated = false;
        if (skipMarkup(text, position, unterminated)) {
            if (unterminated)
                return false;
            continue;
        }
        if (startsAt(text, position, "<![CDATA[")) {
            if (!skipPast(text, position, "]]>"))
                return false;
            continue;
        }
        Frame &frame = stack.back();
        plistDict *current = frame.node;
        const Tag tag = readTag(text, position);
        if (!tag.valid)
            return false;

        if (tag.closing) {
            if (tag.name != QByteArrayView(frame.array ? "array" : "dict"))
                return false;
            stack.pop_back();
            if (stack.empty())
                return true;
            continue;
        }

        if (tag.name == QByteArrayView("key")) {
            content.clear();
            if (!tag.selfClosing && !readContent(text, position, tag.name, content))
                return false;
            if (!frame.array) {
                frame.key = plistPackedText::fromUtf8(content.constData(), content.size());
                frame.hasKey = true;
            }
            continue;
        }

        // The entry this element fills: the next element of an array, the pending key of a
        // dictionary, or nothing when a dictionary value comes without a key (it is read, so
        // that damage inside it is still told, and dropped).
        plistDict *target = current;
        plistPackedText key;
        if (frame.array) {
            if (current)
                current->indexOf = current->count();
        } else if (frame.hasKey) {
            key = std::move(frame.key);
            frame.hasKey = false;
        } else {
            target = nullptr;
        }
        if (target)
            makeRoom(frame, position);

        // A key given twice keeps its first place and takes the last value.
        if (tag.name == QByteArrayView("dict") || tag.name == QByteArrayView("array")) {
            const bool array = tag.name == QByteArrayView("array");
            plistDict *child = target ? target->loadChild(std::move(key), array) : nullptr;
            if (tag.selfClosing)
                continue;
            if (static_cast<int>(stack.size()) >= plistDict::maxDepth)
                return false;
            stack.push_back({child, array, plistPackedText(), false, position});
            continue;
        }

        if (tag.name == QByteArrayView("true") || tag.name == QByteArrayView("false")) {
            if (!tag.selfClosing && !readContent(text, position, tag.name, content))
                return false;
            if (target) {
                const bool yes = tag.name == QByteArrayView("true");
                target->loadScalar(std::move(key), plistType::BooleanKind,
                                   yes ? plistPackedText::fromLatin1("true", 4)
                                       : plistPackedText::fromLatin1("false", 5));
            }
            continue;
        }

        content.clear();
        if (!tag.selfClosing && !readContent(text, position, tag.name, content))
            return false;
        if (!target)
            continue;
        const std::optional<plistType::Kind> kind = kindOfName(tag.name);
        // A file naming thousands of element types is not read further.
        if (!kind)
            return false;
        // Base64 ignores white space; tools break it over indented lines.
        if (*kind == plistType::DataKind)
            content = withoutWhitespace(content);
        plistPackedText value = plistPackedText::fromUtf8(content.constData(), content.size());
        // A large text's room is not kept for the next one.
        if (content.capacity() > 4096)
            content = QByteArray();
        target->loadScalar(std::move(key), *kind, std::move(value));
    }
}

namespace {

// An `encoding` attribute of an XML declaration: `encoding`, white space, `=`, white space and a
// quoted value. The value's place and both quotes are given, so that each caller can ask of them
// what it needs. Read by hand: a regular expression here would load and compile the whole regular
// expression engine at every start, for two small patterns.
struct EncodingAttribute
{
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
    char16_t open = 0;
    char16_t close = 0;
};

bool isDeclarationSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isQuote(char16_t c)
{
    return c == '"' || c == '\'';
}

// The first attribute, in the order they start, that `accept` takes. Text is a QStringView or a
// QLatin1StringView; the name is matched as written.
template<typename View, typename Accept>
std::optional<EncodingAttribute> findEncodingAttribute(View text, Accept accept)
{
    const auto at = [&](qsizetype i) { return char16_t(text[i].unicode()); };
    const QLatin1StringView name("encoding");
    for (qsizetype from = text.indexOf(name); from >= 0; from = text.indexOf(name, from + 1)) {
        qsizetype i = from + name.size();
        while (i < text.size() && isDeclarationSpace(at(i)))
            ++i;
        if (i == text.size() || at(i) != '=')
            continue;
        ++i;
        while (i < text.size() && isDeclarationSpace(at(i)))
            ++i;
        if (i == text.size() || !isQuote(at(i)))
            continue;
        EncodingAttribute attribute;
        attribute.open = at(i);
        attribute.valueStart = ++i;
        while (i < text.size() && !isQuote(at(i)))
            ++i;
        if (i == text.size())
            continue;
        attribute.valueEnd = i;
        attribute.close = at(i);
        if (accept(attribute))
            return attribute;
    }
    return std::nullopt;
}

// The characters that Windows code page 1252 gives the bytes 0x80 to 0x9F, as Python's cp1252
// codec has them (plistlib reads such a file through it); 0 for the five it leaves undefined,
// which make that reader refuse the file wherever they stand. Every other byte is the Latin-1
// character of its value.
constexpr char16_t kWindows1252High[32]
    = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A windows-1252 text as UTF-8; an undefined byte becomes U+FFFD and clears valid.
QByteArray windows1252ToUtf8(QByteArrayView bytes, bool *valid)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 2);
    *valid = true;
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        if (c < 0x80) {
            out += b;
            continue;
        }
        char32_t code = c;
        if (c < 0xA0) {
            code = kWindows1252High[c - 0x80];
            if (code == 0) {
                *valid = false;
                code = 0xFFFD;
            }
        }
        appendUtf8(out, code);
    }
    return out;
}

} // namespace

QByteArray PlistReader::utf8Document(const QByteArray &bytes, bool *valid, qsizetype *start)
{
    *start = 0;
    // UTF-16 shows in its first two bytes (a byte-order mark, or "<" beside a zero byte); another
    // encoding is named in the declaration, which is ASCII in every encoding XML readers take.
    std::optional<QStringDecoder::Encoding> encoding;
    const bool utf16Le = bytes.startsWith("\xFF\xFE") || bytes.startsWith(QByteArray("<\0", 2));
    const bool utf16Be = bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArray("\0<", 2));
    if (utf16Le || utf16Be) {
        encoding = utf16Le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
    } else if (bytes.startsWith("<?xml")) {
        const qsizetype end = bytes.indexOf("?>");
        const QByteArray declaration = bytes.left(end < 0 ? 0 : end).toLower();
        const QLatin1StringView text(declaration);
        // A name of letters, digits and ".", "_", "-" between quotes of either kind.
        const auto nameOnly = [&](const EncodingAttribute &attribute) {
            if (attribute.valueEnd == attribute.valueStart)
                return false;
            for (qsizetype i = attribute.valueStart; i < attribute.valueEnd; ++i) {
                const char c = text[i].toLatin1();
                if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
                      || c == '-'))
                    return false;
            }
            return true;
        };
        QLatin1StringView name;
        if (const auto attribute = findEncodingAttribute(text, nameOnly))
            name = text.sliced(attribute->valueStart, attribute->valueEnd - attribute->valueStart);
        const auto namedOneOf = [&](std::initializer_list<QLatin1StringView> names) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        if (namedOneOf({QLatin1StringView("iso-8859-1"), QLatin1StringView("latin1"),
                        QLatin1StringView("latin-1"), QLatin1StringView("us-ascii"),
                        QLatin1StringView("ascii")}))
            encoding = QStringDecoder::Latin1;
        // The names Python's codecs take for it (the declaration is lower case by now).
        if (namedOneOf({QLatin1StringView("windows-1252"), QLatin1StringView("windows_1252"),
                        QLatin1StringView("cp1252")}))
            return windows1252ToUtf8(bytes, valid);
    }
    if (!encoding && validUtf8(bytes)) {
        // Read in place: no copy of the file is made.
        *valid = true;
        if (bytes.startsWith("\xEF\xBB\xBF"))
            *start = 3;
        return bytes;
    }
    // Another encoding, or UTF-8 with bytes that are not (those become U+FFFD): converted to
    // UTF-8 once.
    QStringDecoder decoder(encoding.value_or(QStringDecoder::Utf8),
                           QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    *valid = !decoder.hasError();
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.toUtf8();
}

namespace {

// The declaration as the saved file needs it: every save writes UTF-8, so another encoding it
// names would make readers take the bytes for something else.
QString declaredUtf8(const QString &prolog)
{
    if (!prolog.startsWith(QLatin1StringView("<?xml")))
        return prolog;
    const qsizetype end = prolog.indexOf(QLatin1StringView("?>"));
    if (end < 0)
        return prolog;
    QString declaration = prolog.left(end);
    const auto attribute = findEncodingAttribute(
        QStringView(declaration), [](const EncodingAttribute &a) { return a.open == a.close; });
    if (!attribute)
        return prolog;
    const qsizetype length = attribute->valueEnd - attribute->valueStart;
    if (QStringView(declaration)
            .sliced(attribute->valueStart, length)
            .compare(u"utf-8", Qt::CaseInsensitive)
        == 0)
        return prolog;
    declaration.replace(attribute->valueStart, length, QStringLiteral("UTF-8"));
    return declaration + prolog.mid(end);
}

// Whether XML readers take the prolog followed by the root: the saved file repeats it, and a
// prolog they refuse (a declaration out of place, a malformed tag) would make the file unreadable
// to every other tool.
bool wellFormedProlog(const QString &prolog, bool plistElement)
{
    QXmlStreamReader reader(prolog + QStringLiteral("<dict/>")
                            + (plistElement ? QStringLiteral("</plist>") : QString()));
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

} // namespace

PlistReader::Document PlistReader::readDocument(const QByteArray &bytes, plistDict *root,
                                                plist *owner)
{
    Document document;
    root->Load(nullptr, QStringLiteral("root"), false, nullptr, owner, false);
    bool valid = true;
    qsizetype position = 0;
    const QByteArray utf8 = utf8Document(bytes, &valid, &position);
    const Text text(utf8);
    document.damaged = !valid;
    const qsizetype textStart = position;

    qsizetype rootStart = -1;
    // Whether a document type declaration has an internal subset, which is not written back;
    // where each declaration begins and ends.
    bool internalSubset = false;
    std::vector<std::pair<qsizetype, qsizetype>> doctypes;
    bool misplacedDoctype = false;
    Tag rootTag;
    while (position < text.size()) {
        if (isSpace(text[position])) {
            ++position;
            continue;
        }
        if (text[position] != '<')
            break;
        bool unterminated = false;
        bool subset = false;
        const qsizetype markupStart = position;
        if (skipMarkup(text, position, unterminated, &subset)) {
            if (unterminated)
                break;
            if (startsAt(text, markupStart, "<!DOCTYPE")) {
                // A declaration belongs before the first element.
                misplacedDoctype = misplacedDoctype || document.plistElement;
                doctypes.emplace_back(markupStart, position);
                if (subset)
                    internalSubset = true;
            }
            continue;
        }
        const qsizetype tagStart = position;
        const Tag tag = readTag(text, position);
        if (!tag.valid || tag.closing)
            break;
        if (tag.name == QByteArrayView("plist") && !tag.selfClosing && !document.plistElement) {
            document.plistElement = true;
            continue;
        }
        if (tag.name == QByteArrayView("dict")) {
            rootStart = tagStart;
            rootTag = tag;
        }
        break;
    }
    if (rootStart < 0)
        return document;

    document.foundRoot = true;
    // Declarations in an internal subset make other readers refuse the file (entities there
    // could expand without bound); the saved file names the standard document type instead, in
    // place of the first declaration. Every declaration goes, and the rest of the prolog stays as
    // it was, so that the saved prolog reads back as it was written and a second save gives the
    // same bytes.
    QString prolog;
    if (!internalSubset) {
        prolog = utf8Text(text.sliced(textStart, rootStart - textStart));
    } else {
        qsizetype kept = textStart;
        for (const auto &[start, end] : doctypes) {
            prolog += utf8Text(text.sliced(kept, start - kept));
            if (kept == textStart)
                prolog += plist::defaultHeaders().at(1);
            kept = end;
        }
        prolog += utf8Text(text.sliced(kept, rootStart - kept));
    }
    prolog.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    prolog.replace(u'\r', u'\n');
    prolog = declaredUtf8(prolog);
    // Readers tell the XML form by its first element or declaration.
    if (!prolog.startsWith(QLatin1StringView("<?xml"))
        && !prolog.startsWith(QLatin1StringView("<plist")))
        prolog.prepend(plist::defaultHeaders().at(0) + u'\n');
    // A prolog other readers refuse is replaced by the standard one.
    const bool oneDoctype = internalSubset || doctypes.size() < 2;
    if (!misplacedDoctype && oneDoctype && wellFormedProlog(prolog, document.plistElement)) {
        document.headers = prolog.split(u'\n');
        if (document.headers.last().trimmed().isEmpty())
            document.headers.removeLast();
        document.headers.append(QStringLiteral("<dict>"));
    } else {
        document.headers = plist::defaultHeaders();
        document.plistElement = true;
    }

    if (!rootTag.selfClosing && !readBody(text, position, root))
        document.damaged = true;
    return document;
}
