#include "plist_reader.h"

#include "number_format.h"
#include "plist.h"
#include "plist_dict.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct Tag
{
    bool valid = false;
    bool closing = false;
    bool selfClosing = false;
    // Within the text read.
    QStringView name;
};

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool startsAt(const QString &text, qsizetype position, QStringView what)
{
    return QStringView(text).mid(position).startsWith(what);
}

// Moves past the end marker; false at the end of the text.
bool skipPast(const QString &text, qsizetype &position, QStringView end)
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
bool skipDeclaration(const QString &text, qsizetype &position, bool &subset)
{
    subset = false;
    int brackets = 0;
    QChar quote;
    for (qsizetype i = position + 2; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            ++brackets;
            subset = true;
        } else if (c == u']') {
            --brackets;
        } else if (c == u'>' && brackets <= 0) {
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
bool skipMarkup(const QString &text, qsizetype &position, bool &unterminated,
                bool *subset = nullptr)
{
    unterminated = false;
    bool declarationSubset = false;
    if (startsAt(text, position, u"<!--")) {
        unterminated = !skipPast(text, position, u"-->");
        return true;
    }
    if (startsAt(text, position, u"<?")) {
        unterminated = !skipPast(text, position, u"?>");
        return true;
    }
    if (startsAt(text, position, u"<!") && !startsAt(text, position, u"<![CDATA[")) {
        unterminated = !skipDeclaration(text, position, declarationSubset);
        if (subset)
            *subset = declarationSubset;
        return true;
    }
    return false;
}

// Reads the tag that starts with the "<" at position.
Tag readTag(const QString &text, qsizetype &position)
{
    Tag tag;
    qsizetype i = position + 1;
    if (i < text.size() && text.at(i) == u'/') {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < text.size() && !isSpace(text.at(i)) && text.at(i) != u'/' && text.at(i) != u'>')
        ++i;
    tag.name = QStringView(text).mid(nameStart, i - nameStart);
    QChar quote;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'<') {
            break;
        } else if (c == u'>') {
            tag.selfClosing = !tag.closing && i > nameStart && text.at(i - 1) == u'/';
            tag.valid = !tag.name.isEmpty();
            position = i + 1;
            return tag;
        }
    }
    position = i;
    return tag;
}

// XML 1.0's Char production for one UTF-16 unit (surrogates come in pairs from the decoder).
bool isXmlChar(char16_t c)
{
    return c >= 0x20 ? (c != 0xFFFE && c != 0xFFFF) : (c == u'\t' || c == u'\n' || c == u'\r');
}

// Reads element content up to "</name>", decoding references and CDATA and reading line ends as
// XML does (CR LF and a lone CR become LF). False when the content holds another element, a
// character XML cannot carry (raw or as a reference), or the text ends first.
bool readContent(const QString &text, qsizetype &position, QStringView name, QString &out)
{
    out.clear();
    const qsizetype size = text.size();
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    while (position < size) {
        qsizetype run = position;
        while (run < size) {
            const char16_t c = data[run];
            if (c == u'<' || c == u'&' || c == u'\r')
                break;
            if (!isXmlChar(c))
                return false;
            ++run;
        }
        if (run > position) {
            if (out.isEmpty())
                out = QString(reinterpret_cast<const QChar *>(data + position), run - position);
            else
                out += QStringView(data + position, run - position);
            position = run;
            continue;
        }
        const char16_t c = data[position];
        if (c == u'<') {
            if (startsAt(text, position, u"<![CDATA[")) {
                const qsizetype start = position + 9;
                const qsizetype end = text.indexOf(u"]]>", start);
                if (end < 0) {
                    position = size;
                    return false;
                }
                const QStringView section = QStringView(text).mid(start, end - start);
                for (const QChar unit : section) {
                    if (!isXmlChar(unit.unicode()))
                        return false;
                }
                out += section;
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
            // The tree keeps a packed copy, so the room this text grew into is not kept.
            return tag.valid && tag.closing && tag.name == name;
        }
        if (c == u'&') {
            const qsizetype before = out.size();
            if (PlistReader::decodeReference(text, position, out)) {
                for (qsizetype i = before; i < out.size(); ++i) {
                    if (!isXmlChar(out.at(i).unicode()))
                        return false;
                }
                continue;
            }
            out += QChar(c);
            ++position;
            continue;
        }
        // A CR: with a following LF or alone, one line feed.
        out += u'\n';
        if (position + 1 < size && data[position + 1] == u'\n')
            ++position;
        ++position;
    }
    return false;
}

QString withoutWhitespace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isSpace(c))
            out += c;
    }
    return out;
}

} // namespace

bool PlistReader::decodeReference(const QString &text, qsizetype &position, QString &out)
{
    // References are short; looking further would make a text full of bare "&" quadratic.
    const qsizetype limit = std::min(text.size(), position + 13);
    qsizetype semicolon = -1;
    for (qsizetype i = position + 1; i < limit; ++i) {
        if (text.at(i) == u';') {
            semicolon = i;
            break;
        }
    }
    if (semicolon < 0)
        return false;
    const QStringView name = QStringView(text).mid(position + 1, semicolon - position - 1);
    char16_t named = 0;
    if (name == u"amp")
        named = u'&';
    else if (name == u"lt")
        named = u'<';
    else if (name == u"gt")
        named = u'>';
    else if (name == u"quot")
        named = u'"';
    else if (name == u"apos")
        named = u'\'';
    if (named) {
        out += QChar(named);
        position = semicolon + 1;
        return true;
    }
    if (name.size() < 2 || name.at(0) != u'#')
        return false;
    bool ok = false;
    const uint code = (name.at(1) == u'x' || name.at(1) == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                 : name.mid(1).toUInt(&ok, 10);
    // Other codes XML cannot carry are still decoded, so the reader can tell them from text.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    const char32_t character = code;
    out += QString::fromUcs4(&character, 1);
    position = semicolon + 1;
    return true;
}

QString PlistReader::decodeUtf8(const QByteArray &bytes, bool *valid)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (valid)
        *valid = !decoder.hasError();
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

bool PlistReader::readBody(const QString &text, qsizetype &position, plistDict *node)
{
    struct Frame
    {
        // nullptr while a value that came without a key is read and dropped.
        plistDict *node;
        bool array;
        QString key;
        bool hasKey = false;
    };
    std::vector<Frame> stack;
    stack.push_back({node, node->isArray, QString(), false});
    const qsizetype size = text.size();
    QString content;

    while (true) {
        while (position < size && text.at(position) != u'<')
            ++position;
        if (position >= size)
            return false;
        bool unterminated = false;
        if (skipMarkup(text, position, unterminated)) {
            if (unterminated)
                return false;
            continue;
        }
        if (startsAt(text, position, u"<![CDATA[")) {
            if (!skipPast(text, position, u"]]>"))
                return false;
            continue;
        }
        Frame &frame = stack.back();
        plistDict *current = frame.node;
        const Tag tag = readTag(text, position);
        if (!tag.valid)
            return false;

        if (tag.closing) {
            if (tag.name != (frame.array ? u"array" : u"dict"))
                return false;
            stack.pop_back();
            if (stack.empty())
                return true;
            continue;
        }

        if (tag.name == u"key") {
            QString key;
            if (!tag.selfClosing && !readContent(text, position, tag.name, key))
                return false;
            if (!frame.array) {
                frame.key = key;
                frame.hasKey = true;
            }
            continue;
        }

        // The entry this element fills: the next element of an array, the pending key of a
        // dictionary, or nothing when a dictionary value comes without a key (it is read, so
        // that damage inside it is still told, and dropped).
        plistDict *target = current;
        QString key;
        if (frame.array) {
            if (current)
                current->indexOf = current->count();
        } else if (frame.hasKey) {
            key = std::move(frame.key);
            frame.key = QString();
            frame.hasKey = false;
        } else {
            target = nullptr;
        }

        // A key given twice keeps its first place and takes the last value.
        if (tag.name == u"dict" || tag.name == u"array") {
            const bool array = tag.name == u"array";
            plistDict *child = target ? target->loadChild(key, array) : nullptr;
            if (tag.selfClosing)
                continue;
            if (static_cast<int>(stack.size()) >= plistDict::maxDepth)
                return false;
            stack.push_back({child, array, QString(), false});
            continue;
        }

        if (tag.name == u"true" || tag.name == u"false") {
            if (!tag.selfClosing && !readContent(text, position, tag.name, content))
                return false;
            if (target)
                target->loadScalar(key, plistType::BooleanKind,
                                   tag.name == u"true" ? QStringLiteral("true")
                                                       : QStringLiteral("false"));
            continue;
        }

        content = QString();
        if (!tag.selfClosing && !readContent(text, position, tag.name, content))
            return false;
        if (!target)
            continue;
        const std::optional<plistType::Kind> kind = plistType::kindOf(tag.name);
        // A file naming thousands of element types is not read further.
        if (!kind)
            return false;
        // Base64 ignores white space; tools break it over indented lines.
        target->loadScalar(key, *kind,
                           *kind == plistType::DataKind ? withoutWhitespace(content) : content);
    }
}

QString PlistReader::decodeDocument(const QByteArray &bytes, bool *valid)
{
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
        static const QRegularExpression named(
            QStringLiteral(R"(encoding\s*=\s*["']([a-z0-9._-]+)["'])"));
        const QString name = named.match(QString::fromLatin1(declaration)).captured(1);
        if (name == u"iso-8859-1" || name == u"latin1" || name == u"latin-1" || name == u"us-ascii"
            || name == u"ascii")
            encoding = QStringDecoder::Latin1;
    }
    if (!encoding)
        return decodeUtf8(bytes, valid);
    QStringDecoder decoder(*encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (valid)
        *valid = !decoder.hasError();
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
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
    static const QRegularExpression named(QStringLiteral(R"((encoding\s*=\s*)(["'])([^"']*)\2)"));
    QString declaration = prolog.left(end);
    const QRegularExpressionMatch match = named.match(declaration);
    if (!match.hasMatch() || match.captured(3).compare(u"utf-8", Qt::CaseInsensitive) == 0)
        return prolog;
    declaration.replace(match.capturedStart(3), match.capturedLength(3), QStringLiteral("UTF-8"));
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
    const QString text = decodeDocument(bytes, &valid);
    document.damaged = !valid;

    qsizetype position = 0;
    qsizetype rootStart = -1;
    // Whether a document type declaration has an internal subset, which is not written back;
    // where each declaration begins and ends.
    bool internalSubset = false;
    std::vector<std::pair<qsizetype, qsizetype>> doctypes;
    bool misplacedDoctype = false;
    Tag rootTag;
    while (position < text.size()) {
        if (isSpace(text.at(position))) {
            ++position;
            continue;
        }
        if (text.at(position) != u'<')
            break;
        bool unterminated = false;
        bool subset = false;
        const qsizetype markupStart = position;
        if (skipMarkup(text, position, unterminated, &subset)) {
            if (unterminated)
                break;
            if (startsAt(text, markupStart, u"<!DOCTYPE")) {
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
        if (tag.name == u"plist" && !tag.selfClosing && !document.plistElement) {
            document.plistElement = true;
            continue;
        }
        if (tag.name == u"dict") {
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
        prolog = text.left(rootStart);
    } else {
        qsizetype kept = 0;
        for (const auto &[start, end] : doctypes) {
            prolog += QStringView(text).mid(kept, start - kept);
            if (kept == 0)
                prolog += plist::defaultHeaders().at(1);
            kept = end;
        }
        prolog += QStringView(text).mid(kept, rootStart - kept);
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
