#include "plist_dict.h"

#include "number_format.h"
#include "plist.h"
#include "plist_reader.h"

#include <QTextStream>

#include <cmath>
#include <limits>

namespace {

using namespace plistType;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool isDecimalIndex(const QString &text)
{
    if (text.isEmpty() || text.size() > 10 || (text.size() > 1 && text.at(0) == u'0'))
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return text.toLongLong() <= std::numeric_limits<int>::max();
}

} // namespace

namespace plistText {

QString integerText(double value)
{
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
    auto two = [](int n) { return n > 9 ? Str(n) : QStringLiteral("0") + Str(n); };
    // Readers expect four digits of year.
    const QString year = Str(value.Year());
    return QString(std::max<qsizetype>(0, 4 - year.size()), u'0') + year + u'-' + two(value.Month())
        + u'-' + two(value.Day()) + u'T' + two(value.Hour()) + u':' + two(value.Minute()) + u':'
        + two(value.Second()) + u'Z';
}

std::optional<Date> parseDate(const QString &text)
{
    const qsizetype t = text.indexOf(u'T');
    const QString datePart = t < 0 ? text : text.left(t);
    QString timePart = t < 0 ? QString() : text.mid(t + 1);
    if (timePart.endsWith(u'Z'))
        timePart.chop(1);

    const QStringList fields = datePart.split(u'-');
    if (fields.size() != 3)
        return std::nullopt;
    bool okYear = false, okMonth = false, okDay = false;
    const int year = fields[0].trimmed().toInt(&okYear);
    const int month = fields[1].trimmed().toInt(&okMonth);
    const int day = fields[2].trimmed().toInt(&okDay);
    const QDate date(year, month, day);
    if (!okYear || !okMonth || !okDay || year < 1 || !date.isValid())
        return std::nullopt;

    QTime time(0, 0, 0);
    if (!timePart.isEmpty()) {
        const QStringList parts = timePart.split(u':');
        auto field = [&parts](int i) {
            return i < parts.size() ? plistText::saturatedInteger(Val(parts[i])) : 0;
        };
        time = QTime(field(0), field(1), field(2));
        if (!time.isValid())
            return std::nullopt;
    }
    // Wall-clock fields that fall in a daylight-saving gap name no instant.
    const QDateTime when(date, time, Qt::LocalTime);
    if (!when.isValid() || when.time() != time || when.date() != date)
        return std::nullopt;
    return Date::fromQDateTime(when);
}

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

plistDict::plistDict() = default;

plistDict::~plistDict() = default;

void plistDict::Load(QTextStream *stream, const QString &nodeName, bool nodeIsArray,
                     plistDict *nodeParent, plist *owner, bool read)
{
    values.clear();
    types.clear();
    children.clear();
    childrenNames.clear();
    name = nodeName;
    isArray = nodeIsArray;
    parent = nodeParent;
    rootClass = owner;
    indexOf = -1;
    if (!read || !stream)
        return;
    const QString text = stream->readAll();
    qsizetype position = 0;
    PlistReader::readBody(text, position, this);
}

plistDict *plistDict::keyedStandIn(const QString &key)
{
    if (!isArray || isDecimalIndex(key))
        return nullptr;
    // A dictionary was expected where the file holds an array: keyed reads and writes go to a
    // node that belongs to no tree, so the array is neither changed nor grown.
    if (!m_keyedStandIn) {
        m_keyedStandIn = std::make_unique<plistDict>();
        m_keyedStandIn->name = name;
        m_keyedStandIn->rootClass = rootClass;
    }
    return m_keyedStandIn.get();
}

plistDict *plistDict::childAt(const QString &key, int hint) const
{
    if (hint >= 0 && hint < childrenNames.size() && childrenNames.at(hint) == key)
        return children[hint].get();
    const qsizetype position = childrenNames.indexOf(key);
    return position < 0 ? nullptr : children[position].get();
}

plistDict *plistDict::child(const QString &key)
{
    if (plistDict *found = childAt(key, -1))
        return found;
    if (plistDict *standIn = keyedStandIn(key))
        return standIn->child(key);
    if (!types.HasKey(key)) {
        AddChild(key);
        return childAt(key, childrenNames.size() - 1);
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
    if (!Exists(key))
        SetString(key, defaultValue);
    SetError(false, QString());
    const auto it = values.constFind(key);
    if (it == values.cend()) {
        SetError(true, QStringLiteral("Key ") + key + QStringLiteral(" does not exist"));
        return QString();
    }
    return TypeOK(key) ? *it : QString();
}

QString plistDict::GetType(const QString &key) const
{
    return types.Value(key);
}

plistDict *plistDict::index(int i)
{
    return childAt(Str(i), -1);
}

void plistDict::Write(QTextStream &stream, int depth) const
{
    QString out;
    bool valuesChanged = false;
    writeBody(out, depth, valuesChanged);
    stream << out;
}

namespace {

// XML 1.0's Char production, for one UTF-16 unit; surrogates are checked in pairs by the caller.
bool isXmlChar(char16_t c)
{
    return c >= 0x20 ? (c != 0xFFFE && c != 0xFFFF) : (c == u'\t' || c == u'\n' || c == u'\r');
}

// Appends the text as element content; false when a character XML cannot carry was left out.
bool appendEscaped(QString &out, QStringView text)
{
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    bool whole = true;
    qsizetype run = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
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
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
                ++i;
                continue;
            }
            keep = isXmlChar(c) && !QChar::isSurrogate(c);
        }
        if (keep && !reference)
            continue;
        out += text.mid(run, i - run);
        run = i + 1;
        if (reference)
            out += QLatin1StringView(reference);
        else
            whole = false;
    }
    out += text.mid(run);
    return whole;
}

} // namespace

bool plistDict::writeBody(QString &out, int depth, bool &valuesChanged) const
{
    struct Frame
    {
        const plistDict *node;
        int entry;
        int childHint;
        int depth;
    };
    auto indent = [&out](int level) {
        for (int i = 0; i < level; ++i)
            out += u'\t';
    };
    std::vector<Frame> stack;
    stack.push_back({this, 0, 0, std::max(depth, 0)});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        const plistDict *node = frame.node;
        if (frame.entry >= node->types.Count()) {
            stack.pop_back();
            if (!stack.empty()) {
                const Frame &outer = stack.back();
                const bool array = outer.node->types.valueAt(outer.entry - 1) == kArray;
                indent(outer.depth);
                out += array ? QLatin1StringView("</array>\n") : QLatin1StringView("</dict>\n");
            }
            continue;
        }
        const QString key = node->types.Key(frame.entry);
        const QString typeWord = node->types.valueAt(frame.entry);
        ++frame.entry;
        const int level = frame.depth;
        const bool nodeEntry = isNode(typeWord);
        const plistDict *childNode = nullptr;
        if (nodeEntry) {
            childNode = node->childAt(key, frame.childHint);
            ++frame.childHint;
            // An entry that lost its node is left out rather than written as a key without value.
            if (!childNode)
                continue;
        }
        if (!node->isArray) {
            indent(level);
            out += QLatin1StringView("<key>");
            // A key cannot lose characters: it would be written as another key, or as one that
            // is already there.
            if (!appendEscaped(out, key))
                return false;
            out += QLatin1StringView("</key>\n");
        }
        indent(level);
        if (nodeEntry) {
            out += u'<';
            out += typeWord;
            if (childNode->count() < 1) {
                out += QLatin1StringView("/>\n");
                continue;
            }
            out += QLatin1StringView(">\n");
            stack.push_back({childNode, 0, 0, level + 1});
            continue;
        }
        const QString value = node->values.value(key);
        if (typeWord == kBoolean) {
            out += value == u"true" ? QLatin1StringView("<true/>\n")
                                    : QLatin1StringView("<false/>\n");
        } else if (typeWord == kData) {
            out += QLatin1StringView("<data>\n");
            indent(level);
            valuesChanged |= !appendEscaped(out, value);
            out += u'\n';
            indent(level);
            out += QLatin1StringView("</data>\n");
        } else {
            out += u'<';
            out += typeWord;
            out += u'>';
            valuesChanged |= !appendEscaped(out, value);
            out += QLatin1StringView("</");
            out += typeWord;
            out += QLatin1StringView(">\n");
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
    if (!isNode(typeWord))
        return true;
    SetError(true, QStringLiteral("Illegal Type: ") + key + QStringLiteral(" is a ") + typeWord);
    return false;
}

int plistDict::GetInteger(const QString &key, int defaultValue)
{
    if (plistDict *standIn = keyedStandIn(key))
        return standIn->GetInteger(key, defaultValue);
    if (!Exists(key))
        SetInteger(key, defaultValue);
    if (!TypeOK(key))
        return 0;
    if (types.Value(key) == kDate) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1;
    }
    return plistText::saturatedInteger(Val(GetValue(key)));
}

bool plistDict::GetBoolean(const QString &key, bool defaultValue)
{
    if (plistDict *standIn = keyedStandIn(key))
        return standIn->GetBoolean(key, defaultValue);
    if (!Exists(key))
        SetBoolean(key, defaultValue);
    const QString typeWord = types.Value(key);
    if (typeWord == kBoolean)
        return values.value(key) == u"true";
    SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + typeWord);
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
    if (isNode(types.Value(key)))
        clearEntry(key);
    values.insert(key, text);
    types.setValue(key, typeWord);
    if (markUnsearched)
        searched.insert(key, false);
}

void plistDict::clearEntry(const QString &key)
{
    values.remove(key);
    const qsizetype position = childrenNames.lastIndexOf(key);
    if (position >= 0) {
        childrenNames.removeAt(position);
        children.erase(children.begin() + position);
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

int plistDict::CheckType(const QString &key, const QString &typeWord)
{
    SetError(false, QString());
    if (!types.HasKey(key))
        return 2;
    const QString present = types.Value(key);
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

plistDict *plistDict::newChild(const QString &key, const QString &typeWord)
{
    types.setValue(key, typeWord);
    return attachChild(key, typeWord);
}

void plistDict::reserveEntries(qsizetype count)
{
    types.reserve(count);
    values.reserve(count);
}

void plistDict::dropForReload(const QString &key, const QString &typeWord, plistDict **replaced)
{
    const qsizetype position = childrenNames.lastIndexOf(key);
    if (replaced)
        *replaced = position >= 0 ? children[position].get() : nullptr;
    clearEntry(key);
    types.setValue(key, typeWord);
}

void plistDict::loadScalar(const QString &key, const QString &typeWord, const QString &text,
                           plistDict **replaced)
{
    if (replaced)
        *replaced = nullptr;
    if (!types.tryAppend(key, typeWord))
        dropForReload(key, typeWord, replaced);
    values.insert(key, text);
}

plistDict *plistDict::loadChild(const QString &key, const QString &typeWord, plistDict **replaced)
{
    if (replaced)
        *replaced = nullptr;
    if (!types.tryAppend(key, typeWord))
        dropForReload(key, typeWord, replaced);
    return attachChild(key, typeWord);
}

plistDict *plistDict::attachChild(const QString &key, const QString &typeWord)
{
    childrenNames.append(key);
    children.push_back(std::make_unique<plistDict>());
    plistDict *node = children.back().get();
    node->Constructor();
    node->name = key;
    node->isArray = typeWord == kArray;
    node->parent = this;
    node->rootClass = rootClass;
    return node;
}

void plistDict::AddChild(const QString &key)
{
    SetError(false, QString());
    if (types.HasKey(key)) {
        SetError(true, QStringLiteral("Child exists: ") + key + QStringLiteral(" already exists"));
        return;
    }
    newChild(key, kDict);
    searched.insert(key, false);
}

void plistDict::Constructor()
{
    values.clear();
    types.clear();
    searched.clear();
    indexOf = -1;
}

bool plistDict::AddArray(const QString &key)
{
    SetError(false, QString());
    if (types.HasKey(key)) {
        SetError(true, QStringLiteral("Array exists: ") + key + QStringLiteral(" already exists"));
        return false;
    }
    newChild(key, kArray);
    searched.insert(key, false);
    return true;
}

void plistDict::appendScalar(const QString &typeWord, const QString &text)
{
    if (!CheckArray())
        return;
    indexOf = count();
    const QString key = Str(indexOf);
    types.setValue(key, typeWord);
    values.insert(key, text);
}

void plistDict::appendNode(const QString &typeWord)
{
    if (!CheckArray())
        return;
    indexOf = count();
    newChild(Str(indexOf), typeWord);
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
    clearEntry(key);
    types.Remove(key);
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
    const QString removed = Str(i);
    clearEntry(removed);
    types.Remove(removed);
    for (int j = i + 1; j < n; ++j) {
        const QString from = Str(j);
        const QString to = Str(j - 1);
        types.renameKey(from, to);
        if (values.contains(from))
            values.insert(to, values.take(from));
        const qsizetype position = childrenNames.indexOf(from);
        if (position >= 0) {
            childrenNames[position] = to;
            children[position]->name = to;
        }
    }
}

int plistDict::count() const
{
    return types.Count();
}

void plistDict::MoveNext()
{
    ++currentIndex;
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
    currentIndex = count() - 1;
}

QString plistDict::CurrentKey()
{
    if (currentIndex < 0 || currentIndex > count() - 1) {
        eof = true;
        currentIndex = 0;
        return QString();
    }
    return types.Key(currentIndex);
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
    return GetBoolean(key, true);
}

bool plistDict::Exists(const QString &key) const
{
    return types.HasKey(key);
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
    appendEscaped(out, text);
    return out;
}

QString plistDict::CodeToBrackets(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype position = 0;
    while (position < text.size()) {
        if (text.at(position) == u'&' && PlistReader::decodeReference(text, position, out))
            continue;
        out += text.at(position);
        ++position;
    }
    return out;
}

void plistDict::SetError(bool flag, const QString &message)
{
    if (!rootClass)
        return;
    rootClass->error = flag;
    rootClass->errorMessage = message;
    if (flag && rootClass->debug)
        plist::showDebugMessage(message);
}
