/*
 * Parses decimal-degree texts and formats them as the APRS degrees-and-minutes field. The integer
 * degrees and the fractional part are parsed separately, combined into hundredths of a minute,
 * range-checked, and then split back into zero-padded degree, minute and hundredth fields.
 */
#include "coordinates.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr std::int64_t kHundredthsPerDegree = 60 * 100;

QString zeroPadded(std::int64_t value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

} // namespace

double coordinateNumber(const QString &text)
{
    int i = 0;
    const int n = static_cast<int>(text.size());
    bool negative = false;
    if (i < n && text[i] == QLatin1Char('-')) {
        negative = true;
        ++i;
    }
    double value = 0;
    bool anyDigit = false;
    // Only ASCII digits are accepted; isDigit alone would also accept digits of other scripts.
    for (; i < n && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        anyDigit = true;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        double scale = 0.1;
        for (++i; i < n && text[i].isDigit() && text[i].unicode() < 128; ++i) {
            value += scale * (text[i].unicode() - '0');
            scale /= 10;
            anyDigit = true;
        }
    }
    // A text such as "-", "." or "abc" has no digit and gives 0.
    if (!anyDigit)
        return 0;
    return negative ? -value : value;
}

std::optional<QString> coordinateText(const QString &text, bool isLongitude)
{
    const int limitDegrees = isLongitude ? 180 : 90;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // The degrees come from the text up to the first point, the minutes from the point on; a
    // second point ends the fraction. The parts are single precision, as the position always was.
    float degrees = 0;
    float fraction = 0;
    if (point >= 0) {
        // For example, "45.5" has its point at index 2: left(3) is "45.", which gives 45, and
        // mid(2) is ".5", which gives 0.5. fabs drops any sign.
        degrees = static_cast<float>(std::fabs(coordinateNumber(text.left(point + 1))));
        fraction = static_cast<float>(std::fabs(coordinateNumber(text.mid(point))));
    } else {
        degrees = static_cast<float>(std::fabs(coordinateNumber(text)));
    }
    // Refuses whole degrees past the limit before they are multiplied into hundredths.
    if (!(degrees <= static_cast<float>(limitDegrees)))
        return std::nullopt;

    const std::int64_t hundredths = static_cast<std::int64_t>(degrees) * kHundredthsPerDegree
        + std::llround(static_cast<double>(fraction) * kHundredthsPerDegree);
    // A fraction can still pass the limit. For example, latitude "90.5" gives 540000 + 3000 =
    // 543000 > 540000, so it is refused, while "90.0" is accepted.
    if (hundredths > limitDegrees * kHundredthsPerDegree)
        return std::nullopt;

    const std::int64_t wholeDegrees = hundredths / kHundredthsPerDegree;
    const std::int64_t minuteHundredths = hundredths % kHundredthsPerDegree;
    return zeroPadded(wholeDegrees, isLongitude ? 3 : 2) + zeroPadded(minuteHundredths / 100, 2)
        + QLatin1Char('.') + zeroPadded(minuteHundredths % 100, 2);
}
