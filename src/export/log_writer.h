#pragma once

#include "shown_values.h"

#include <QString>
#include <QStringList>

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Date;
class WeatherItem;

// The log file's rows. The log is read by whatever program the user opens it with, so its columns,
// their order and their texts are fixed: the console's units and raw scales whatever the display
// units, a measurement the console marks as missing as an empty field, no quoting.
namespace exportWeather {

constexpr int kLogColumnCount = 31;

// The separator of a log format: "," for "CSV", ";" for "SSV", a tab for "TSV"; none for any
// other format, which writes no rows.
std::optional<QChar> logSeparator(const QString &format);

// The 31 column names in their order.
QStringList logColumnNames();
// A line of fields joined by the separator, ended by the log's line end.
QString logLine(const QStringList &fields, QChar separator);

// Formats rows straight into bytes. Of the optional sensors, only the fitted ones (UV, solar
// radiation, the extra temperatures) fill their columns; the others stay empty. Date and
// time texts are worked out once per day and zone offset and checked against the Date's own texts
// then; the row's own digits are written directly. One formatter serves one batch.
class LogRowFormatter
{
public:
    LogRowFormatter(const FittedSensors &sensors, char separator);
    void append(std::string &out, const WeatherItem &item);

private:
    struct Piece
    {
        enum Kind { Literal, Hour24, Hour12, Minute, Second, AmPm, Zone };
        Kind kind = Literal;
        int width = 1;
        std::string text;
    };
    struct Day
    {
        bool valid = false;
        std::int64_t day = 0;
        std::int64_t offset = 0;
        std::string sqlDate;
        std::string shortDate;
        std::string zone;
        // The long time of this day is the Date's own text for every row.
        bool longTimeByDate = false;
    };
    struct Cached
    {
        bool valid = false;
        double unixSeconds = 0;
        double offsetHours = 0;
        std::string text;
    };

    void appendTimeStamp(std::string &out, const Date &date);
    void renderLongTime(std::string &out, int secondOfDay) const;
    void appendCached(std::string &out, Cached &cache, const Date &date,
                      QString (Date::*text)() const);

    FittedSensors m_sensors;
    char m_separator;
    std::vector<Piece> m_longTime;
    bool m_longTimeRenderable = false;
    std::string m_am;
    std::string m_pm;
    Day m_day;
    Cached m_stormStart;
    Cached m_sunrise;
    Cached m_sunset;
};

// Whether a log may be written at the path: only a regular file, a path that does not exist yet,
// or a symbolic link that belongs to the user running the program to a regular file that does
// too. The reason when not; an empty path or a folder (no log file set) passes.
std::optional<QString> logPathRefusal(const QString &path);

// The check above for start-up, the settings sheet and the writer: a refusal is reported once per
// run of failures, as a failed write is, and the readings stay in the store. True when usable.
bool checkLogPath(const QString &path);

// Whether the current run of failed writes has been reported in the log.
extern bool logFailureReported;

} // namespace exportWeather
