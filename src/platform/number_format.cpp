/*
 * Writes and reads number texts without the C locale, on std::to_chars and std::from_chars. Str
 * and Format both start from shortestDigitsOf, which takes the shortest round-trip digits and the
 * decimal point's place from to_chars' scientific form. appendGeneral lays those digits out in
 * fixed notation, while Format copies them into a Decimal, splits the whole part from the
 * fraction, rounds that decimal text to the pattern and then pads it. Val collects the longest
 * numeric prefix itself, rebuilds it as a plain digits-point-digits-exponent text for from_chars,
 * and settles out-of-range results by where the first significant digit falls.
 */
#include "number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

// The shortest digits as a text, for the pattern rounding's digit arithmetic.
struct Decimal
{
    bool negative = false;
    std::string digits;
    int pointPos = 0;
};

// Copies the fixed digit array into a std::string, so the rounding steps can resize and insert
// digits.
template<typename T>
Decimal shortestDecimal(T value)
{
    const ShortestDigits s = shortestDigits(value);
    Decimal d;
    d.negative = s.negative;
    d.digits.assign(s.digits, static_cast<std::size_t>(s.count));
    d.pointPos = s.pointPos;
    return d;
}

// Example: 1234.5 prints as "1.2345e+03", giving digits "12345" and pointPos 3 + 1 = 4; 100 prints
// as "1e+02", giving "1" and pointPos 3. Zero of either sign returns no digits and records only
// the sign. digits is not terminated; count says how many are used.
template<typename T>
ShortestDigits shortestDigitsOf(T value)
{
    ShortestDigits d;
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    // Scientific notation yields the shortest digits without padding; std::to_chars in fixed
    // notation would instead print a large value's exact binary expansion (1e23 as
    // 99999999999999991611392).
    char buf[64];
    const auto res
        = std::to_chars(buf, buf + sizeof buf, std::abs(value), std::chars_format::scientific);
    const char *e = std::find(buf, res.ptr, 'e');
    // Every character before the 'e' is a digit except the point, which is skipped.
    for (const char *c = buf; c < e; ++c) {
        if (*c != '.')
            d.digits[d.count++] = *c;
    }
    int exponent = 0;
    const char *x = e + 1;
    if (x < res.ptr && *x == '+')
        ++x;
    std::from_chars(x, res.ptr, exponent);
    d.pointPos = exponent + 1;
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    return d;
}

template<typename T>
void appendGeneral(std::string &out, T value)
{
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "nan" : value < 0 ? "-infinity" : "+infinity";
        return;
    }
    const ShortestDigits d = shortestDigitsOf(value);
    // Zero of either sign has no digits and writes "0", so no "-0" appears.
    if (d.count == 0) {
        out += '0';
        return;
    }
    if (d.negative)
        out += '-';
    // Three layouts: 0.00123 (digits "123", pointPos -2) writes "0.", two zeros, then the digits;
    // 1e20 (digits "1", pointPos 21) writes the digit and 20 zeros; 12.5 (pointPos 2) puts the
    // point after two digits.
    if (d.pointPos <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.pointPos), '0');
        out.append(d.digits, static_cast<std::size_t>(d.count));
    } else if (d.pointPos >= d.count) {
        out.append(d.digits, static_cast<std::size_t>(d.count));
        out.append(static_cast<std::size_t>(d.pointPos - d.count), '0');
    } else {
        out.append(d.digits, static_cast<std::size_t>(d.pointPos));
        out += '.';
        out.append(d.digits + d.pointPos, static_cast<std::size_t>(d.count - d.pointPos));
    }
}

QString specialText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    return value < 0 ? QStringLiteral("-infinity") : QStringLiteral("+infinity");
}

// Whole-number and fraction digit texts of a decimal; the whole part is "0" below 1.
void splitDigits(const Decimal &d, std::string &whole, std::string &fraction)
{
    whole.clear();
    fraction.clear();
    const int n = static_cast<int>(d.digits.size());
    // Example: digits "4" with pointPos -1 give whole "0" and fraction "04".
    if (d.pointPos <= 0) {
        whole = "0";
        fraction.assign(static_cast<std::size_t>(-d.pointPos), '0');
        fraction += d.digits;
    } else if (d.pointPos >= n) {
        whole = d.digits;
        whole.append(static_cast<std::size_t>(d.pointPos - n), '0');
    } else {
        whole = d.digits.substr(0, d.pointPos);
        fraction = d.digits.substr(d.pointPos);
    }
    if (whole.empty())
        whole = "0";
}

template<typename T>
QString generalText(T value)
{
    std::string out;
    appendGeneral(out, value);
    // The texts are plain ASCII, so Latin-1 conversion keeps them unchanged.
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

struct Pattern
{
    // Set only when the pattern's first character is '-'.
    bool signPlaceholder = false;
    // Counts '0' before the point only; a '#' there adds nothing, since every whole digit is
    // always written.
    int wholeZeros = 0;
    // The place of the last '0' after the point: "0.#0#" gives minDecimals 2 and maxDecimals 3, so
    // a '#' ahead of a '0' is written anyway.
    int minDecimals = 0;
    int maxDecimals = 0;
};

Pattern parsePattern(const QString &pattern)
{
    Pattern p;
    p.signPlaceholder = pattern.startsWith(QLatin1Char('-'));
    bool afterPoint = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!afterPoint) {
                if (c == QLatin1Char('0'))
                    ++p.wholeZeros;
            } else {
                ++p.maxDecimals;
                if (c == QLatin1Char('0'))
                    p.minDecimals = p.maxDecimals;
            }
        }
    }
    return p;
}

// Rounds the magnitude whole.fraction to `decimals` places, half away from zero.
void roundDigits(std::string &whole, std::string &fraction, int decimals)
{
    const auto keep = static_cast<std::size_t>(decimals);
    if (fraction.size() <= keep)
        return;
    // Only the first dropped digit decides. Because this works on the magnitude, negative values
    // also round away from zero.
    const bool up = fraction[keep] >= '5';
    fraction.resize(keep);
    if (!up)
        return;
    // The carry runs leftwards through the fraction, then the whole part, and adds a leading digit
    // when every digit was 9: 9.99 to one decimal gives fraction "0" and whole "10".
    for (auto it = fraction.rbegin(); it != fraction.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    for (auto it = whole.rbegin(); it != whole.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    whole.insert(whole.begin(), '1');
}

// Only these six ASCII blanks are skipped before a number.
bool isAsciiBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r') || c == QLatin1Char('\v') || c == QLatin1Char('\f');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Matches only when the whole trimmed text is the word, so "nanx" is not special and later reads
// as 0 for want of digits; "-nan" gives a NaN with its sign bit set.
bool specialValue(const QString &text, double &value)
{
    QString word = text.trimmed().toLower();
    bool negative = false;
    if (word.startsWith(QLatin1Char('+')) || word.startsWith(QLatin1Char('-'))) {
        negative = word.front() == QLatin1Char('-');
        word.remove(0, 1);
    }
    if (word == QLatin1String("nan")) {
        value = negative ? -std::numeric_limits<double>::quiet_NaN()
                         : std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (word == QLatin1String("inf") || word == QLatin1String("infinity")) {
        value = negative ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
        return true;
    }
    return false;
}

} // namespace

QString Format(double value, const QString &pattern)
{
    if (!std::isfinite(value))
        return specialText(value);
    const Pattern p = parsePattern(pattern);
    const Decimal d = shortestDecimal(value);
    // A zero value has no digits and keeps whole "0" with no fraction.
    std::string whole = "0", fraction;
    if (!d.digits.empty())
        splitDigits(d, whole, fraction);
    roundDigits(whole, fraction, p.maxDecimals);
    // Trailing zeros past the pattern's required decimals are dropped first, then any missing
    // required decimals are padded.
    while (static_cast<int>(fraction.size()) > p.minDecimals && fraction.back() == '0')
        fraction.pop_back();
    if (static_cast<int>(fraction.size()) < p.minDecimals)
        fraction.append(static_cast<std::size_t>(p.minDecimals) - fraction.size(), '0');
    // Leading zeros are stripped, all of them when the whole part is zero, so that the fill below
    // alone decides the width.
    const auto firstNonZero = whole.find_first_not_of('0');
    whole.erase(0, std::min(firstNonZero, whole.size()));
    // A value that rounds to zero loses its sign: -0.04 with "0.0" rounds to fraction "0" and
    // writes "0.0", not "-0.0".
    const bool isZero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
    const bool negative = d.negative && !isZero;
    // Example: -1 with "000" gives fill 2 and "-01"; with "-000" it gives fill 3 and "-001". At
    // least one whole digit is always written.
    const int fill = negative && !p.signPlaceholder ? p.wholeZeros - 1 : p.wholeZeros;
    const auto minWhole = static_cast<std::size_t>(std::max(1, fill));
    if (whole.size() < minWhole)
        whole.insert(0, minWhole - whole.size(), '0');
    std::string out = negative ? "-" : "";
    out += whole;
    if (!fraction.empty())
        out += "." + fraction;
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

// 24 bytes hold the longest int64 text, 20 characters for the most negative value.
QString Str(std::int64_t value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString Str(double value)
{
    return generalText(value);
}

QString Str(float value)
{
    return generalText(value);
}

double Val(const QString &text)
{
    double special = 0;
    if (specialValue(text, special))
        return special;

    // Example: " -1.5e3x" skips the blank, takes the sign, whole "1", fraction "5" and exponent 3,
    // and stops at "x".
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isAsciiBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    std::string whole, fraction;
    while (i < n && isDigit(text[i]))
        whole.push_back(text[i++].toLatin1());
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(text[i]))
            fraction.push_back(text[i++].toLatin1());
    }
    // Text with no digit before any exponent, such as "." or "e5", reads as 0.
    if (whole.empty() && fraction.empty())
        return 0;

    // The exponent counts only when digits follow its letter and sign; its value is held at a
    // bound far beyond any double so that a long run of digits cannot overflow it.
    long long exponent = 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        bool expNegative = false;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-'))) {
            expNegative = text[j] == QLatin1Char('-');
            ++j;
        }
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j])) {
                exponent = std::min(exponent * 10 + (text[j].toLatin1() - '0'), 100000000LL);
                ++j;
            }
            if (expNegative)
                exponent = -exponent;
        }
    }

    // Empty parts become "0" so from_chars always sees a complete form: ".5" becomes "0.5e0" and
    // "5." becomes "5.0e0".
    const std::string number = (whole.empty() ? std::string("0") : whole) + "."
        + (fraction.empty() ? std::string("0") : fraction) + "e" + std::to_string(exponent);
    double value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Decide overflow or underflow by the place of the first significant digit.
        const std::string all = whole + fraction;
        const auto first = all.find_first_not_of('0');
        if (first == std::string::npos) {
            value = 0;
        } else {
            // magnitude counts the digits before the point: "1e400" gives 1 - 0 + 400 = 401, an
            // overflow to infinity; "0.001e-400" gives 1 - 3 - 400 = -402, an underflow to 0.
            const long long magnitude
                = static_cast<long long>(whole.size()) - static_cast<long long>(first) + exponent;
            value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    // The sign is applied last, so a negative underflow gives -0.
    return negative ? -value : value;
}

// Examples: -2.7 gives -2; 3e9 and +infinity give the int32 maximum; -infinity gives its minimum.
std::int32_t toInteger(double value)
{
    if (std::isnan(value))
        return 0;
    const double whole = std::trunc(value);
    if (whole <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (whole >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(whole);
}

std::int32_t ValInteger(const QString &text)
{
    return toInteger(Val(text));
}

QString Hex(std::uint64_t value, int minDigits)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
    QString text = QString::fromLatin1(buf, res.ptr - buf).toUpper();
    // Example: 255 with minDigits 4 becomes "ff", then "FF", then "00FF".
    if (text.size() < minDigits)
        text.prepend(QString(minDigits - text.size(), QLatin1Char('0')));
    return text;
}

// Both precisions run the same template, so a float gets the digits that are shortest for a float.
ShortestDigits shortestDigits(double value)
{
    return shortestDigitsOf(value);
}

ShortestDigits shortestDigits(float value)
{
    return shortestDigitsOf(value);
}

void appendStr(std::string &out, double value)
{
    appendGeneral(out, value);
}

void appendStr(std::string &out, float value)
{
    appendGeneral(out, value);
}
