#include "date.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>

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

// Qt's local-time conversions call tzset() every time, and with TZ unset that stats the zone
// file: most of the cost of a decoded reading or a log row. localtime_r keeps to the rules that
// the last tzset() loaded, so the zone is looked at again only once a second. Qt 6.4 has no event
// for a change of the system's zone; the re-check follows one within that second.
constexpr qint64 kZoneRecheckNanos = 1000000000;
std::atomic<qint64> zoneCheckedAt{0};
std::atomic<bool> zoneLoaded{false};

qint64 monotonicNanos()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A new Date has the wall clock's second at hand, which saves it the monotonic clock's read: it
// looks at the zone again whenever that second is not the one of the last look. No second is
// kNoSecond, so a look taken without the wall clock leaves the next new Date to look again.
constexpr qint64 kNoSecond = std::numeric_limits<qint64>::min();
std::atomic<qint64> zoneCheckedSecond{kNoSecond};
// Counts the loads of the zone, so that an offset worked out under one load is not taken under
// another.
std::atomic<quint64> zoneLoads{0};

void loadZone(qint64 wallSecond = kNoSecond)
{
    tzset();
    zoneLoads.fetch_add(1, std::memory_order_release);
    zoneCheckedAt.store(monotonicNanos(), std::memory_order_relaxed);
    zoneCheckedSecond.store(wallSecond, std::memory_order_relaxed);
    zoneLoaded.store(true, std::memory_order_release);
}

void refreshZoneIfDue()
{
    if (!zoneLoaded.load(std::memory_order_acquire)
        || monotonicNanos() - zoneCheckedAt.load(std::memory_order_relaxed) >= kZoneRecheckNanos)
        loadZone();
}

// The local fields of a moment, or false where the C library cannot represent it, with the zone
// as last loaded.
bool loadedLocalFieldsAt(qint64 unixSeconds, tm &fields)
{
    const auto moment = static_cast<time_t>(unixSeconds);
    return localtime_r(&moment, &fields) != nullptr;
}

bool localFieldsAt(qint64 unixSeconds, tm &fields)
{
    refreshZoneIfDue();
    return loadedLocalFieldsAt(unixSeconds, fields);
}

qint64 loadedLocalOffsetAt(qint64 unixSeconds)
{
    tm fields{};
    if (loadedLocalFieldsAt(unixSeconds, fields))
        return fields.tm_gmtoff;
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::LocalTime).offsetFromUtc();
}

qint64 localOffsetAt(qint64 unixSeconds)
{
    refreshZoneIfDue();
    return loadedLocalOffsetAt(unixSeconds);
}

// The offset that the new Dates of one second under one load of the zone share. Each thread keeps
// its own, so none waits for another.
struct NowOffset
{
    qint64 second = kNoSecond;
    quint64 zoneLoad = 0;
    qint64 offset = 0;
};
thread_local NowOffset nowOffset;

// The local offset for a new Date made at wall-clock second `now`. The new Dates of one second
// (a refresh makes several) take the offset worked out for the first of them; a new second loads
// the zone again and works it out again, so a daylight-saving change is taken at its second.
qint64 localOffsetNow(qint64 now)
{
    if (!zoneLoaded.load(std::memory_order_acquire)
        || zoneCheckedSecond.load(std::memory_order_relaxed) != now)
        loadZone(now);
    // Read before the look-up: a load that comes between them leaves the offset for the next
    // new Date to work out again. The second is compared too: another thread's load for a later
    // second may fall between this thread's check of the second and its read of the count.
    const quint64 zoneLoad = zoneLoads.load(std::memory_order_acquire);
    if (nowOffset.second == now && nowOffset.zoneLoad == zoneLoad)
        return nowOffset.offset;
    const qint64 offset = loadedLocalOffsetAt(now);
    nowOffset = {now, zoneLoad, offset};
    return offset;
}

// The locale's time format with each zone letter ('t', outside quotes) replaced by the quoted
// abbreviation, so that a fixed-offset QDateTime shows the local zone's name. Literal text is
// gathered into one quoted run between format letters, so quotes never meet.
QString withZoneName(const QString &format, const QString &abbreviation)
{
    QString result;
    QString literal;
    const auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        QString quoted = literal;
        quoted.replace(QLatin1Char('\''), QLatin1String("''"));
        result += QLatin1Char('\'') + quoted + QLatin1Char('\'');
        literal.clear();
    };
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            // Two quotes are one literal quote, inside a quoted run or outside.
            if (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('\'')) {
                literal += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (quoted || !c.isLetter()) {
            literal += c;
        } else if (c == QLatin1Char('t')) {
            literal += abbreviation;
        } else {
            flushLiteral();
            result += c;
        }
    }
    flushLiteral();
    return result;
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

Date::Date() : Date(madeAt(QDateTime::currentSecsSinceEpoch())) { }

Date Date::madeAt(qint64 unixSeconds)
{
    return Date(static_cast<double>(unixSeconds), localOffsetNow(unixSeconds) / 3600.0);
}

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

void Date::setTimeOfDay(int hour, int minute, int second)
{
    *this = TimesOfDay(*this).at(hour, minute, second);
}

// The day's start is found from the wall seconds alone: going through the calendar fields and
// back again was most of the cost of a decoded reading's sunrise and sunset. The offset is
// rounded once for both ways, as wallSeconds and setWallSeconds round it.
Date::TimesOfDay::TimesOfDay(const Date &day)
    : m_day(day), m_offset(static_cast<double>(day.offsetSeconds()))
{
    const double wall = day.m_unixSeconds + m_offset;
    const double whole = std::floor(wall);
    m_fraction = wall - whole;
    m_dayStart = floorDiv(static_cast<qint64>(whole), kSecondsPerDay) * kSecondsPerDay;
}

Date Date::TimesOfDay::at(int hour, int minute, int second) const
{
    Date time = m_day;
    const double moved
        = static_cast<double>(m_dayStart + qint64(hour) * 3600 + qint64(minute) * 60 + second);
    if (std::abs(moved + static_cast<double>(kEpoch1904)) > kMaxTotalSeconds)
        return time;
    time.m_unixSeconds = moved + m_fraction - m_offset;
    return time;
}

void Date::systemZoneChanged()
{
    loadZone();
}

QDateTime Date::toQDateTime() const
{
    const auto msecs = static_cast<qint64>(std::floor(m_unixSeconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC,
                                          static_cast<int>(offsetSeconds()));
}

// The Date's wall clock; the fixed offset needs no zone look-up.
QDateTime Date::displayDateTime() const
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(m_unixSeconds)),
                                         Qt::OffsetFromUTC, static_cast<int>(offsetSeconds()));
}

// A Date in the local zone's offset for its moment shows the zone's name ("CET"); any other
// offset shows as Qt names a fixed offset ("UTC", "UTC+05:30").
QString Date::timeText(QLocale::FormatType type) const
{
    const QLocale locale = QLocale::system();
    const QString format = locale.timeFormat(type);
    const QDateTime wallClock = displayDateTime();
    if (!format.contains(QLatin1Char('t')))
        return locale.toString(wallClock, format);
    tm fields{};
    const auto whole = static_cast<qint64>(std::floor(m_unixSeconds));
    if (!localFieldsAt(whole, fields)) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(whole, Qt::LocalTime);
        return locale.toString(local.offsetFromUtc() == offsetSeconds() ? local : wallClock,
                               format);
    }
    if (fields.tm_gmtoff != offsetSeconds() || !fields.tm_zone)
        return locale.toString(wallClock, format);
    return locale.toString(wallClock, withZoneName(format, QString::fromLocal8Bit(fields.tm_zone)));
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
    return timeText(QLocale::ShortFormat);
}

QString Date::LongTime() const
{
    return timeText(QLocale::LongFormat);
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
