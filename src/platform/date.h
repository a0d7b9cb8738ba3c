#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The framework's date: one moment plus the GMT offset in which its fields and texts are read.
// TotalSeconds counts seconds from 1904-01-01 00:00:00 in the Date's own offset (wall-clock
// seconds); setting GMTOffset keeps the moment and moves the fields. A new Date holds the current
// moment, to the whole second, in the system's local offset.
//
// Offsets count whole seconds: an offset in hours is applied rounded to the nearest second, so
// that whole TotalSeconds read back exactly also in zones whose old offsets are not whole hours.
class Date
{
public:
    Date();
    // A placeholder that reads neither the clock nor the zone: 1970-01-01 00:00:00 at offset 0.
    // Records start their dates with it when a decoder sets every one of them anyway.
    static Date unset() { return Date(0, 0); }
    // The Date that a new Date made when the system clock reads `unixSeconds` holds: that moment
    // in the system's local offset for it.
    static Date madeAt(qint64 unixSeconds);
    // A Date at the given wall-clock TotalSeconds in the system's local offset for that moment.
    // A wall-clock time that local time skips (the hour lost to daylight saving time) keeps the
    // offset in force before the skip; one that occurs twice is its first occurrence.
    static Date fromTotalSeconds(double totalSeconds);
    // An invalid QDateTime gives a new Date.
    static Date fromQDateTime(const QDateTime &dateTime);

    double TotalSeconds() const;
    // Sets the wall clock as fromTotalSeconds reads it: the Date takes the system's local offset
    // for that wall-clock time, so a Date copied by TotalSeconds and then GMTOffset denotes its
    // source's moment also across a daylight-saving change. A value that is not finite, or that
    // lies more than 1e14 seconds (about three million years) from 1904, is ignored.
    void setTotalSeconds(double totalSeconds);
    // Hours east of GMT.
    double GMTOffset() const { return m_gmtOffsetHours; }
    // An offset that is not finite or lies beyond 24 hours either way is ignored.
    void setGMTOffset(double hours);

    // Wall-clock fields in the Date's offset; setting one keeps the offset and the other fields.
    // Values outside a field's range carry into the next larger fields, as a calendar counts on:
    // Hour 25 is 01:00 of the next day, Day 0 the last day of the month before, Month 13 January
    // of the next year, and setting Month to 2 on 31 January gives 3 March (2 March in a leap
    // year). The year is proleptic Gregorian with a year 0.
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    void setYear(int year);
    void setMonth(int month);
    void setDay(int day);
    void setHour(int hour);
    void setMinute(int minute);
    void setSecond(int second);
    // The same as setting Hour, then Minute, then Second, in one step.
    void setTimeOfDay(int hour, int minute, int second);
    class TimesOfDay;

    // Local-time look-ups use the zone rules loaded once instead of re-reading the zone file each
    // time. A change of the system's zone is seen within about a second, or at once after this
    // call.
    static void systemZoneChanged();

    // Texts in the system locale's formats (QLocale::system()). A Date in the system's local
    // offset shows the local zone's name where the format has one ("CET"); other offsets show
    // as "UTC" or "UTC+05:30".
    QString ShortDate() const;
    QString LongDate() const;
    QString ShortTime() const;
    QString LongTime() const;
    // YYYY-MM-DD HH:MM:SS and YYYY-MM-DD, locale-independent.
    QString SQLDateTime() const;
    QString SQLDate() const;

    // The moment as a QDateTime carrying the Date's offset.
    QDateTime toQDateTime() const;
    // Seconds since 1970-01-01 UTC.
    double unixSeconds() const { return m_unixSeconds; }

    bool operator==(const Date &other) const
    {
        return m_unixSeconds == other.m_unixSeconds && m_gmtOffsetHours == other.m_gmtOffsetHours;
    }

private:
    Date(double unixSeconds, double gmtOffsetHours)
        : m_unixSeconds(unixSeconds), m_gmtOffsetHours(gmtOffsetHours)
    { }
    qint64 offsetSeconds() const;
    double wallSeconds() const;
    void setWallSeconds(double wall);
    void setFields(int year, int month, int day, int hour, int minute, int second);
    QDateTime displayDateTime() const;
    QString timeText(QLocale::FormatType type) const;

    double m_unixSeconds;
    double m_gmtOffsetHours;
};

// Several times of one Date's day: at(h, m, s) equals a copy of the Date after setTimeOfDay(h, m,
// s). The day is worked out once for all of them, as a packet's times of day share their day.
class Date::TimesOfDay
{
public:
    explicit TimesOfDay(const Date &day);
    Date at(int hour, int minute, int second) const;

private:
    Date m_day;
    double m_offset;
    double m_fraction;
    qint64 m_dayStart;
};

// The framework's date-text parser: month "/" day "/" year, each a run of decimal digits
// (blanks around the text are allowed), naming a real calendar day. On success the Date becomes
// 00:00:00 of that day in the system's local offset for that time, and the result is true; on
// failure the Date is left as it was.
bool ParseDate(const QString &text, Date &date);
