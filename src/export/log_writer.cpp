#include "log_writer.h"

#include "debug_log.h"

#include "app.h"
#include "export_weather.h"
#include "missing_values.h"
#include "number_format.h"
#include "thread.h"
#include "weather_item.h"
#include "weather_mod.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exportWeather {

// Set after a failed write has been reported; cleared by the next write that succeeds, so each
// run of failures is reported once.
bool logFailureReported = false;

namespace {

const QString kTempPattern = QStringLiteral("##.##");

void reportFailure(const QString &why)
{
    qCDebug(lcExport).noquote() << QStringLiteral("exportWeather: log not written: ") + why;
    if (logFailureReported)
        return;
    logFailureReported = true;
    qCWarning(lcExport).noquote() << "The log file could not be written (" << why
                                  << "); the readings are kept for the next try.";
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What lies at a log path, looked at without following a last symbolic link first.
struct PathState
{
    bool exists = false;
    bool isLink = false;
    // The file rows would go to: the path itself, or the link's target.
    struct stat file = {};
};

// The one check of a log path. A FIFO, a device, a socket or a folder would block the writer or
// take rows somewhere they cannot be read back; a link is followed only where both it and its
// target are the user's, so the log cannot be turned into a way to append to another's file.
std::optional<QString> refusalOf(const QByteArray &native, PathState &state)
{
    state = PathState();
    struct stat link = {};
    if (::lstat(native.constData(), &link) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return errnoText(errno);
    }
    state.exists = true;
    state.isLink = S_ISLNK(link.st_mode);
    state.file = link;
    if (state.isLink) {
        if (link.st_uid != ::geteuid())
            return QStringLiteral("the path is a symbolic link that belongs to another user");
        if (::stat(native.constData(), &state.file) != 0)
            return QStringLiteral("the path is a symbolic link whose target cannot be reached");
        if (state.file.st_uid != ::geteuid())
            return QStringLiteral("the path is a symbolic link to a file of another user");
    }
    if (!S_ISREG(state.file.st_mode))
        return QStringLiteral("the path is not a regular file");
    return std::nullopt;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The log open for appending. It never blocks (a FIFO that slipped in after the check fails at
// once instead of waiting for a reader) and is the file the check passed: a path swapped in
// between is refused.
class LogFile
{
public:
    ~LogFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool open(const QByteArray &native, QString &why)
    {
        PathState state;
        if (const std::optional<QString> refusal = refusalOf(native, state)) {
            why = *refusal;
            return false;
        }
        constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
        if (!state.exists) {
            // O_EXCL with O_NOFOLLOW creates the file itself, never through a link.
            m_fd = ::open(native.constData(), kFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
            if (m_fd >= 0) {
                m_created = true;
                return opened(native, nullptr, why);
            }
            if (errno != EEXIST) {
                why = errnoText(errno);
                return false;
            }
            // Made by someone else meanwhile: it must pass the check like any existing file.
            if (const std::optional<QString> refusal = refusalOf(native, state)) {
                why = *refusal;
                return false;
            }
            if (!state.exists) {
                why = errnoText(ENOENT);
                return false;
            }
        }
        m_fd = ::open(native.constData(), kFlags | (state.isLink ? 0 : O_NOFOLLOW));
        if (m_fd < 0) {
            why = errnoText(errno);
            return false;
        }
        return opened(native, &state.file, why);
    }

    bool created() const { return m_created; }

    // Appends the bytes in full. On failure the file is put back as it was: cut back to its size
    // before, or, where this call created it, removed, provided the path still names that file.
    bool write(const std::string &bytes, QString &why)
    {
        const char *at = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, at, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                why = errnoText(n < 0 ? errno : ENOSPC);
                undo(why);
                return false;
            }
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // Ends the append; a close that reports a failure undoes it as a failed write does.
    bool close(QString &why)
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            why = errnoText(errno);
            undo(why);
            return false;
        }
        return true;
    }

private:
    bool opened(const QByteArray &native, const struct stat *checked, QString &why)
    {
        m_native = native;
        if (::fstat(m_fd, &m_opened) != 0) {
            why = errnoText(errno);
            return false;
        }
        if (!S_ISREG(m_opened.st_mode) || (checked && !sameFile(m_opened, *checked))) {
            why = QStringLiteral("the path changed while it was opened");
            ::close(m_fd);
            m_fd = -1;
            m_created = false;
            return false;
        }
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
        return true;
    }

    void undo(QString &why)
    {
        if (m_created) {
            struct stat now = {};
            if (::lstat(m_native.constData(), &now) == 0 && sameFile(now, m_opened))
                ::unlink(m_native.constData());
        } else {
            const int rc = m_fd >= 0 ? ::ftruncate(m_fd, m_opened.st_size)
                                     : ::truncate(m_native.constData(), m_opened.st_size);
            if (rc != 0)
                why += QStringLiteral("; the file could not be cut back to its former size");
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    int m_fd = -1;
    bool m_created = false;
    QByteArray m_native;
    struct stat m_opened = {};
};

void appendInt(std::string &out, std::int64_t value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

// Format with "##.##": rounded half away from zero to two places, no trailing zeros, at least
// one whole digit, no sign on a value that rounds to zero.
void appendTwoPlaces(std::string &out, double value)
{
    if (!std::isfinite(value)) {
        appendStr(out, value);
        return;
    }
    const ShortestDigits d = shortestDigits(value);
    // Whole digits with one spare place in front for a carry; at most two fraction places kept.
    constexpr int kRoom = 400;
    char whole[kRoom + 1];
    int wholeStart = 1;
    int wholeEnd = 1;
    char fraction[3] = {'0', '0', '0'};
    if (d.count > 0) {
        const int wholeDigits = std::max(d.pointPos, 0);
        if (wholeDigits > kRoom - 1) {
            out += Format(value, kTempPattern).toStdString();
            return;
        }
        for (int k = 0; k < wholeDigits; ++k)
            whole[wholeEnd++] = k < d.count ? d.digits[k] : '0';
        // The fraction's first three digits: digit k of the fraction is digits[pointPos + k].
        for (int k = 0; k < 3; ++k) {
            const int at = d.pointPos + k;
            fraction[k] = at >= 0 && at < d.count ? d.digits[at] : '0';
        }
    }
    int fractionCount = 2;
    if (fraction[2] >= '5') {
        int k = 1;
        for (; k >= 0; --k) {
            if (fraction[k] != '9') {
                ++fraction[k];
                break;
            }
            fraction[k] = '0';
        }
        if (k < 0) {
            int w = wholeEnd - 1;
            for (; w >= wholeStart; --w) {
                if (whole[w] != '9') {
                    ++whole[w];
                    break;
                }
                whole[w] = '0';
            }
            if (w < wholeStart)
                whole[--wholeStart] = '1';
        }
    }
    while (fractionCount > 0 && fraction[fractionCount - 1] == '0')
        --fractionCount;
    while (wholeStart < wholeEnd && whole[wholeStart] == '0')
        ++wholeStart;
    const bool isZero = wholeStart == wholeEnd && fractionCount == 0;
    if (d.negative && !isZero)
        out += '-';
    if (wholeStart == wholeEnd)
        out += '0';
    else
        out.append(whole + wholeStart, static_cast<std::size_t>(wholeEnd - wholeStart));
    if (fractionCount > 0) {
        out += '.';
        out.append(fraction, static_cast<std::size_t>(fractionCount));
    }
}

// Str of hundredths / 100: the decimal n / 100 is itself the shortest text that reads back, so it
// is written from the integer's digits without a round trip through binary.
void appendHundredths(std::string &out, int n)
{
    const auto value = static_cast<std::int64_t>(n);
    const std::int64_t magnitude = value < 0 ? -value : value;
    if (value < 0)
        out += '-';
    appendInt(out, magnitude / 100);
    const auto cents = static_cast<int>(magnitude % 100);
    if (cents == 0)
        return;
    out += '.';
    out += static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0)
        out += static_cast<char>('0' + cents % 10);
}

void appendTwoDigits(std::string &out, int n)
{
    out += static_cast<char>('0' + n / 10);
    out += static_cast<char>('0' + n % 10);
}

std::int64_t floorDivDay(std::int64_t seconds)
{
    std::int64_t q = seconds / 86400;
    if (seconds % 86400 != 0 && seconds < 0)
        --q;
    return q;
}

// The one locale the formatter reads its formats and texts from.
const QLocale &systemLocale()
{
    static const QLocale locale = QLocale::system();
    return locale;
}

void appendText(std::string &out, const QString &text)
{
    out += text.toStdString();
}

} // namespace

std::optional<QChar> logSeparator(const QString &format)
{
    if (format == QLatin1String("CSV"))
        return QLatin1Char(',');
    if (format == QLatin1String("SSV"))
        return QLatin1Char(';');
    if (format == QLatin1String("TSV"))
        return QLatin1Char('\t');
    return std::nullopt;
}

QStringList logColumnNames()
{
    return {QStringLiteral("TimeStamp"),
            QStringLiteral("Date"),
            QStringLiteral("Time"),
            QStringLiteral("TempInside"),
            QStringLiteral("TempOutside"),
            QStringLiteral("HumidityInside"),
            QStringLiteral("HumidityOutside"),
            QStringLiteral("RainDay"),
            QStringLiteral("RainMonth"),
            QStringLiteral("RainYear"),
            QStringLiteral("RainRate"),
            QStringLiteral("RainStorm"),
            QStringLiteral("RainStormStart"),
            QStringLiteral("WindSpeed"),
            QStringLiteral("WindSpeedAvg"),
            QStringLiteral("WindDirection"),
            QStringLiteral("Sunrise"),
            QStringLiteral("Sunset"),
            QStringLiteral("BarometricPressure"),
            QStringLiteral("Dewpoint"),
            QStringLiteral("UVIndex"),
            QStringLiteral("EvapDay"),
            QStringLiteral("EvapMonth"),
            QStringLiteral("EvapYear"),
            QStringLiteral("ExtraTemp1"),
            QStringLiteral("ExtraTemp2"),
            QStringLiteral("ExtraTemp3"),
            QStringLiteral("ExtraTemp4"),
            QStringLiteral("ExtraTemp5"),
            QStringLiteral("ExtraTemp6"),
            QStringLiteral("ExtraTemp7")};
}

QString logLine(const QStringList &fields, QChar separator)
{
    return fields.join(separator) + QLatin1Char('\n');
}

LogRowFormatter::LogRowFormatter(const FittedSensors &sensors, char separator)
    : m_sensors(sensors), m_separator(separator)
{
    // The long time format split once into the pieces a row fills in; a format with anything
    // this does not know takes the Date's own text for every row.
    const QLocale &locale = systemLocale();
    const QString format = locale.timeFormat(QLocale::LongFormat);
    bool twelveHour = false;
    m_longTimeRenderable = true;
    const auto literal = [this](const QString &text) {
        if (m_longTime.empty() || m_longTime.back().kind != Piece::Literal)
            m_longTime.push_back(Piece());
        m_longTime.back().text += text.toStdString();
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('\'')) {
                literal(QStringLiteral("'"));
                i += 2;
                continue;
            }
            const qsizetype close = format.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0) {
                m_longTimeRenderable = false;
                break;
            }
            literal(format.mid(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        const char letter = c.toLatin1();
        if (letter == 'h' || letter == 'H' || letter == 'm' || letter == 's') {
            Piece piece;
            piece.kind = letter == 'h' ? Piece::Hour12
                : letter == 'H'        ? Piece::Hour24
                : letter == 'm'        ? Piece::Minute
                                       : Piece::Second;
            piece.width = run >= 2 ? 2 : 1;
            m_longTime.push_back(piece);
            i += piece.width;
        } else if (letter == 'a' || letter == 'A') {
            const qsizetype used
                = i + 1 < format.size() && format.at(i + 1).toLower() == QLatin1Char('p') ? 2 : 1;
            const QString token = format.mid(i, used);
            m_am = locale.toString(QTime(0, 0), token).toStdString();
            m_pm = locale.toString(QTime(12, 0), token).toStdString();
            m_longTime.push_back(Piece{Piece::AmPm, 1, {}});
            twelveHour = true;
            i += used;
        } else if (letter == 't' && run == 1) {
            m_longTime.push_back(Piece{Piece::Zone, 1, {}});
            ++i;
        } else if (c.isLetter()) {
            m_longTimeRenderable = false;
            break;
        } else {
            literal(QString(c));
            ++i;
        }
    }
    if (!twelveHour) {
        for (Piece &piece : m_longTime) {
            if (piece.kind == Piece::Hour12)
                piece.kind = Piece::Hour24;
        }
    }
}

void LogRowFormatter::renderLongTime(std::string &out, int secondOfDay) const
{
    const int hour = secondOfDay / 3600;
    for (const Piece &piece : m_longTime) {
        int n = -1;
        switch (piece.kind) {
        case Piece::Literal:
            out += piece.text;
            break;
        case Piece::Hour24:
            n = hour;
            break;
        case Piece::Hour12:
            n = hour % 12 == 0 ? 12 : hour % 12;
            break;
        case Piece::Minute:
            n = secondOfDay / 60 % 60;
            break;
        case Piece::Second:
            n = secondOfDay % 60;
            break;
        case Piece::AmPm:
            out += hour < 12 ? m_am : m_pm;
            break;
        case Piece::Zone:
            out += m_day.zone;
            break;
        }
        if (n >= 0) {
            if (piece.width == 2 || n >= 10)
                appendTwoDigits(out, n);
            else
                out += static_cast<char>('0' + n);
        }
    }
}

// TimeStamp, Date and Time. The day's texts come from the Date once per day and offset, and the
// time of the first row of a day is checked against the Date's own text: where they differ, that
// day's rows take the Date's texts.
void LogRowFormatter::appendTimeStamp(std::string &out, const Date &date)
{
    const double unixSeconds = date.unixSeconds();
    const auto offset = static_cast<std::int64_t>(std::llround(date.GMTOffset() * 3600.0));
    const double wall = unixSeconds + static_cast<double>(offset);
    if (!std::isfinite(wall) || std::abs(wall) > 1e13) {
        appendText(out, date.SQLDateTime());
        out += m_separator;
        appendText(out, date.ShortDate());
        out += m_separator;
        appendText(out, date.LongTime());
        return;
    }
    const auto whole = static_cast<std::int64_t>(std::floor(wall));
    const std::int64_t day = floorDivDay(whole);
    const auto secondOfDay = static_cast<int>(whole - day * 86400);
    const std::size_t rowStart = out.size();
    if (!m_day.valid || m_day.day != day || m_day.offset != offset) {
        m_day = Day();
        m_day.valid = true;
        m_day.day = day;
        m_day.offset = offset;
        m_day.sqlDate = date.SQLDate().toStdString();
        m_day.shortDate = date.ShortDate().toStdString();
        // The zone as the Date names it: the local zone's name where the Date is in local time.
        const auto unixWhole = static_cast<qint64>(std::floor(unixSeconds));
        QDateTime shown = QDateTime::fromSecsSinceEpoch(unixWhole, Qt::LocalTime);
        if (shown.offsetFromUtc() != offset)
            shown = QDateTime::fromSecsSinceEpoch(unixWhole, Qt::OffsetFromUTC,
                                                  static_cast<int>(offset));
        m_day.zone = systemLocale().toString(shown, QStringLiteral("t")).toStdString();
        m_day.longTimeByDate = !m_longTimeRenderable;
        if (!m_day.longTimeByDate) {
            std::string probe;
            renderLongTime(probe, secondOfDay);
            m_day.longTimeByDate = probe != date.LongTime().toStdString();
        }
        std::string stamp = m_day.sqlDate;
        stamp += ' ';
        appendTwoDigits(stamp, secondOfDay / 3600);
        stamp += ':';
        appendTwoDigits(stamp, secondOfDay / 60 % 60);
        stamp += ':';
        appendTwoDigits(stamp, secondOfDay % 60);
        if (stamp != date.SQLDateTime().toStdString())
            m_day.valid = false;
    }
    if (!m_day.valid) {
        out.resize(rowStart);
        appendText(out, date.SQLDateTime());
        out += m_separator;
        appendText(out, date.ShortDate());
        out += m_separator;
        appendText(out, date.LongTime());
        return;
    }
    out += m_day.sqlDate;
    out += ' ';
    appendTwoDigits(out, secondOfDay / 3600);
    out += ':';
    appendTwoDigits(out, secondOfDay / 60 % 60);
    out += ':';
    appendTwoDigits(out, secondOfDay % 60);
    out += m_separator;
    out += m_day.shortDate;
    out += m_separator;
    if (m_day.longTimeByDate)
        appendText(out, date.LongTime());
    else
        renderLongTime(out, secondOfDay);
}

// A Date field that repeats from row to row (storm start, sunrise, sunset): its text is worked out
// again only when the Date changes.
void LogRowFormatter::appendCached(std::string &out, Cached &cache, const Date &date,
                                   QString (Date::*text)() const)
{
    if (weatherMod::isMissingDate(date))
        return;
    if (!cache.valid || cache.unixSeconds != date.unixSeconds()
        || cache.offsetHours != date.GMTOffset()) {
        cache.valid = true;
        cache.unixSeconds = date.unixSeconds();
        cache.offsetHours = date.GMTOffset();
        cache.text = (date.*text)().toStdString();
    }
    out += cache.text;
}

void LogRowFormatter::append(std::string &out, const WeatherItem &item)
{
    const char sep = m_separator;
    const auto temperature = [&out](float storedF) {
        if (!weatherMod::isMissingTemperature(storedF))
            appendTwoPlaces(out, static_cast<double>(storedF));
    };
    const auto sensorByte = [&out](int value) {
        if (!weatherMod::isMissingSensorByte(value))
            appendInt(out, value);
    };
    const auto hundredths = [&out](int value) { appendHundredths(out, value); };

    appendTimeStamp(out, item.TimeStamp);
    out += sep;
    temperature(item.Temp_Inside);
    out += sep;
    temperature(item.Temp_Outside);
    out += sep;
    sensorByte(item.Humidity_Inside);
    out += sep;
    sensorByte(item.Humidity_Outside);
    out += sep;
    hundredths(item.Rain_Day);
    out += sep;
    hundredths(item.Rain_Month);
    out += sep;
    hundredths(item.Rain_Year);
    out += sep;
    if (!weatherMod::isMissingRainRate(item.Rain_Rate))
        hundredths(item.Rain_Rate);
    out += sep;
    hundredths(item.Rain_Storm);
    out += sep;
    appendCached(out, m_stormStart, item.Rain_Storm_StartDate, &Date::SQLDateTime);
    out += sep;
    sensorByte(item.Wind_Speed);
    out += sep;
    sensorByte(item.Wind_Speed_Avg);
    out += sep;
    if (!weatherMod::isMissingWord(item.Wind_Direction))
        appendInt(out, item.Wind_Direction);
    out += sep;
    appendCached(out, m_sunrise, item.Sunrise, &Date::ShortTime);
    out += sep;
    appendCached(out, m_sunset, item.Sunset, &Date::ShortTime);
    out += sep;
    if (!weatherMod::isMissingBarometer(item.BarometricPressure))
        appendStr(out, item.BarometricPressure);
    out += sep;
    temperature(item.Dewpoint);
    out += sep;
    if (m_sensors.uv)
        sensorByte(item.UV_Index);
    for (int et : {item.ET_Day, item.ET_Month, item.ET_Year}) {
        out += sep;
        if (m_sensors.solar)
            appendInt(out, et);
    }
    const int extra[7]
        = {item.Temp_Extra_1, item.Temp_Extra_2, item.Temp_Extra_3, item.Temp_Extra_4,
           item.Temp_Extra_5, item.Temp_Extra_6, item.Temp_Extra_7};
    for (std::size_t k = 0; k < 7; ++k) {
        out += sep;
        // A whole number of degrees: its two-place text is the integer's.
        if (m_sensors.extraTemp[k] && !weatherMod::isMissingSensorTemperature(extra[k]))
            appendInt(out, extra[k]);
    }
    out += '\n';
}

std::optional<QString> logPathRefusal(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return std::nullopt;
    PathState state;
    return refusalOf(QFile::encodeName(path), state);
}

bool checkLogPath(const QString &path)
{
    const std::optional<QString> refusal = logPathRefusal(path);
    if (refusal)
        reportFailure(*refusal);
    return !refusal;
}

namespace {

// The poll's end, heard before the windows hear it.
class PollListener : public WindowObserver
{
public:
    void readingStored() override { logAfterPoll(); }
};

} // namespace

void listenToPolls()
{
    static PollListener listener;
    app().windows().addListener(&listener);
}

void logAfterPoll()
{
    static const QString prefix = QStringLiteral("weatherMod: refreshWeather");
    const int count = app().settings.logfileCount;
    const bool due = count > 0 && static_cast<long long>(weatherMod::unloggedCount()) - 1 >= count;
    if (due) {
        qCDebug(lcConsole).noquote() << prefix + QStringLiteral(": exportCount reached");
        exportWeatherToFile();
    } else {
        qCDebug(lcConsole).noquote() << prefix + QStringLiteral(": exportCount below threshold");
    }
}

bool logWritePending()
{
    if (app().settings.logfileCount <= 0)
        return false;
    // The event loop and the close fiber only look: no holder of this lock ever parks with it.
    return weatherMod::unloggedCount() > 0;
}

void exportWeatherToFile()
{
    qCDebug(lcExport).noquote() << QStringLiteral("exportWeather: exportWeather");
    if (!app().settings.logfileEnabled)
        return;
    if (logSeparator(app().settings.logfileFormat))
        export_CSV();
    else if (app().settings.logfileFormat == QLatin1String("XML"))
        export_XML();
    qCDebug(lcExport).noquote() << QStringLiteral("exportWeather: Refresh Weather");
    weatherMod::refreshJustWeather();
}

namespace {

// Appends the readings to the log file; true when every row was written and the file closed.
bool writeRows(const weatherMod::UnloggedReadings &readings)
{
    // An empty path or a folder means that no log file is set: nothing to report.
    const QString path = app().settings.logfileName;
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    const std::optional<QChar> separator = logSeparator(app().settings.logfileFormat);
    if (!separator)
        return false;

    // Opened without blocking and checked first, so that a FIFO or another's file never holds up
    // the event loop or takes the rows.
    LogFile file;
    QString why;
    if (!file.open(QFile::encodeName(path), why)) {
        reportFailure(why);
        return false;
    }
    // The rows go out in chunks of a few pages: the buffer stays small and warm however large
    // the store, and a chunk that fails undoes the whole batch.
    constexpr std::size_t kChunk = 64 * 1024;
    std::string text;
    text.reserve(kChunk + 4096);
    if (file.created() && app().settings.csvHeader)
        text = logLine(logColumnNames(), *separator).toStdString();
    LogRowFormatter rows(FittedSensors::fromApp(), static_cast<char>(separator->unicode()));
    const bool allRows = readings.forEach([&](const WeatherItem &reading) {
        rows.append(text, reading);
        if (text.size() < kChunk)
            return true;
        if (!file.write(text, why))
            return false;
        text.clear();
        return true;
    });
    if (!allRows || !file.write(text, why) || !file.close(why)) {
        reportFailure(why);
        return false;
    }
    logFailureReported = false;
    return true;
}

} // namespace

bool export_CSV()
{
    qCDebug(lcExport).noquote() << QStringLiteral("exportWeather: doTheExport");
    // The store is held from before the file is opened until it is emptied, and nothing in
    // between parks the fiber: a reading is either in this batch or stays for the next. On the
    // event loop the lock is always free, since no holder parks with it; a write that would have
    // to wait there is skipped.
    const weatherMod::UnloggedWrite written = weatherMod::writeUnlogged(
        [](const weatherMod::UnloggedReadings &readings) { return writeRows(readings); });
    if (written == weatherMod::UnloggedWrite::Busy)
        reportFailure(QStringLiteral("the reading store is in use"));
    return written == weatherMod::UnloggedWrite::Emptied;
}

} // namespace exportWeather
