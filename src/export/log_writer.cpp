#include "log_writer.h"

#include "app.h"
#include "export_weather.h"
#include "missing_values.h"
#include "number_format.h"
#include "thread.h"
#include "weather_item.h"
#include "weather_mod.h"

#include <QFile>
#include <QFileInfo>

namespace exportWeather {

// Set after a failed write has been reported; cleared by the next write that succeeds, so each
// run of failures is reported once.
bool logFailureReported = false;

namespace {

const QString kTempPattern = QStringLiteral("##.##");

QString temperatureText(float storedF)
{
    if (weatherMod::isMissingTemperature(storedF))
        return {};
    return Format(static_cast<double>(storedF), kTempPattern);
}

QString sensorByteText(int value)
{
    return weatherMod::isMissingSensorByte(value) ? QString() : Str(value);
}

QString hundredthsText(int hundredths)
{
    return Str(hundredths / 100.0);
}

QString dateText(const Date &date, QString (Date::*text)() const)
{
    return weatherMod::isMissingDate(date) ? QString() : (date.*text)();
}

QString extraTempText(int storedF, bool present)
{
    if (!present || weatherMod::isMissingSensorTemperature(storedF))
        return {};
    return Format(static_cast<double>(storedF), kTempPattern);
}

void reportFailure(const QString &why)
{
    app().dbgOut(QStringLiteral("exportWeather: log not written: ") + why);
    if (logFailureReported)
        return;
    logFailureReported = true;
    qCWarning(lcExport).noquote() << "The log file could not be written (" << why
                                  << "); the readings are kept for the next try.";
}

// Takes the store's lock without ever parking on the event loop: there the lock is always free,
// since no fiber parks while holding it, and a write that would have to wait is skipped.
bool takeArrayLock()
{
    Semaphore &lock = app().arrayInUse;
    if (inFiber()) {
        lock.Signal();
        return true;
    }
    return lock.TrySignal();
}

// Gives back a unit taken before, on every way out.
class ReleaseOnExit
{
public:
    explicit ReleaseOnExit(Semaphore &semaphore) : m_semaphore(semaphore) { }
    ~ReleaseOnExit() { m_semaphore.Release(); }
    ReleaseOnExit(const ReleaseOnExit &) = delete;
    ReleaseOnExit &operator=(const ReleaseOnExit &) = delete;

private:
    Semaphore &m_semaphore;
};

// Appends the text in one write. A write that fails part-way is cut back to the file's size before
// it began, and a file this call created is removed again, so a failed write leaves the file as it
// was and the next try writes the same rows (with the header where the file is new) once.
bool appendToLog(const QString &path, const QByteArray &header, const QByteArray &rows,
                 QString &why)
{
    const QFileInfo info(path);
    const bool existed = info.exists();
    if (existed && !info.isWritable()) {
        why = QStringLiteral("the file is not writable");
        return false;
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        why = file.errorString();
        return false;
    }
    const qint64 sizeBefore = file.size();
    QByteArray text = existed ? QByteArray() : header;
    text += rows;

    const bool written = file.write(text) == text.size() && file.flush();
    if (written) {
        file.close();
        if (file.error() == QFileDevice::NoError)
            return true;
    }
    why = file.errorString();
    if (file.isOpen())
        file.close();
    if (!existed) {
        QFile::remove(path);
    } else if (!QFile::resize(path, sizeBefore)) {
        why += QStringLiteral("; the file could not be cut back to its former size");
    }
    return false;
}

} // namespace

LogSensors LogSensors::fromApp()
{
    const App &a = app();
    LogSensors sensors;
    sensors.uv = a.Sensors_UV;
    sensors.solar = a.Sensors_Solar;
    sensors.extraTemp = a.Sensors_Extra_Temp;
    return sensors;
}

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

QStringList logFields(const WeatherItem &item, const LogSensors &sensors)
{
    QStringList fields;
    fields.reserve(kLogColumnCount);
    fields << item.TimeStamp.SQLDateTime() << item.TimeStamp.ShortDate()
           << item.TimeStamp.LongTime();
    fields << temperatureText(item.Temp_Inside) << temperatureText(item.Temp_Outside);
    fields << sensorByteText(item.Humidity_Inside) << sensorByteText(item.Humidity_Outside);
    fields << hundredthsText(item.Rain_Day) << hundredthsText(item.Rain_Month)
           << hundredthsText(item.Rain_Year);
    fields << (weatherMod::isMissingRainRate(item.Rain_Rate) ? QString()
                                                             : hundredthsText(item.Rain_Rate));
    fields << hundredthsText(item.Rain_Storm);
    fields << dateText(item.Rain_Storm_StartDate, &Date::SQLDateTime);
    fields << sensorByteText(item.Wind_Speed) << sensorByteText(item.Wind_Speed_Avg);
    fields << (weatherMod::isMissingWord(item.Wind_Direction) ? QString()
                                                              : Str(item.Wind_Direction));
    fields << dateText(item.Sunrise, &Date::ShortTime) << dateText(item.Sunset, &Date::ShortTime);
    fields << (weatherMod::isMissingBarometer(item.BarometricPressure)
                   ? QString()
                   : Str(item.BarometricPressure));
    fields << temperatureText(item.Dewpoint);
    fields << (sensors.uv ? sensorByteText(item.UV_Index) : QString());
    for (int et : {item.ET_Day, item.ET_Month, item.ET_Year})
        fields << (sensors.solar ? Str(et) : QString());
    const int extra[7]
        = {item.Temp_Extra_1, item.Temp_Extra_2, item.Temp_Extra_3, item.Temp_Extra_4,
           item.Temp_Extra_5, item.Temp_Extra_6, item.Temp_Extra_7};
    for (int k = 0; k < 7; ++k)
        fields << extraTempText(extra[k], sensors.extraTemp[static_cast<std::size_t>(k)]);
    return fields;
}

QString logLine(const QStringList &fields, QChar separator)
{
    return fields.join(separator) + QLatin1Char('\n');
}

void exportWeatherToFile()
{
    App &a = app();
    a.dbgOut(QStringLiteral("exportWeather: exportWeather"));
    if (!config.logfile_enabled)
        return;
    if (logSeparator(config.logfile_format))
        export_CSV();
    else if (config.logfile_format == QLatin1String("XML"))
        export_XML();
    a.dbgOut(QStringLiteral("exportWeather: Refresh Weather"));
    weatherMod::refreshJustWeather();
}

bool export_CSV()
{
    App &a = app();
    a.dbgOut(QStringLiteral("exportWeather: doTheExport"));
    if (!takeArrayLock()) {
        reportFailure(QStringLiteral("the reading store is in use"));
        return false;
    }
    // The lock is held from before the file is opened until the store is emptied, and nothing in
    // between parks the fiber: a reading is either in this batch or stays for the next.
    const ReleaseOnExit held(a.arrayInUse);

    // An empty path or a folder means that no log file is set: nothing to report.
    const QString path = config.logfile_name;
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    const std::optional<QChar> separator = logSeparator(config.logfile_format);
    if (!separator)
        return false;

    QByteArray header;
    if (config.CSVHeader)
        header = logLine(logColumnNames(), *separator).toUtf8();
    const LogSensors sensors = LogSensors::fromApp();
    QByteArray rows;
    for (const weatherMod::WeatherReading &reading : weatherMod::WeatherArray)
        rows += logLine(logFields(*reading, sensors), *separator).toUtf8();

    QString why;
    if (!appendToLog(path, header, rows, why)) {
        reportFailure(why);
        return false;
    }
    logFailureReported = false;
    weatherMod::WeatherArray.clear();
    return true;
}

} // namespace exportWeather
