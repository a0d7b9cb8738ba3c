#include "settings_model.h"

#include "app.h"
#include "baud_setting.h"
#include "coordinates.h"
#include "export_weather.h"
#include "log_writer.h"
#include "plist.h"
#include "plist_dict.h"
#include "timer.h"

#include <QDir>
#include <QFileInfo>

#include <initializer_list>

namespace settingsModel {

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

// Each access walks from the root again, as every user of the tree does.
plistDict &node(plistDict &root, std::initializer_list<const char *> path)
{
    plistDict *at = &root;
    for (const char *key : path)
        at = at->child(QString::fromLatin1(key));
    return *at;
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

// A station at 0, 0 has never been placed.
bool positionSet(const QString &latitudeText, const QString &longitudeText)
{
    return coordinateNumber(latitudeText) != 0 || coordinateNumber(longitudeText) != 0;
}

QString numbered(const char *prefix, std::size_t i)
{
    return QLatin1String(prefix) + QString::number(i + 1);
}

// The settings that a running object holds a copy of, each paired with its member of the value:
// apply copies the value's members into the running objects, current copies them back. `copy`
// takes the value's member first.
template<typename Value, typename Running, typename State, typename Copy>
void eachHeldAlso(Value &value, Running &ew, State &a, Copy copy)
{
    copy(value.logfileCount, ew.logfile_count);
    copy(value.logfileEnabled, ew.logfile_enabled);
    copy(value.logfileName, ew.logfile_name);
    copy(value.logfileFormat, ew.logfile_format);
    copy(value.csvHeader, ew.CSVHeader);
    copy(value.cwopEnabled, ew.CWOP.enabled);
    copy(value.cwopId, ew.CWOP.ID);
    copy(value.cwopLastUpdated, ew.CWOP.lastupdated);
    copy(value.wupwsEnabled, ew.WUPWS.enabled);
    copy(value.wupwsId, ew.WUPWS.ID);
    copy(value.wupwsPassword, ew.WUPWS.password);
    copy(value.wupwsLastUpdated, ew.WUPWS.lastupdated);
    copy(value.wfyEnabled, ew.WFY.enabled);
    copy(value.wfyId, ew.WFY.ID);
    copy(value.wfyPassword, ew.WFY.password);
    copy(value.wfyLastUpdated, ew.WFY.lastupdated);
    copy(value.rokuEnabled, ew.Roku.enabled);
    copy(value.rokuAddress, ew.Roku.address);
    copy(value.twitterEnabled, ew.Twitter.enabled);
    copy(value.twitterId, ew.Twitter.ID);
    copy(value.twitterPassword, ew.Twitter.password);
    copy(value.twitterLastUpdated, ew.Twitter.lastupdated);
    copy(value.twitterStatusType, ew.Twitter_StatusType_Actual);
    copy(value.sensors, a.sensors);
}

} // namespace

QString usableLogFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isAbsolute() || info.isDir() || !info.absoluteDir().exists())
        return {};
    return path;
}

SettingsValue read(plistDict &root)
{
    SettingsValue s;
    const auto exportNode = [&root](const char *key) -> plistDict & {
        return node(root, {"Export", key});
    };

    s.logfileCount = inRangeOr(readInteger(node(root, {"Export", "File"}), "Count", 0), 0,
                               kMaxLogCount, kLogCountOutOfRange);
    s.logfileEnabled = readBoolean(node(root, {"Export", "File"}), "Enabled", false);
    s.logfileText = readString(node(root, {"Export", "File"}), "FileName", {});
    s.logfileFormat = readString(node(root, {"Export", "File"}), "Format", "CSV");
    s.csvHeader = readBoolean(node(root, {"Export", "File"}), "CSVHeader", true);

    s.refreshRate = inRangeOr(readInteger(root, "RefreshRate", 60000), kMinTimerPeriod,
                              kMaxTimerPeriod, 60000);
    s.automaticUpdates = readBoolean(root, "AutomaticUpdates", true);
    s.webServicesRefreshRate
        = inRangeOr(readInteger(node(root, {"Export"}), "WebServicesRefreshRate", 300000),
                    kMinTimerPeriod, kMaxTimerPeriod, 300000);

    // An unplaced station keeps CWOP off without its switch being read, so a fresh tree does not
    // gain the key; the longitude is read only when the latitude alone does not tell.
    bool placed = coordinateNumber(readString(node(root, {"Location"}), "Latitude", "0")) != 0;
    if (!placed)
        placed = coordinateNumber(readString(node(root, {"Location"}), "Longitude", "0")) != 0;
    s.cwopEnabled = placed && readBoolean(exportNode("CWOP"), "Enabled", false);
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

    s.sensors.uv = readBoolean(node(root, {"Sensors"}), "UV", false);
    s.sensors.solar = readBoolean(node(root, {"Sensors"}), "Solar", false);
    const auto readFlags = [&root](auto &flags, const char *group, const char *prefix) {
        for (std::size_t i = 0; i < flags.size(); ++i)
            flags[i] = readBoolean(node(root, {"Sensors", group}), numbered(prefix, i), false);
    };
    readFlags(s.sensors.leafTemp, "Leaf", "Temp");
    readFlags(s.sensors.leafWetness, "Leaf", "Wetness");
    readFlags(s.sensors.soilTemp, "Soil", "Temp");
    readFlags(s.sensors.soilMoisture, "Soil", "Moisture");
    readFlags(s.sensors.extraTemp, "Other", "Temp");

    s.latitudeText = readString(node(root, {"Location"}), "Latitude", "0");
    s.north = readBoolean(node(root, {"Location"}), "North", true);
    s.longitudeText = readString(node(root, {"Location"}), "Longitude", "0");
    s.west = readBoolean(node(root, {"Location"}), "West", true);

    s.units.millimeters = readBoolean(node(root, {"Units"}), "Millimeters", false);
    s.units.celsius = readBoolean(node(root, {"Units"}), "Celsius", false);
    s.units.kph = readBoolean(node(root, {"Units"}), "KPH", false);
    s.units.millibars = readBoolean(node(root, {"Units"}), "Millibars", false);

    s.baud = inRangeOr(readInteger(node(root, {"Connection"}), "Baud", 19200), 0, kMaxBaud, 19200);
    s.portIndex
        = inRangeOr(readInteger(node(root, {"Connection"}), "Port", 0), 0, kMaxPortIndex, 0);
    settle(s);
    return s;
}

SettingsValue current()
{
    const App &a = app();
    const exportWeather::Settings &running = exportWeather::config;
    SettingsValue value;

    eachHeldAlso(value, running, a, [](auto &to, const auto &from) { to = from; });
    value.logfileText = running.logfile_name.isEmpty()
        ? QString()
        : QFileInfo(running.logfile_name).absoluteFilePath();

    value.refreshRate = a.timer_Refresh ? a.timer_Refresh->Period() : 0;
    value.automaticUpdates = a.timer_Refresh ? a.timer_Refresh->Enabled() : true;
    value.webServicesRefreshRate
        = a.timer_WebServicesRefresh ? a.timer_WebServicesRefresh->Period() : 0;

    value.sqlEnabled = a.SQL_enabled;
    value.units = a.units;

    // The position as typed lives only in the tree; without a tree the sheet opens empty.
    value.latitudeText.clear();
    value.longitudeText.clear();
    if (a.myPrefs && a.myPrefs->root) {
        plistDict &root = *a.myPrefs->root;
        value.latitudeText = node(root, {"Location"}).GetString(QStringLiteral("Latitude"), {});
        value.north = node(root, {"Location"}).GetBoolean(QStringLiteral("North"), true);
        value.longitudeText = node(root, {"Location"}).GetString(QStringLiteral("Longitude"), {});
        value.west = node(root, {"Location"}).GetBoolean(QStringLiteral("West"), true);
    }
    value.latitude = a.location.latitude;
    value.longitude = a.location.longitude;
    return value;
}

void settle(SettingsValue &value)
{
    value.logfileName = usableLogFile(value.logfileText);
    const std::optional<QString> latitude = coordinateText(value.latitudeText, false);
    const std::optional<QString> longitude = coordinateText(value.longitudeText, true);
    if (latitude && longitude) {
        value.latitude = *latitude + (value.north ? QLatin1Char('N') : QLatin1Char('S'));
        value.longitude = *longitude + (value.west ? QLatin1Char('W') : QLatin1Char('E'));
    } else {
        value.latitude.clear();
        value.longitude.clear();
    }
    // No station stands at a position beyond the poles or the date line, and one at 0, 0 was
    // never placed: CWOP has no position to send for either.
    if (value.latitude.isEmpty() || !positionSet(value.latitudeText, value.longitudeText))
        value.cwopEnabled = false;
    value.baudRate = baudRateForSetting(value.baud);
}

void write(plistDict &root, const SettingsValue &value, bool withConnection)
{
    const auto setInteger = [&root](std::initializer_list<const char *> path, const QString &key,
                                    int number) { node(root, path).SetInteger(key, number); };
    const auto setBoolean = [&root](std::initializer_list<const char *> path, const QString &key,
                                    bool flag) { node(root, path).SetBoolean(key, flag); };
    const auto setString = [&root](std::initializer_list<const char *> path, const QString &key,
                                   const QString &text) { node(root, path).SetString(key, text); };
    // The keyring holds the password; the key stays, empty, for the file's readers.
    const auto keepPasswordKey = [&root](const char *service) {
        plistDict &dict = node(root, {"Export", service});
        if (!dict.Exists(QStringLiteral("Password")))
            dict.SetString(QStringLiteral("Password"), QString());
    };

    setInteger({}, "RefreshRate", value.refreshRate);
    setBoolean({}, "AutomaticUpdates", value.automaticUpdates);
    if (withConnection) {
        setInteger({"Connection"}, "Baud", value.baud);
        setInteger({"Connection"}, "Port", value.portIndex);
    }

    setString({"Export", "File"}, "FileName", value.logfileText);
    setBoolean({"Export", "File"}, "CSVHeader", value.csvHeader);
    setString({"Export", "File"}, "Format", value.logfileFormat);
    setInteger({"Export", "File"}, "Count", value.logfileCount);
    setBoolean({"Export", "File"}, "Enabled", value.logfileEnabled);

    setBoolean({"Export", "SQL"}, "Enabled", value.sqlEnabled);
    setString({"Export", "SQL"}, "DBName", value.sqlDbName);
    setBoolean({"Export", "Graphics"}, "Enabled", value.graphicsEnabled);
    setString({"Export", "Graphics"}, "FolderName", value.graphicsFolderName);
    setBoolean({"Export", "Growl"}, "Enabled", value.growlEnabled);

    setInteger({"Export"}, "WebServicesRefreshRate", value.webServicesRefreshRate);

    setBoolean({"Export", "CWOP"}, "Enabled", value.cwopEnabled);
    setString({"Export", "CWOP"}, "ID", value.cwopId);
    setBoolean({"Export", "WeatherUnderground"}, "Enabled", value.wupwsEnabled);
    setString({"Export", "WeatherUnderground"}, "ID", value.wupwsId);
    keepPasswordKey("WeatherUnderground");
    setBoolean({"Export", "Roku"}, "Enabled", value.rokuEnabled);
    setString({"Export", "Roku"}, "Address", value.rokuAddress);
    setBoolean({"Export", "WeatherForYou"}, "Enabled", value.wfyEnabled);
    setString({"Export", "WeatherForYou"}, "ID", value.wfyId);
    keepPasswordKey("WeatherForYou");
    setBoolean({"Export", "Twitter"}, "Enabled", value.twitterEnabled);
    setString({"Export", "Twitter"}, "ID", value.twitterId);
    keepPasswordKey("Twitter");
    setInteger({"Export", "Twitter"}, "StatusType", value.twitterStatusType);

    setString({"Location"}, "Latitude", value.latitudeText);
    setBoolean({"Location"}, "North", value.north);
    setString({"Location"}, "Longitude", value.longitudeText);
    setBoolean({"Location"}, "West", value.west);

    setBoolean({"Sensors"}, "UV", value.sensors.uv);
    setBoolean({"Sensors"}, "Solar", value.sensors.solar);
    const auto writeFlags = [&](const auto &flags, const char *group, const char *prefix) {
        for (std::size_t i = 0; i < flags.size(); ++i)
            setBoolean({"Sensors", group}, numbered(prefix, i), flags[i]);
    };
    writeFlags(value.sensors.leafTemp, "Leaf", "Temp");
    writeFlags(value.sensors.leafWetness, "Leaf", "Wetness");
    writeFlags(value.sensors.soilTemp, "Soil", "Temp");
    writeFlags(value.sensors.soilMoisture, "Soil", "Moisture");
    writeFlags(value.sensors.extraTemp, "Other", "Temp");

    setBoolean({"Units"}, "Millimeters", value.units.millimeters);
    setBoolean({"Units"}, "Celsius", value.units.celsius);
    setBoolean({"Units"}, "KPH", value.units.kph);
    setBoolean({"Units"}, "Millibars", value.units.millibars);
}

void apply(const SettingsValue &value)
{
    App &a = app();
    // "No Automatic Updates" keeps the period and only leaves the timer off.
    if (a.timer_Refresh) {
        a.timer_Refresh->setPeriod(value.refreshRate);
        a.timer_Refresh->setEnabled(value.automaticUpdates);
    }
    if (a.timer_WebServicesRefresh)
        a.timer_WebServicesRefresh->setPeriod(value.webServicesRefreshRate);

    exportWeather::Settings &ew = exportWeather::config;
    eachHeldAlso(value, ew, a, [](const auto &from, auto &to) { to = from; });
    // A path the log cannot be written at is reported now; it is kept, so the readings reach it
    // once it is mended.
    if (ew.logfile_enabled)
        exportWeather::checkLogPath(ew.logfile_name);
    ew.Twitter_StatusType_ToUse = ew.Twitter_StatusType_Actual;

    a.location = {value.latitude, value.longitude};
    a.units.millimeters = value.units.millimeters;
    a.units.celsius = value.units.celsius;
    a.units.kph = value.units.kph;
    a.units.millibars = value.units.millibars;
    a.updateUnitStrings();
}

} // namespace settingsModel
