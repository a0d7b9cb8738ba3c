#include "date.h"

#include <QLocale>

#include <cmath>

namespace {

// Seconds from 1904-01-01 00:00:00 to 1970-01-01 00:00:00: 66 years with 17 leap days.
constexpr qint64 kEpoch1904 = 2082844800;
constexpr qint64 kSecondsPerDay = 86400;
constexpr double kMaxTotalSeconds = 1e14;
constexpr double kMaxOffsetHours = 24;

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days from 1970-01-01 to the given proleptic Gregorian date, month 1 to 12 (H. Hinnant's
// days_from_civil).
qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Civil
{
    qint64 year;
    int month;
    int day;
};

Civil civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

struct Fields
{
    qint64 year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    double fraction;
};

Fields fieldsOf(double wall)
{
    const double whole = std::floor(wall);
    const auto seconds = static_cast<qint64>(whole);
    const qint64 days = floorDiv(seconds, kSecondsPerDay);
    const auto ofDay = static_cast<int>(seconds - days * kSecondsPerDay);
    const Civil c = civilFromDays(days);
    return {c.year, c.month, c.day, ofDay / 3600, ofDay / 60 % 60, ofDay % 60, wall - whole};
}

// Wall-clock seconds since 1970 of the fields, with out-of-range values carried on.
qint64 wallOf(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second)
{
    const qint64 monthIndex = month - 1;
    const qint64 y = year + floorDiv(monthIndex, 12);
    const auto m = static_cast<int>(monthIndex - floorDiv(monthIndex, 12) * 12 + 1);
    const qint64 days = daysFromCivil(y, m, 1) + day - 1;
    return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

qint64 localOffsetAt(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::LocalTime).offsetFromUtc();
}

// The system's local offset for a wall-clock time. A time that occurs twice takes the larger
// offset (its first occurrence); a time in a gap takes the offset in force before the gap.
qint64 localOffsetForWall(qint64 wall)
{
    const qint64 before = localOffsetAt(wall - kSecondsPerDay);
    const qint64 after = localOffsetAt(wall + kSecondsPerDay);
    const auto fits = [wall](qint64 offset) { return localOffsetAt(wall - offset) == offset; };
    const bool beforeFits = fits(before);
    const bool afterFits = fits(after);
    if (beforeFits && afterFits)
        return std::max(before, after);
    if (beforeFits)
        return before;
    if (afterFits)
        return after;
    const qint64 probe = localOffsetAt(wall - before);
    return fits(probe) ? probe : before;
}

bool digitsOnly(const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString yearText(qint64 year)
{
    const QString digits
        = QStringLiteral("%1").arg(year < 0 ? -year : year, 4, 10, QLatin1Char('0'));
    return year < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace

Date::Date() : Date(static_cast<double>(QDateTime::currentSecsSinceEpoch()), 0)
{
    m_gmtOffsetHours = localOffsetAt(static_cast<qint64>(m_unixSeconds)) / 3600.0;
}

Date::Date(double unixSeconds, double gmtOffsetHours)
    : m_unixSeconds(unixSeconds), m_gmtOffsetHours(gmtOffsetHours)
{ }

Date Date::fromTotalSeconds(double totalSeconds)
{
    Date date;
    date.setTotalSeconds(totalSeconds);
    return date;
}

Date Date::fromQDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return Date();
    return Date(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0,
                dateTime.offsetFromUtc() / 3600.0);
}

qint64 Date::offsetSeconds() const
{
    return static_cast<qint64>(std::llround(m_gmtOffsetHours * 3600.0));
}

double Date::wallSeconds() const
{
    return m_unixSeconds + static_cast<double>(offsetSeconds());
}

void Date::setWallSeconds(double wall)
{
    m_unixSeconds = wall - static_cast<double>(offsetSeconds());
}

double Date::TotalSeconds() const
{
    return wallSeconds() + static_cast<double>(kEpoch1904);
}

void Date::setTotalSeconds(double totalSeconds)
{
    if (!std::isfinite(totalSeconds) || std::abs(totalSeconds) > kMaxTotalSeconds)
        return;
    const double wall = totalSeconds - static_cast<double>(kEpoch1904);
    const qint64 offset = localOffsetForWall(static_cast<qint64>(std::floor(wall)));
    m_gmtOffsetHours = offset / 3600.0;
    m_unixSeconds = wall - static_cast<double>(offset);
}

void Date::setGMTOffset(double hours)
{
    if (!std::isfinite(hours) || std::abs(hours) > kMaxOffsetHours)
        return;
    m_gmtOffsetHours = hours;
}

int Date::Year() const
{
    return static_cast<int>(fieldsOf(wallSeconds()).year);
}

int Date::Month() const
{
    return fieldsOf(wallSeconds()).month;
}

int Date::Day() const
{
    return fieldsOf(wallSeconds()).day;
}

int Date::Hour() const
{
    return fieldsOf(wallSeconds()).hour;
}

int Date::Minute() const
{
    return fieldsOf(wallSeconds()).minute;
}

int Date::Second() const
{
    return fieldsOf(wallSeconds()).second;
}

void Date::setFields(int year, int month, int day, int hour, int minute, int second)
{
    const double fraction = fieldsOf(wallSeconds()).fraction;
    const double wall = static_cast<double>(wallOf(year, month, day, hour, minute, second));
    if (std::abs(wall + static_cast<double>(kEpoch1904)) > kMaxTotalSeconds)
        return;
    setWallSeconds(wall + fraction);
}

void Date::setYear(int year)
{
    const Fields f = fieldsOf(wallSeconds());
    setFields(year, f.month, f.day, f.hour, f.minute, f.second);
}

void Date::setMonth(int month)
{
    const Fields f = fieldsOf(wallSeconds());
    setFields(static_cast<int>(f.year), month, f.day, f.hour, f.minute, f.second);
}

void Date::setDay(int day)
{
    const Fields f = fieldsOf(wallSeconds());
    setFields(static_cast<int>(f.year), f.month, day, f.hour, f.minute, f.second);
}

void Date::setHour(int hour)
{
    const Fields f = fieldsOf(wallSeconds());
    setFields(static_cast<int>(f.year), f.month, f.day, hour, f.minute, f.second);
}

void Date::setMinute(int minute)
{
    const Fields f = fieldsOf(wallSeconds());
    setFields(static_cast<int>(f.year), f.month, f.day, f.hour, minute, f.second);
}

void Date::setSecond(int second)
{
    const Fields f = fieldsOf(wallSeconds());
    setFields(static_cast<int>(f.year), f.month, f.day, f.hour, f.minute, second);
}

QDateTime Date::toQDateTime() const
{
    const auto msecs = static_cast<qint64>(std::floor(m_unixSeconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC,
                                          static_cast<int>(offsetSeconds()));
}

// The local zone's QDateTime where the Date is in local time, so that a format's zone letter
// names the zone; its wall clock is the Date's either way.
QDateTime Date::displayDateTime() const
{
    const auto whole = static_cast<qint64>(std::floor(m_unixSeconds));
    if (localOffsetAt(whole) == offsetSeconds())
        return QDateTime::fromSecsSinceEpoch(whole, Qt::LocalTime);
    return QDateTime::fromSecsSinceEpoch(whole, Qt::OffsetFromUTC,
                                         static_cast<int>(offsetSeconds()));
}

QString Date::ShortDate() const
{
    const QLocale locale = QLocale::system();
    return locale.toString(displayDateTime().date(), QLocale::ShortFormat);
}

QString Date::LongDate() const
{
    const QLocale locale = QLocale::system();
    return locale.toString(displayDateTime().date(), QLocale::LongFormat);
}

QString Date::ShortTime() const
{
    const QLocale locale = QLocale::system();
    return locale.toString(displayDateTime(), locale.timeFormat(QLocale::ShortFormat));
}

QString Date::LongTime() const
{
    const QLocale locale = QLocale::system();
    return locale.toString(displayDateTime(), locale.timeFormat(QLocale::LongFormat));
}

QString Date::SQLDate() const
{
    const Fields f = fieldsOf(wallSeconds());
    return yearText(f.year) + QLatin1Char('-') + twoDigits(f.month) + QLatin1Char('-')
        + twoDigits(f.day);
}

QString Date::SQLDateTime() const
{
    const Fields f = fieldsOf(wallSeconds());
    return SQLDate() + QLatin1Char(' ') + twoDigits(f.hour) + QLatin1Char(':') + twoDigits(f.minute)
        + QLatin1Char(':') + twoDigits(f.second);
}

bool ParseDate(const QString &text, Date &date)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 3)
        return false;
    for (const QString &part : parts) {
        if (!digitsOnly(part))
            return false;
    }
    const int month = parts[0].toInt();
    const int day = parts[1].toInt();
    const qint64 year = parts[2].toLongLong();
    if (month < 1 || month > 12 || day < 1)
        return false;
    const qint64 first = daysFromCivil(year, month, 1);
    const qint64 next
        = month == 12 ? daysFromCivil(year + 1, 1, 1) : daysFromCivil(year, month + 1, 1);
    if (day > next - first)
        return false;
    const auto totalSeconds = static_cast<double>((first + day - 1) * kSecondsPerDay + kEpoch1904);
    if (totalSeconds > kMaxTotalSeconds)
        return false;
    date.setTotalSeconds(totalSeconds);
    return true;
}
