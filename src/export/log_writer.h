#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class WeatherItem;

// The log file's rows. The log is read by whatever program the user opens it with, so its columns,
// their order and their texts are fixed: the console's units and raw scales whatever the display
// units, a measurement the console marks as missing as an empty field, no quoting.
namespace exportWeather {

// The optional sensors whose columns are filled; the others stay empty.
struct LogSensors
{
    bool uv = false;
    bool solar = false;
    std::array<bool, 7> extraTemp{};

    // The station's sensors as the application holds them.
    static LogSensors fromApp();
};

constexpr int kLogColumnCount = 31;

// The separator of a log format: "," for "CSV", ";" for "SSV", a tab for "TSV"; none for any
// other format, which writes no rows.
std::optional<QChar> logSeparator(const QString &format);

// The 31 column names in their order.
QStringList logColumnNames();
// The 31 fields of one reading in column order.
QStringList logFields(const WeatherItem &item, const LogSensors &sensors);

// A line of fields joined by the separator, ended by the log's line end.
QString logLine(const QStringList &fields, QChar separator);

// Whether the current run of failed writes has been reported in the log.
extern bool logFailureReported;

} // namespace exportWeather
