#pragma once

#include <QString>

#include <cstdint>

// Locale-independent number texts of the framework. Qt sets the C library's locale, so printf and
// strtod are not safe for file or wire text; these use std::to_chars and std::from_chars.
//
// Every text has at least one digit before the point ("0.4", never ".4"), a "-" before every
// negative value, and never "-0" or "-0.0".

// Pattern text: "0" a digit always written (zeros fill on the left), "#" a digit written only when
// significant, "." the decimal point, a leading "-" a minus sign written only for a negative value.
// The value is rounded half away from zero to the pattern's decimals; a value with more whole
// digits than the pattern is written with all of them.
QString Format(double value, const QString& pattern);

// Integer text: decimal digits, "-" when negative, no leading zeros, no grouping.
QString Str(std::int64_t value);
inline QString Str(int value)
{
    return Str(static_cast<std::int64_t>(value));
}
// General text of a Double or Single: the shortest plain decimal text that reads back to the same
// value at that precision, fixed notation, point as separator.
QString Str(double value);
QString Str(float value);

// Text to number as the framework reads it: leading blanks skipped, then the longest numeric
// prefix (sign, digits, point, exponent); no number gives 0.
double Val(const QString& text);
