/*
 * Stores a colour as six upper-case hexadecimal digits under the string type, red then green then
 * blue, and reads it back by splitting that text into three two-digit fields.
 */
#include "plist_dict.h"

namespace {

const QString kString = QStringLiteral("string");

QString channelText(int channel)
{
    // Each channel is clamped to 0..255 and padded to two digits, so 10 gives "0A" and 300 gives
    // "FF".
    return QString::number(std::clamp(channel, 0, 255), 16).rightJustified(2, u'0').toUpper();
}

// A field that is not a hexadecimal number reads as 0, so a hand-edited text still gives a colour.
int channelValue(const QString &field)
{
    bool ok = false;
    const int value = field.toInt(&ok, 16);
    return ok && value >= 0 && value <= 255 ? value : 0;
}

QString colourText(const plistColor &colour)
{
    return channelText(colour.red) + channelText(colour.green) + channelText(colour.blue);
}

} // namespace

void plistDict::SetColor(const QString &key, const plistColor &colour)
{
    // CheckType returns 0 only on a type mismatch, so a new key or one that already holds a string
    // is written, while a key of another type is left as it is.
    if (CheckType(key, kString) != 0)
        storeScalar(key, kString, colourText(colour));
}

plistColor plistDict::GetColor(const QString &key)
{
    return GetColor(key, plistColor{});
}

plistColor plistDict::GetColor(const QString &key, const plistColor &defaultValue)
{
    // A missing key first takes the default, so the type check below finds an entry.
    if (!Exists(key))
        SetColor(key, defaultValue);
    const QString typeWord = types.Value(key);
    if (typeWord != kString) {
        SetError(true,
                 QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + typeWord);
        return plistColor{};
    }
    const QString text = GetValue(key);
    // Fields are read from the left, the middle and the right end of the text: "FF8000" gives 255,
    // 128 and 0.
    return plistColor{channelValue(text.left(2)), channelValue(text.mid(2, 2)),
                      channelValue(text.right(2))};
}

void plistDict::AppendColor(const plistColor &colour)
{
    AppendString(colourText(colour));
}
