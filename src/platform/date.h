#pragma once

#include <QDateTime>
#include <QString>

// The framework's date: one moment plus the GMT offset in which its fields and texts are read.
// TotalSeconds counts seconds from 1904-01-01 00:00:00 in the Date's own offset (wall-clock
// seconds); setting GMTOffset keeps the moment and moves the fields. A new Date holds the current
// moment in the system's local offset.
class Date
{
public:
    Date();
    // A Date at the given wall-clock TotalSeconds in the system's local offset for that moment.
    static Date fromTotalSeconds(double totalSeconds);
    static Date fromQDateTime(const QDateTime& dateTime);

    double TotalSeconds() const;
    void setTotalSeconds(double totalSeconds);
    // Hours east of GMT.
    double GMTOffset() const { return m_gmtOffsetHours; }
    void setGMTOffset(double hours);

    // Wall-clock fields in the Date's offset; setting one keeps the offset and the other fields.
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

    // Texts in the system locale's formats (QLocale::system()).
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

    bool operator==(const Date& other) const
    {
        return m_unixSeconds == other.m_unixSeconds && m_gmtOffsetHours == other.m_gmtOffsetHours;
    }

private:
    double m_unixSeconds;
    double m_gmtOffsetHours;
};
