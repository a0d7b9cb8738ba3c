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

} // namespace

StartupSettings readStartupSettings(plistDict &root)
{
    StartupSettings s;
    const auto exportNode = [&root](const char *key) -> plistDict & {
        return node(root, {"Export", key});
    };

    s.logfileCount = inRangeOr(node(root, {"Export", "File"}).GetInteger("Count", 0), 0,
                               kMaxLogCount, kLogCountOutOfRange);
    s.logfileEnabled = node(root, {"Export", "File"}).GetBoolean("Enabled", false);
    s.logfileName = usableLogFile(node(root, {"Export", "File"}).GetString("FileName", {}));
    s.logfileFormat = node(root, {"Export", "File"}).GetString("Format", "CSV");
    s.csvHeader = node(root, {"Export", "File"}).GetBoolean("CSVHeader", true);

    s.refreshRate
        = inRangeOr(root.GetInteger("RefreshRate", 60000), kMinTimerPeriod, kMaxTimerPeriod, 60000);
    s.automaticUpdates = root.GetBoolean("AutomaticUpdates", true);
    s.webServicesRefreshRate
        = inRangeOr(node(root, {"Export"}).GetInteger("WebServicesRefreshRate", 300000),
                    kMinTimerPeriod, kMaxTimerPeriod, 300000);

    // A station at 0, 0 has never been placed: CWOP stays off without its key being read.
    bool positionSet = coordinateNumber(node(root, {"Location"}).GetString("Latitude", "0")) != 0;
    if (!positionSet)
        positionSet = coordinateNumber(node(root, {"Location"}).GetString("Longitude", "0")) != 0;
    s.cwopEnabled = positionSet && exportNode("CWOP").GetBoolean("Enabled", false);
    s.cwopId = exportNode("CWOP").GetString("ID", {});
    s.cwopLastUpdated = exportNode("CWOP").GetString("LastUpdated", "Never");

    s.wupwsEnabled = exportNode("WeatherUnderground").GetBoolean("Enabled", false);
    s.wupwsId = exportNode("WeatherUnderground").GetString("ID", {});
    s.wupwsPassword = exportNode("WeatherUnderground").GetString("Password", {});
    s.wupwsLastUpdated = exportNode("WeatherUnderground").GetString("LastUpdated", "Never");
    s.wfyEnabled = exportNode("WeatherForYou").GetBoolean("Enabled", false);
    s.wfyId = exportNode("WeatherForYou").GetString("ID", {});
    s.wfyPassword = exportNode("WeatherForYou").GetString("Password", {});
    s.wfyLastUpdated = exportNode("WeatherForYou").GetString("LastUpdated", "Never");
    s.rokuEnabled = exportNode("Roku").GetBoolean("Enabled", false);
    s.rokuAddress = exportNode("Roku").GetString("Address", "127.0.0.1");
    s.twitterEnabled = exportNode("Twitter").GetBoolean("Enabled", false);
    s.twitterId = exportNode("Twitter").GetString("ID", {});
    s.twitterPassword = exportNode("Twitter").GetString("Password", {});
    s.twitterLastUpdated = exportNode("Twitter").GetString("LastUpdated", "Never");
    s.twitterStatusType = exportNode("Twitter").GetInteger("StatusType", 0);

    // The line settings are read here first only so that their keys exist in table order; the
    // values that count are read again below.
    node(root, {"Connection"}).GetInteger("Baud", 19200);
    node(root, {"Connection"}).GetInteger("Port", 0);

    s.sensorsUV = node(root, {"Sensors"}).GetBoolean("UV", false);
    s.sensorsSolar = node(root, {"Sensors"}).GetBoolean("Solar", false);
    const auto readFlags = [&root](auto &flags, const char *group, const QString &prefix) {
        for (std::size_t i = 0; i < flags.size(); ++i)
            flags[i]
                = node(root, {"Sensors", group}).GetBoolean(prefix + QString::number(i + 1), false);
    };
    readFlags(s.leafTemp, "Leaf", QStringLiteral("Temp"));
    readFlags(s.leafWetness, "Leaf", QStringLiteral("Wetness"));
    readFlags(s.soilTemp, "Soil", QStringLiteral("Temp"));
    readFlags(s.soilMoisture, "Soil", QStringLiteral("Moisture"));
    readFlags(s.extraTemp, "Other", QStringLiteral("Temp"));

    const auto latitude
        = coordinateText(node(root, {"Location"}).GetString("Latitude", "0"), false);
    const bool north = node(root, {"Location"}).GetBoolean("North", true);
    const auto longitude
        = coordinateText(node(root, {"Location"}).GetString("Longitude", "0"), true);
    const bool west = node(root, {"Location"}).GetBoolean("West", true);
    if (latitude && longitude) {
        s.latitude = *latitude + (north ? QLatin1Char('N') : QLatin1Char('S'));
        s.longitude = *longitude + (west ? QLatin1Char('W') : QLatin1Char('E'));
    } else {
        s.cwopEnabled = false;
    }

    s.rainMillimeters = node(root, {"Units"}).GetBoolean("Millimeters", false);
    s.tempCelsius = node(root, {"Units"}).GetBoolean("Celsius", false);
    s.windKPH = node(root, {"Units"}).GetBoolean("KPH", false);
    s.pressureMB = node(root, {"Units"}).GetBoolean("Millibars", false);

    s.baud = inRangeOr(node(root, {"Connection"}).GetInteger("Baud", 19200), 0, kMaxBaud, 19200);
    s.baudRate = baudRateForSetting(s.baud);
    s.portIndex = inRangeOr(node(root, {"Connection"}).GetInteger("Port", 0), 0, kMaxPortIndex, 0);
    return s;
}
