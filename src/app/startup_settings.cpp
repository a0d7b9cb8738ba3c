#include "startup_settings.h"

#include "baud_setting.h"
#include "coordinates.h"
#include "plist_dict.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kMinTimerPeriod = 15000;
constexpr int kMaxTimerPeriod = 86400000;
constexpr int kMaxLogCount = 96;
constexpr int kLogCountOutOfRange = 50;
constexpr int kMaxBaud = 230400;
constexpr int kMaxPortIndex = 60;

int inRangeOr(int value, int low, int high, int fallback)
{
    return value < low || value > high ? fallback : value;
}

// Each read walks from the root again, as every writer of the tree does.
plistDict &node(plistDict &root, std::initializer_list<const char *> path)
{
    plistDict *at = &root;
    for (const char *key : path)
        at = at->child(QString::fromLatin1(key));
    return *at;
}

// A log file the writer can create or append to: an absolute path, not a folder, in a folder
// that exists.
QString usableLogFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isAbsolute() || info.isDir() || !info.absoluteDir().exists())
        return {};
    return path;
}

// A value of the wrong type in a hand-edited or damaged file counts as missing: the setting takes
// its default and the file keeps what it holds.
int readInteger(plistDict &dict, const QString &key, int defaultValue)
{
    const QString type = dict.GetType(key);
    if (dict.Exists(key) && type != QLatin1String("integer") && type != QLatin1String("real"))
        return defaultValue;
    return dict.GetInteger(key, defaultValue);
}

bool readBoolean(plistDict &dict, const QString &key, bool defaultValue)
{
    if (dict.Exists(key) && dict.GetType(key) != QLatin1String("boolean"))
        return defaultValue;
    return dict.GetBoolean(key, defaultValue);
}

// Any scalar reads as its text; only a nested dictionary or array is out of place.
QString readString(plistDict &dict, const QString &key, const QString &defaultValue)
{
    const QString type = dict.GetType(key);
    if (dict.Exists(key) && (type == QLatin1String("dict") || type == QLatin1String("array")))
        return defaultValue;
    return dict.GetString(key, defaultValue);
}

} // namespace

StartupSettings readStartupSettings(plistDict &root)
{
    StartupSettings s;
    const auto exportNode = [&root](const char *key) -> plistDict & {
        return node(root, {"Export", key});
    };

    s.logfileCount = inRangeOr(readInteger(node(root, {"Export", "File"}), "Count", 0), 0,
                               kMaxLogCount, kLogCountOutOfRange);
    s.logfileEnabled = readBoolean(node(root, {"Export", "File"}), "Enabled", false);
    s.logfileName = usableLogFile(readString(node(root, {"Export", "File"}), "FileName", {}));
    s.logfileFormat = readString(node(root, {"Export", "File"}), "Format", "CSV");
    s.csvHeader = readBoolean(node(root, {"Export", "File"}), "CSVHeader", true);

    s.refreshRate = inRangeOr(readInteger(root, "RefreshRate", 60000), kMinTimerPeriod,
                              kMaxTimerPeriod, 60000);
    s.automaticUpdates = readBoolean(root, "AutomaticUpdates", true);
    s.webServicesRefreshRate
        = inRangeOr(readInteger(node(root, {"Export"}), "WebServicesRefreshRate", 300000),
                    kMinTimerPeriod, kMaxTimerPeriod, 300000);

    // A station at 0, 0 has never been placed: CWOP stays off without its key being read.
    bool positionSet = coordinateNumber(readString(node(root, {"Location"}), "Latitude", "0")) != 0;
    if (!positionSet)
        positionSet = coordinateNumber(readString(node(root, {"Location"}), "Longitude", "0")) != 0;
    s.cwopEnabled = positionSet && readBoolean(exportNode("CWOP"), "Enabled", false);
    s.cwopId = readString(exportNode("CWOP"), "ID", {});
    s.cwopLastUpdated = readString(exportNode("CWOP"), "LastUpdated", "Never");

    s.wupwsEnabled = readBoolean(exportNode("WeatherUnderground"), "Enabled", false);
    s.wupwsId = readString(exportNode("WeatherUnderground"), "ID", {});
    s.wupwsPassword = readString(exportNode("WeatherUnderground"), "Password", {});
    s.wupwsLastUpdated = readString(exportNode("WeatherUnderground"), "LastUpdated", "Never");
    s.wfyEnabled = readBoolean(exportNode("WeatherForYou"), "Enabled", false);
    s.wfyId = readString(exportNode("WeatherForYou"), "ID", {});
    s.wfyPassword = readString(exportNode("WeatherForYou"), "Password", {});
    s.wfyLastUpdated = readString(exportNode("WeatherForYou"), "LastUpdated", "Never");
    s.rokuEnabled = readBoolean(exportNode("Roku"), "Enabled", false);
    s.rokuAddress = readString(exportNode("Roku"), "Address", "127.0.0.1");
    s.twitterEnabled = readBoolean(exportNode("Twitter"), "Enabled", false);
    s.twitterId = readString(exportNode("Twitter"), "ID", {});
    s.twitterPassword = readString(exportNode("Twitter"), "Password", {});
    s.twitterLastUpdated = readString(exportNode("Twitter"), "LastUpdated", "Never");
    s.twitterStatusType = readInteger(exportNode("Twitter"), "StatusType", 0);

    // The line settings are read here first only so that their keys exist in table order; the
    // values that count are read again below.
    readInteger(node(root, {"Connection"}), "Baud", 19200);
    readInteger(node(root, {"Connection"}), "Port", 0);

    s.sensorsUV = readBoolean(node(root, {"Sensors"}), "UV", false);
    s.sensorsSolar = readBoolean(node(root, {"Sensors"}), "Solar", false);
    const auto readFlags = [&root](auto &flags, const char *group, const QString &prefix) {
        for (std::size_t i = 0; i < flags.size(); ++i)
            flags[i] = readBoolean(node(root, {"Sensors", group}), prefix + QString::number(i + 1),
                                   false);
    };
    readFlags(s.leafTemp, "Leaf", QStringLiteral("Temp"));
    readFlags(s.leafWetness, "Leaf", QStringLiteral("Wetness"));
    readFlags(s.soilTemp, "Soil", QStringLiteral("Temp"));
    readFlags(s.soilMoisture, "Soil", QStringLiteral("Moisture"));
    readFlags(s.extraTemp, "Other", QStringLiteral("Temp"));

    const auto latitude
        = coordinateText(readString(node(root, {"Location"}), "Latitude", "0"), false);
    const bool north = readBoolean(node(root, {"Location"}), "North", true);
    const auto longitude
        = coordinateText(readString(node(root, {"Location"}), "Longitude", "0"), true);
    const bool west = readBoolean(node(root, {"Location"}), "West", true);
    if (latitude && longitude) {
        s.latitude = *latitude + (north ? QLatin1Char('N') : QLatin1Char('S'));
        s.longitude = *longitude + (west ? QLatin1Char('W') : QLatin1Char('E'));
    } else {
        s.cwopEnabled = false;
    }

    s.rainMillimeters = readBoolean(node(root, {"Units"}), "Millimeters", false);
    s.tempCelsius = readBoolean(node(root, {"Units"}), "Celsius", false);
    s.windKPH = readBoolean(node(root, {"Units"}), "KPH", false);
    s.pressureMB = readBoolean(node(root, {"Units"}), "Millibars", false);

    s.baud = inRangeOr(readInteger(node(root, {"Connection"}), "Baud", 19200), 0, kMaxBaud, 19200);
    s.baudRate = baudRateForSetting(s.baud);
    s.portIndex
        = inRangeOr(readInteger(node(root, {"Connection"}), "Port", 0), 0, kMaxPortIndex, 0);
    return s;
}
