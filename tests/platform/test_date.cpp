/*
 * Checks Date, which holds a wall clock as seconds counted from 1904-01-01 00:00:00 (TotalSeconds)
 * together with a UTC offset in hours, and derives the moment (unixSeconds) from both. With the
 * zone pinned to Europe/Berlin, the tests compare offsets, fields, SQL texts and locale texts
 * against fixed values and against Qt's own local time. Field setters, setGMTOffset and ParseDate
 * are checked for what they keep (the offset or the moment) and what they move, including
 * out-of-range values that carry over and the skipped and repeated hours of daylight saving. The
 * last tests cover how newly made Dates pick their offset per second and how systemZoneChanged
 * resets that.
 */
#include "date.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <cmath>
#include <limits>

// Failure messages show texts, not the bytes of QString.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The expected values come from Python's datetime and zoneinfo (Europe/Berlin, fold=0):
// TotalSeconds = (datetime(y, m, d, ...) - datetime(1904, 1, 1)).total_seconds(), the offset from
// utcoffset() and the moment from timestamp().
class DateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT in SetUp ends the test at once, so no expected value below is ever compared under
        // another zone; tests that change TZ must set it back for the tests after them.
        ASSERT_EQ(qgetenv("TZ"), QByteArray("Europe/Berlin")) << "run through ctest: TZ is pinned";
    }
};

// One wall clock in Berlin with everything Date must derive from it.
struct WallCase
{
    const char *name;
    // Seconds of the wall clock since 1904-01-01 00:00:00, which the epoch case shows as 0.
    double totalSeconds;
    // Hours east of UTC, possibly fractional, as in the local mean time case.
    double offsetHours;
    // The same moment as seconds since 1970-01-01 UTC.
    double unixSeconds;
    const char *sqlDateTime;
};

// Each row keeps unixSeconds = totalSeconds - 2082844800 - offsetHours × 3600; for winter,
// 3319247049 - 2082844800 - 3600 = 1236398649.
const WallCase kWallCases[] = {
    {"winter", 3319247049, 1, 1236398649, "2009-03-07 05:04:09"},
    {"summer", 3865710600, 2, 1782858600, "2026-07-01 00:30:00"},
    {"leap day", 3792052800, 1, 1709204400, "2024-02-29 12:00:00"},
    {"year end", 3881606399, 1, 1798757999, "2026-12-31 23:59:59"},
    // 02:30 does not exist that night: the offset before the skip holds the wall clock as given.
    {"skipped hour", 3857596200, 1, 1774747800, "2026-03-29 02:30:00"},
    // 02:30 happens twice that night: the first, still in summer time.
    {"repeated hour", 3875740200, 2, 1792888200, "2026-10-25 02:30:00"},
    {"storm date none known", 1, 1, -2082848399, "1904-01-01 00:00:01"},
    {"epoch", 0, 1, -2082848400, "1904-01-01 00:00:00"},
    // Berlin kept local mean time (+00:53:28) before 1893.
    {"local mean time", -28558915200, 3208.0 / 3600.0, -30641763208, "0999-01-01 00:00:00"},
};

// Each row is run under its own trace name, so a failure names the case.
TEST_F(DateTest, FromTotalSecondsTakesTheLocalOffsetOfThatWallClock)
{
    for (const WallCase &c : kWallCases) {
        SCOPED_TRACE(c.name);
        const Date date = Date::fromTotalSeconds(c.totalSeconds);
        EXPECT_EQ(date.TotalSeconds(), c.totalSeconds);
        EXPECT_DOUBLE_EQ(date.GMTOffset(), c.offsetHours);
        EXPECT_EQ(date.unixSeconds(), c.unixSeconds);
        EXPECT_EQ(date.SQLDateTime(), QString::fromLatin1(c.sqlDateTime));
        // SQLDate is the date part alone: the first 10 characters, "YYYY-MM-DD".
        EXPECT_EQ(date.SQLDate(), QString::fromLatin1(c.sqlDateTime).left(10));
    }
}

TEST_F(DateTest, FieldsReadTheWallClock)
{
    const Date date = Date::fromTotalSeconds(3319247049);
    EXPECT_EQ(date.Year(), 2009);
    EXPECT_EQ(date.Month(), 3);
    EXPECT_EQ(date.Day(), 7);
    EXPECT_EQ(date.Hour(), 5);
    EXPECT_EQ(date.Minute(), 4);
    EXPECT_EQ(date.Second(), 9);
}

TEST_F(DateTest, FractionalSecondsSurviveAndFieldsRoundDown)
{
    // The .75 fraction is stored, yet Second() reads 9 and not 10: fields take the floor.
    const Date date = Date::fromTotalSeconds(3319247049.75);
    EXPECT_EQ(date.TotalSeconds(), 3319247049.75);
    EXPECT_EQ(date.Second(), 9);
    const Date before1970 = Date::fromTotalSeconds(0.5);
    // 0.5 seconds after the 1904 epoch still prints the epoch's whole second.
    EXPECT_EQ(before1970.SQLDateTime(), QStringLiteral("1904-01-01 00:00:00"));
}

TEST_F(DateTest, TheStormDateReadsBackExactly)
{
    // A default Date is the current time; setTotalSeconds(1.0) then must store exactly 1.0, with
    // no drift from an offset round trip.
    Date date;
    date.setTotalSeconds(1.0);
    EXPECT_EQ(date.TotalSeconds(), 1.0);
    const Date copy = date;
    EXPECT_EQ(copy.TotalSeconds(), 1.0);
    // Copying keeps the value exactly, so the copy compares equal.
    EXPECT_EQ(copy, date);
}

TEST_F(DateTest, NewDateIsNowInLocalOffset)
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Date date;
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_GE(date.unixSeconds(), static_cast<double>(before));
    EXPECT_LE(date.unixSeconds(), static_cast<double>(after));
    // A new Date holds whole seconds only, with no fraction of the current clock.
    EXPECT_EQ(date.unixSeconds(), std::floor(date.unixSeconds()));
    const int localOffset
        = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(date.unixSeconds())).offsetFromUtc();
    // offsetFromUtc is in seconds; dividing by 3600 gives hours, e.g. 3600 → 1.0.
    EXPECT_EQ(date.GMTOffset(), localOffset / 3600.0);
}

struct OffsetCase
{
    const char *name;
    double totalSeconds;
    double newOffset;
    const char *sqlDateTime;
};

TEST_F(DateTest, GMTOffsetKeepsTheMomentAndMovesTheFields)
{
    // Traces: year end plus 1801 seconds is 2027-01-01 00:30:00 at +1, so 23:30:00 the day before
    // in UTC; 23:59:59 at +1 is 22:59:59 UTC, and +5.5 makes it 04:29:59 the next day.
    const OffsetCase cases[] = {
        {"to UTC, same day", 3319247049, 0, "2009-03-07 04:04:09"},
        {"to UTC across New Year", 3881606399 + 1800 + 1, 0, "2026-12-31 23:30:00"},
        {"to UTC from summer", 3865710600, 0, "2026-06-30 22:30:00"},
        {"east across midnight", 3881606399, 5.5, "2027-01-01 04:29:59"},
        {"west", 3319247049, -8, "2009-03-06 20:04:09"},
    };
    for (const OffsetCase &c : cases) {
        SCOPED_TRACE(c.name);
        Date date = Date::fromTotalSeconds(c.totalSeconds);
        const double moment = date.unixSeconds();
        const double oldOffset = date.GMTOffset();
        // Only the offset changes here; the moment is kept, so the wall clock moves by the
        // difference.
        date.setGMTOffset(c.newOffset);
        EXPECT_EQ(date.unixSeconds(), moment);
        EXPECT_EQ(date.GMTOffset(), c.newOffset);
        EXPECT_EQ(date.SQLDateTime(), QString::fromLatin1(c.sqlDateTime));
        // TotalSeconds moves by the offset change in seconds: from +1 to 0 subtracts 3600, and
        // from +1 to +5.5 adds 16200.
        EXPECT_EQ(date.TotalSeconds(), c.totalSeconds + (c.newOffset - oldOffset) * 3600);
    }
}

// The copy of a reading's dates: TotalSeconds first, then GMTOffset. A summer reading copied into
// a Date made in winter (or the reverse) must still denote the same moment.
TEST_F(DateTest, CopyByTotalSecondsThenOffsetKeepsTheMoment)
{
    // Summer, year end, the repeated hour and 1 second; the copy starts as a Date made now,
    // whatever the season.
    for (double totalSeconds : {3865710600.0, 3881606399.0, 3875740200.0, 1.0}) {
        const Date source = Date::fromTotalSeconds(totalSeconds);
        Date copy;
        copy.setTotalSeconds(source.TotalSeconds());
        // After setTotalSeconds has taken the wall clock, giving the source's offset must leave
        // the copy equal to the source.
        copy.setGMTOffset(source.GMTOffset());
        EXPECT_EQ(copy, source) << totalSeconds;
    }

    // The uploads read the same moment in UTC afterwards.
    const Date reading = Date::fromTotalSeconds(3865710600);
    Date utc;
    utc.setTotalSeconds(reading.TotalSeconds());
    utc.setGMTOffset(reading.GMTOffset());
    // Moving to 0 keeps the moment: 2026-07-01 00:30 at +2 reads 2026-06-30 22:30 in UTC.
    utc.setGMTOffset(0);
    EXPECT_EQ(utc.Day(), 30);
    EXPECT_EQ(utc.Hour(), 22);
    EXPECT_EQ(utc.Minute(), 30);
}

struct FieldCase
{
    const char *name;
    // Pointer to the member setter under test, called through .* in the loop.
    void (Date::*setter)(int);
    int value;
    const char *sqlDateTime;
};

TEST_F(DateTest, SettingAFieldKeepsOffsetAndOtherFieldsAndCarriesOver)
{
    // Start: 2026-01-31 10:20:30 in Berlin, +01:00 (TotalSeconds from Python).
    const double start = 3852699630;
    // Out-of-range values carry into the next field: February 31 of 2026, which has 28 days in
    // February, gives March 3; day 0 gives the last day of the month before; month 13 gives
    // January of the next year.
    const FieldCase cases[] = {
        {"hour", &Date::setHour, 7, "2026-01-31 07:20:30"},
        {"minute", &Date::setMinute, 59, "2026-01-31 10:59:30"},
        {"second", &Date::setSecond, 0, "2026-01-31 10:20:00"},
        {"day", &Date::setDay, 1, "2026-01-01 10:20:30"},
        {"month into summer keeps the offset", &Date::setMonth, 7, "2026-07-31 10:20:30"},
        {"year", &Date::setYear, 1999, "1999-01-31 10:20:30"},
        {"hour 25", &Date::setHour, 25, "2026-02-01 01:20:30"},
        {"minute -1", &Date::setMinute, -1, "2026-01-31 09:59:30"},
        {"second 60", &Date::setSecond, 60, "2026-01-31 10:21:00"},
        {"day 0", &Date::setDay, 0, "2025-12-31 10:20:30"},
        {"day 32", &Date::setDay, 32, "2026-02-01 10:20:30"},
        {"February 31", &Date::setMonth, 2, "2026-03-03 10:20:30"},
        {"month 13", &Date::setMonth, 13, "2027-01-31 10:20:30"},
        {"month 0", &Date::setMonth, 0, "2025-12-31 10:20:30"},
    };
    for (const FieldCase &c : cases) {
        SCOPED_TRACE(c.name);
        Date date = Date::fromTotalSeconds(start);
        // Every case starts from the same wall clock, so each expected text differs only in the
        // field set.
        ASSERT_EQ(date.SQLDateTime(), QStringLiteral("2026-01-31 10:20:30"));
        (date.*c.setter)(c.value);
        EXPECT_EQ(date.SQLDateTime(), QString::fromLatin1(c.sqlDateTime));
        // The offset stays +1 even for July, when Berlin would be +2.
        EXPECT_EQ(date.GMTOffset(), 1.0);
        // The moment follows the wall clock in the kept offset.
        EXPECT_EQ(date.unixSeconds(), date.TotalSeconds() - 2082844800 - 3600);
    }

    Date leap = Date::fromTotalSeconds(3792052800); // 2024-02-29 12:00:00
    // 2025 has no February 29, so the day carries into March 1.
    leap.setYear(2025);
    EXPECT_EQ(leap.SQLDate(), QStringLiteral("2025-03-01"));
}

TEST_F(DateTest, InvalidValuesLeaveTheDateAlone)
{
    // Each of the calls below gets a value that cannot be held: NaN, infinity, a number far beyond
    // the date range, an offset of 100 hours, or the largest int as the year.
    Date date = Date::fromTotalSeconds(3319247049);
    const Date before = date;
    date.setTotalSeconds(std::numeric_limits<double>::quiet_NaN());
    date.setTotalSeconds(std::numeric_limits<double>::infinity());
    date.setTotalSeconds(1e300);
    date.setGMTOffset(std::numeric_limits<double>::quiet_NaN());
    date.setGMTOffset(100);
    date.setYear(std::numeric_limits<int>::max());
    // None of those calls changed the date.
    EXPECT_EQ(date, before);
}

struct ParseCase
{
    const char *text;
    bool ok;
    const char *sqlDateTime;
};

TEST_F(DateTest, ParseDateReadsMonthDayYear)
{
    // Month/day/year with one or two digits; blanks around the text are accepted, years below 1000
    // too, while 1900 is no leap year and wrong field counts, signs, fractions, huge years and ISO
    // order are refused.
    const ParseCase cases[] = {
        {"3/7/2009", true, "2009-03-07 00:00:00"},
        {"03/07/2009", true, "2009-03-07 00:00:00"},
        {" 12/31/1999 ", true, "1999-12-31 00:00:00"},
        {"2/29/2024", true, "2024-02-29 00:00:00"},
        {"1/1/999", true, "0999-01-01 00:00:00"},
        {"2/29/2023", false, ""},
        {"2/29/1900", false, ""},
        {"13/1/2009", false, ""},
        {"0/1/2009", false, ""},
        {"1/0/2009", false, ""},
        {"4/31/2009", false, ""},
        {"1/1", false, ""},
        {"1/1/2009/1", false, ""},
        {"//", false, ""},
        {"", false, ""},
        {"a/b/c", false, ""},
        {"-1/1/2009", false, ""},
        {"1.5/1/2009", false, ""},
        {"1/1/999999999", false, ""},
        {"2009-03-07", false, ""},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        // A known starting date, so a refused text can be shown to leave it unchanged.
        Date date = Date::fromTotalSeconds(3881606399);
        const Date before = date;
        EXPECT_EQ(ParseDate(QString::fromLatin1(c.text), date), c.ok);
        if (c.ok)
            EXPECT_EQ(date.SQLDateTime(), QString::fromLatin1(c.sqlDateTime));
        else
            EXPECT_EQ(date, before);
    }
}

TEST_F(DateTest, ParseDateTakesTheOffsetOfThatDay)
{
    Date date;
    // The default Date is now; parsing replaces it with midnight of July 1 in summer time.
    ASSERT_TRUE(ParseDate(QStringLiteral("7/1/2026"), date));
    EXPECT_EQ(date.GMTOffset(), 2.0);
    // 2026-07-01 00:00:00 at +2 is 1782856800.
    EXPECT_EQ(date.unixSeconds(), 1782856800); // 2026-06-30 22:00:00 UTC
    ASSERT_TRUE(ParseDate(QStringLiteral("1/1/2026"), date));
    // The same Date parsed again takes the winter offset of its new day.
    EXPECT_EQ(date.GMTOffset(), 1.0);
}

TEST_F(DateTest, SystemLocaleTexts)
{
    // The expected texts are the C locale's formats.
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("C"))
        << "run through ctest: LC_ALL is pinned";
    const Date winter = Date::fromTotalSeconds(3319247049); // 2009-03-07 05:04:09 CET
    EXPECT_EQ(winter.ShortDate(), QStringLiteral("7 Mar 2009"));
    EXPECT_EQ(winter.LongDate(), QStringLiteral("Saturday, 7 March 2009"));
    EXPECT_EQ(winter.ShortTime(), QStringLiteral("05:04:09"));
    EXPECT_EQ(winter.LongTime(), QStringLiteral("05:04:09 CET"));

    const Date summer = Date::fromTotalSeconds(3865710600); // 2026-07-01 00:30:00 CEST
    EXPECT_EQ(summer.LongTime(), QStringLiteral("00:30:00 CEST"));

    Date utc = summer;
    utc.setGMTOffset(0);
    EXPECT_EQ(utc.ShortDate(), QStringLiteral("30 Jun 2026"));
    // An offset of zero is named UTC, not by a zone abbreviation.
    EXPECT_EQ(utc.LongTime(), QStringLiteral("22:30:00 UTC"));

    Date india = winter;
    india.setGMTOffset(5.5);
    // 05:04:09 at +1 is 04:04:09 UTC, plus 5:30 gives 09:34:09; a fixed offset with no zone is
    // named by its hours and minutes.
    EXPECT_EQ(india.LongTime(), QStringLiteral("09:34:09 UTC+05:30"));
}

TEST_F(DateTest, QDateTimeRoundTrip)
{
    // 19800 seconds is 5.5 hours, an offset with no whole hour.
    const QDateTime source(QDate(2009, 3, 7), QTime(5, 4, 9), Qt::OffsetFromUTC, 19800);
    const Date date = Date::fromQDateTime(source);
    EXPECT_EQ(date.GMTOffset(), 5.5);
    EXPECT_EQ(date.SQLDateTime(), QStringLiteral("2009-03-07 05:04:09"));
    EXPECT_EQ(date.unixSeconds(), static_cast<double>(source.toSecsSinceEpoch()));
    // The QDateTime made back keeps the fixed offset, not Berlin local time.
    EXPECT_EQ(date.toQDateTime(), source);
    EXPECT_EQ(date.toQDateTime().offsetFromUtc(), 19800);

    const Date local = Date::fromTotalSeconds(3865710600);
    // Local time round trips through QDateTime to an equal Date.
    EXPECT_EQ(Date::fromQDateTime(local.toQDateTime()), local);

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const Date invalid = Date::fromQDateTime(QDateTime());
    // An invalid QDateTime gives the current time, so its moment cannot be before now.
    EXPECT_GE(invalid.unixSeconds(), static_cast<double>(now));
}

TEST_F(DateTest, UnsetIsAFixedPlaceholder)
{
    // Date::unset is the 1970 moment at offset 0, and two calls give equal values.
    const Date unset = Date::unset();
    EXPECT_EQ(unset.unixSeconds(), 0.0);
    EXPECT_EQ(unset.GMTOffset(), 0.0);
    EXPECT_EQ(unset.SQLDateTime(), QStringLiteral("1970-01-01 00:00:00"));
    EXPECT_EQ(unset, Date::unset());
}

TEST_F(DateTest, SetTimeOfDayIsHourThenMinuteThenSecond)
{
    const struct
    {
        double totalSeconds;
        int hour;
        int minute;
        int second;
    } cases[] = {
        {3852699630, 6, 45, 0}, // winter
        {3865710600, 23, 59, 0}, // summer
        {3865710600.25, 0, 0, 0}, // the fraction stays
        {3857596200, 2, 30, 0}, // the skipped hour keeps the offset
        {3852699630, 25, 61, 60}, // carries
        {3852699630, -1, -1, -1}, {1, 12, 0, 0},
    };
    // setTimeOfDay must equal setting hour, minute and second in that order, so each carry happens
    // at the same step.
    for (const auto &c : cases) {
        Date sequential = Date::fromTotalSeconds(c.totalSeconds);
        Date oneStep = sequential;
        sequential.setHour(c.hour);
        sequential.setMinute(c.minute);
        sequential.setSecond(c.second);
        oneStep.setTimeOfDay(c.hour, c.minute, c.second);
        EXPECT_EQ(oneStep, sequential) << c.totalSeconds << " " << c.hour << ":" << c.minute;
    }
}

// The offsets and zone names come from the zone rules loaded once; they must be what Qt's own
// local time (which reloads the zone each time) gives, from local mean time to far ahead.
TEST_F(DateTest, LocalTimeMatchesQtLocalTime)
{
    const QLocale locale = QLocale::system();
    const QString longFormat = locale.timeFormat(QLocale::LongFormat);
    // 1850 to 2150 in steps of a little over a week, which lands on every hour of the day.
    for (qint64 unix = -3786825600; unix < 5649004800; unix += 7 * 86400 + 3671) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(unix, Qt::LocalTime);
        const Date date = Date::fromQDateTime(local);
        // ASSERT stops at the first failing second instead of reporting thousands.
        ASSERT_EQ(date.GMTOffset(), local.offsetFromUtc() / 3600.0) << unix;
        ASSERT_EQ(date.LongTime(), locale.toString(local, longFormat)) << unix;
        // Only the fields are compared: in a repeated hour the wall clock maps back to its first
        // pass, whose offset can differ.
        const Date wall = Date::fromTotalSeconds(date.TotalSeconds());
        ASSERT_EQ(wall.SQLDateTime(), date.SQLDateTime()) << unix;
    }
}

TEST_F(DateTest, FollowsAChangeOfTheSystemZone)
{
    const double winter = 3319247049; // 2009-03-07 05:04:09
    qputenv("TZ", "America/New_York");
    // The Date made after this call must use New York's rules for the same wall clock.
    Date::systemZoneChanged();
    const Date newYork = Date::fromTotalSeconds(winter);
    qputenv("TZ", "Europe/Berlin");
    Date::systemZoneChanged();
    // A Date already made keeps its offset when the zone goes back; only new Dates take the
    // restored zone.
    EXPECT_EQ(newYork.GMTOffset(), -5.0);
    EXPECT_EQ(Date::fromTotalSeconds(winter).GMTOffset(), 1.0);
}

// A new Date's offset is worked out once for each second of the clock: around each
// daylight-saving change, in whichever order the seconds come and however often each one comes,
// the second before the change keeps the old offset and the change's own second takes the new one.
TEST_F(DateTest, NewDatesTakeTheOffsetOfTheirSecond)
{
    struct Case
    {
        const char *name;
        qint64 unixSeconds;
        double offsetHours;
    };
    // Summer time from 2026-03-29 01:00:00 UTC to 2026-10-25 01:00:00 UTC.
    const Case cases[] = {
        {"last second of winter", 1774745999, 1},
        {"first second of summer", 1774746000, 2},
        {"winter again", 1774745999, 1},
        {"summer again", 1774746000, 2},
        {"last second of summer", 1792889999, 2},
        {"first second of winter", 1792890000, 1},
        {"the repeated hour's second pass", 1792891800, 1},
        {"back before the change", 1792889999, 2},
        {"a year on, in winter", 1798761600, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int qtOffset
            = QDateTime::fromSecsSinceEpoch(c.unixSeconds, Qt::LocalTime).offsetFromUtc();
        // Three times each, so a second that has already been worked out must give the same offset
        // again.
        for (int time = 0; time < 3; ++time) {
            const Date made = Date::madeAt(c.unixSeconds);
            EXPECT_EQ(made.unixSeconds(), static_cast<double>(c.unixSeconds));
            EXPECT_EQ(made.GMTOffset(), c.offsetHours);
            EXPECT_EQ(made.GMTOffset(), qtOffset / 3600.0);
        }
    }
}

// A zone changed while running: at once when told, within the clock's second when not.
TEST_F(DateTest, NewDatesFollowAZoneChangedWhileRunning)
{
    const qint64 winter = 1767225600; // 2026-01-01 00:00:00 UTC
    struct Step
    {
        const char *zone;
        bool told;
        qint64 unixSeconds;
        double offsetHours;
    };
    // Told changes take effect in the same second; untold ones only from the next second, e.g.
    // Berlin at winter + 1 after Kolkata at winter.
    const Step steps[] = {
        {"Europe/Berlin", true, winter, 1},          {"America/New_York", true, winter, -5},
        {"Asia/Kolkata", true, winter, 5.5},         {"Europe/Berlin", false, winter + 1, 1},
        {"America/New_York", false, winter + 2, -5}, {"UTC", false, winter + 3, 0},
        {"Europe/Berlin", true, winter + 3, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.zone) + (step.told ? " told" : " not told"));
        qputenv("TZ", step.zone);
        if (step.told)
            Date::systemZoneChanged();
        // Asked twice, so the offset held for that second is also checked.
        EXPECT_EQ(Date::madeAt(step.unixSeconds).GMTOffset(), step.offsetHours);
        EXPECT_EQ(Date::madeAt(step.unixSeconds).GMTOffset(), step.offsetHours);
    }
    // The zone is set back so the SetUp check of later tests passes.
    qputenv("TZ", "Europe/Berlin");
    Date::systemZoneChanged();
}

} // namespace
