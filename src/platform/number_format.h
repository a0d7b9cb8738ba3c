#pragma once

#include <QString>

#include <cstdint>
#include <string>

// Locale-independent number texts of the framework. Qt sets the C library's locale, so printf and
// strtod are not safe for file or wire text; these use std::to_chars and std::from_chars.
//
// Every text has at least one digit before the point ("0.4", never ".4"), a "-" before every
// negative value, and never "-0" or "-0.0". NaN is written "nan" and the infinities "+infinity"
// and "-infinity", the words property-list files use; Val reads them back.

// Pattern text: "0" a digit always written (zeros fill on the left), "#" a digit written only when
// significant, "." the decimal point, a leading "-" a minus sign written only for a negative value.
// Any other character of the pattern is ignored. The value is rounded half away from zero to the
// pattern's decimals; the rounding works on the shortest decimal text of the double (the digits
// Str writes), so 2.675 with "#.00" gives "2.68" and 0.05 with "-##.0" gives "0.1", although
// neither double lies exactly on the half. Decimals written with "#" are left out when they are
// zero, and the point goes with them ("##.##" writes 5 as "5"). A value with more whole digits
// than the pattern is written with all of them. Without a leading "-" in the pattern, the minus
// sign of a negative value takes the place of one zero that would fill on the left, so the text
// keeps the pattern's width where it can: "000" writes -1 as "-01" and -100 as "-100".
QString Format(double value, const QString &pattern);

// Integer text: decimal digits, "-" when negative, no leading zeros, no grouping.
QString Str(std::int64_t value);
inline QString Str(int value)
{
    return Str(static_cast<std::int64_t>(value));
}
// qint64 is long long, a type of its own beside std::int64_t (long).
inline QString Str(long long value)
{
    return Str(static_cast<std::int64_t>(value));
}
// General text of a Double or Single: the shortest plain decimal text that reads back to the same
// value at that precision, fixed notation, point as separator. The digits are those of the
// shortest round-trip form (a float gets the shortest digits for a float), padded with zeros when
// the value is large or small: 1e20 is "100000000000000000000", 1e-7 is "0.0000001".
QString Str(double value);
QString Str(float value);
// The same texts appended to a byte buffer, for writers that build whole lines without QString.
void appendStr(std::string &out, double value);
void appendStr(std::string &out, float value);

// A finite value as its shortest round-trip digits: |value| = 0.digits x 10^pointPos, that is,
// pointPos digits stand before the decimal point (negative: zeros follow the point first). No
// digits for zero. Str and Format are built on these digits.
struct ShortestDigits
{
    bool negative = false;
    int count = 0;
    int pointPos = 0;
    char digits[24];
};
ShortestDigits shortestDigits(double value);
ShortestDigits shortestDigits(float value);

// Text to number as the framework reads it: leading blanks skipped, then the longest numeric
// prefix (sign, digits, point, exponent); no number gives 0. A whole text (blanks aside) of "nan",
// "inf" or "infinity" with an optional sign, in any letter case, reads as that value. A number
// too large for a double reads as an infinity, one too small as 0.
double Val(const QString &text);

// A Double stored into an Integer: the fraction dropped (toward zero), values beyond the Integer
// range held at its ends, NaN read as 0.
std::int32_t toInteger(double value);
// Val of the text stored into an Integer, as toInteger.
std::int32_t ValInteger(const QString &text);

// Hexadecimal text: upper-case digits, zeros filling on the left up to minDigits.
QString Hex(std::uint64_t value, int minDigits = 1);
