/*
 * Estimates the moon's phase by counting days with mean year and month lengths, measuring the days
 * since a reference new moon in synodic months, and rounding the fraction of a cycle to eighths.
 * The day-count form can convert a date and today's local date, and phase numbers 0 to 7 map to
 * names.
 */
#include "moon_phase.h"

#include <QDate>

#include <array>
#include <cmath>

namespace {

// Days from the calendar origin of the count to a new moon, and the mean synodic month.
constexpr double kEpochDays = 694039.09;
constexpr double kSynodicMonth = 29.53;

} // namespace

int moonPhase(int year, int month, int day)
{
    // January and February count as months 13 and 14 of the previous year, so the leap day falls
    // at the end of the counted year.
    if (month < 3) {
        year -= 1;
        month += 12;
    }
    month += 1;
    const auto c = static_cast<long long>(365.25 * year);
    const auto e = static_cast<long long>(30.6 * month);
    const long long j = c + e + day;
    double x = (static_cast<double>(j) - kEpochDays) / kSynodicMonth;
    x -= std::trunc(x);
    // The cycle fraction is rounded to eighths. A fraction above 0.9375 rounds to 8, the next new
    // moon, so it wraps to 0.
    int phase = static_cast<int>(std::lround(x * 8));
    if (phase == 8)
        phase = 0;
    return phase;
}

int moonPhase()
{
    const QDate today = QDate::currentDate();
    return moonPhase(today.year(), today.month(), today.day());
}

QString moonPhaseString(int phase)
{
    static const std::array<QString, 8> names = {
        QStringLiteral("New"),           QStringLiteral("Waxing Crescent"),
        QStringLiteral("First Quarter"), QStringLiteral("Waxing Gibbous"),
        QStringLiteral("Full"),          QStringLiteral("Waning Gibbous"),
        QStringLiteral("Last Quarter"),  QStringLiteral("Waning Crescent"),
    };
    // Values outside 0 to 7, including the negative phases from early dates, get an empty QString.
    if (phase < 0 || phase >= static_cast<int>(names.size()))
        return {};
    return names[static_cast<std::size_t>(phase)];
}
