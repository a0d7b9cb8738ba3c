#include "settings_model.h"

#include "app.h"
#include "baud_setting.h"
#include "coordinates.h"
#include "export_weather.h"
#include "log_writer.h"
#include "plist.h"
#include "plist_dict.h"
#include "timer.h"
#include "upload_requests.h"
#include "upload_services.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace settingsModel {

namespace {

constexpr int kMinTimerPeriod = 15000;
constexpr int kMaxTimerPeriod = 86400000;
constexpr int kMaxLogCount = 96;
constexpr int kLogCountOutOfRange = 50;
constexpr int kMaxBaud = 230400;
constexpr int kMaxPortIndex = 60;

// Where a setting lives in the tree: the dictionaries below the root, then its key. A row of
// sensor switches names the key's stem; its keys are the stem numbered from 1.
struct KeyPath
{
    std::array<const char *, 3> names{};
    std::size_t size = 0;

    constexpr KeyPath(std::initializer_list<const char *> path)
    {
        for (const char *name : path)
            names.at(size++) = name;
    }
    QString key() const { return QString::fromLatin1(names.at(size - 1)); }
};

// Each access walks from the root again, as every user of the tree does.
plistDict &node(plistDict &root, const KeyPath &path)
{
    plistDict *at = &root;
    for (std::size_t i = 0; i + 1 < path.size; ++i)
        at = at->child(QString::fromLatin1(path.names.at(i)));
    return *at;
}

// A member of the value, reached through nested members (the sensors', the units'). Its default is
// the member's initial value in SettingsValue.
template<auto... members>
struct Member
{
    static auto &in(SettingsValue &value) { return (value.*....*members); }
    static const auto &in(const SettingsValue &value) { return (value.*....*members); }
    using Type = std::remove_cvref_t<decltype(in(std::declval<SettingsValue &>()))>;
};

// A member of one account of the value.
template<std::size_t service, auto member>
struct AccountMember
{
    static auto &in(SettingsValue &value) { return value.accounts[service].*member; }
    static const auto &in(const SettingsValue &value) { return value.accounts[service].*member; }
};

// A stored integer outside [low, high] reads as `outside`.
struct Range
{
    int low;
    int high;
    int outside;
};

enum class Written {
    Always,
    // Only with the line settings of a passed port test.
    WithConnection,
    // The keyring holds the password: the key is only created, empty, for the file's readers.
    KeptEmpty,
    Never,
};

template<typename T>
struct Options
{
    // Place in the start-up reading order, which is the order a fresh tree gains its keys in;
    // 0: never read.
    int readStep = 0;
    Written written = Written::Always;
    // Read only for a placed station: an unplaced one keeps its default.
    bool whenPlaced = false;
    std::optional<Range> range{};
    // The default, where it is not the member's initial value (an account's, which the service
    // table gives).
    const char *fallback = nullptr;
};

template<typename T>
struct Field
{
    KeyPath path;
    T &(*member)(SettingsValue &);
    const T &(*view)(const SettingsValue &);
    Options<T> options;
};

template<auto... members>
using FieldOf = Field<typename Member<members...>::Type>;

template<auto... members>
constexpr FieldOf<members...> field(KeyPath path,
                                    Options<typename Member<members...>::Type> options = {})
{
    return {path, &Member<members...>::in, &Member<members...>::in, options};
}

using Flags4 = std::array<bool, 4>;
using Flags7 = std::array<bool, 7>;
using AnyField
    = std::variant<Field<int>, Field<bool>, Field<QString>, Field<Flags4>, Field<Flags7>>;

using V = SettingsValue;

// The position's rows, which the CWOP switch's reading and current() use by name.
constexpr auto kLatitude = field<&V::latitudeText>({"Location", "Latitude"}, {.readStep = 36});
constexpr auto kNorth = field<&V::north>({"Location", "North"}, {.readStep = 37});
constexpr auto kLongitude = field<&V::longitudeText>({"Location", "Longitude"}, {.readStep = 38});
constexpr auto kWest = field<&V::west>({"Location", "West"}, {.readStep = 39});

// Every setting the tree holds, in the sheet's order, which is the order write creates the keys
// of a fresh tree in: these rows, the accounts' rows (allFields), then the rows after them.
const std::array kHead = std::to_array<AnyField>({
    field<&V::refreshRate>(
        {"RefreshRate"}, {.readStep = 6, .range = Range{kMinTimerPeriod, kMaxTimerPeriod, 60000}}),
    field<&V::automaticUpdates>({"AutomaticUpdates"}, {.readStep = 7}),
    field<&V::baud>(
        {"Connection", "Baud"},
        {.readStep = 27, .written = Written::WithConnection, .range = Range{0, kMaxBaud, 19200}}),
    field<&V::portIndex>(
        {"Connection", "Port"},
        {.readStep = 28, .written = Written::WithConnection, .range = Range{0, kMaxPortIndex, 0}}),

    field<&V::logfileText>({"Export", "File", "FileName"}, {.readStep = 3}),
    field<&V::csvHeader>({"Export", "File", "CSVHeader"}, {.readStep = 5}),
    field<&V::logfileFormat>({"Export", "File", "Format"}, {.readStep = 4}),
    field<&V::logfileCount>({"Export", "File", "Count"},
                            {.readStep = 1, .range = Range{0, kMaxLogCount, kLogCountOutOfRange}}),
    field<&V::logfileEnabled>({"Export", "File", "Enabled"}, {.readStep = 2}),

    field<&V::sqlEnabled>({"Export", "SQL", "Enabled"}),
    field<&V::sqlDbName>({"Export", "SQL", "DBName"}),
    field<&V::graphicsEnabled>({"Export", "Graphics", "Enabled"}),
    field<&V::graphicsFolderName>({"Export", "Graphics", "FolderName"}),
    field<&V::growlEnabled>({"Export", "Growl", "Enabled"}),

    field<&V::webServicesRefreshRate>(
        {"Export", "WebServicesRefreshRate"},
        {.readStep = 8, .range = Range{kMinTimerPeriod, kMaxTimerPeriod, 300000}}),
});

// Start-up reads the accounts after the head's rows, service by service in the table's order, and
// the rows after them from step 26 on.
constexpr int kAccountsReadStep = 9;
static_assert(kAccountsReadStep + static_cast<int>(kUploadServiceCount) <= 26);

const std::array kTail = std::to_array<AnyField>({
    field<&V::twitterStatusType>({"Export", "Twitter", "StatusType"}, {.readStep = 26}),

    kLatitude,
    kNorth,
    kLongitude,
    kWest,

    field<&V::sensors, &FittedSensors::uv>({"Sensors", "UV"}, {.readStep = 29}),
    field<&V::sensors, &FittedSensors::solar>({"Sensors", "Solar"}, {.readStep = 30}),
    field<&V::sensors, &FittedSensors::leafTemp>({"Sensors", "Leaf", "Temp"}, {.readStep = 31}),
    field<&V::sensors, &FittedSensors::leafWetness>({"Sensors", "Leaf", "Wetness"},
                                                    {.readStep = 32}),
    field<&V::sensors, &FittedSensors::soilTemp>({"Sensors", "Soil", "Temp"}, {.readStep = 33}),
    field<&V::sensors, &FittedSensors::soilMoisture>({"Sensors", "Soil", "Moisture"},
                                                     {.readStep = 34}),
    field<&V::sensors, &FittedSensors::extraTemp>({"Sensors", "Other", "Temp"}, {.readStep = 35}),

    field<&V::units, &DisplayUnits::millimeters>({"Units", "Millimeters"}, {.readStep = 40}),
    field<&V::units, &DisplayUnits::celsius>({"Units", "Celsius"}, {.readStep = 41}),
    field<&V::units, &DisplayUnits::kph>({"Units", "KPH"}, {.readStep = 42}),
    field<&V::units, &DisplayUnits::millibars>({"Units", "Millibars"}, {.readStep = 43}),
});

// One service's rows: its switch, its ID (or address), its password and the time of its last
// upload, each where the service has it.
template<std::size_t service>
void addAccountFields(std::vector<AnyField> &rows)
{
    const exportWeather::UploadService &row = exportWeather::uploadServices()[service];
    const auto at = [&row](const char *key) { return KeyPath{"Export", row.node, key}; };
    // The table's order, key after key within a service.
    const int step = kAccountsReadStep + static_cast<int>(service);
    rows.push_back(Field<bool>{at("Enabled"),
                               &AccountMember<service, &Account::enabled>::in,
                               &AccountMember<service, &Account::enabled>::in,
                               {.readStep = step, .whenPlaced = row.needsPosition}});
    rows.push_back(Field<QString>{at(row.idKey),
                                  &AccountMember<service, &Account::ID>::in,
                                  &AccountMember<service, &Account::ID>::in,
                                  {.readStep = step, .fallback = row.idDefault}});
    if (row.hasPassword)
        rows.push_back(Field<QString>{at("Password"),
                                      &AccountMember<service, &Account::password>::in,
                                      &AccountMember<service, &Account::password>::in,
                                      {.readStep = step, .written = Written::KeptEmpty}});
    if (row.keepsLastUpdated)
        rows.push_back(Field<QString>{at("LastUpdated"),
                                      &AccountMember<service, &Account::lastupdated>::in,
                                      &AccountMember<service, &Account::lastupdated>::in,
                                      {.readStep = step, .written = Written::Never}});
}

// Every row, in the sheet's order: the accounts come in the services' write turns.
const std::vector<AnyField> &allFields()
{
    static const std::vector<AnyField> rows = [] {
        std::vector<AnyField> all(kHead.begin(), kHead.end());
        std::array<std::vector<AnyField>, kUploadServiceCount> accounts;
        [&]<std::size_t... service>(std::index_sequence<service...>)
        {
            (addAccountFields<service>(accounts[service]), ...);
        }
        (std::make_index_sequence<kUploadServiceCount>());
        const auto &services = exportWeather::uploadServices();
        for (int turn = 0; turn < static_cast<int>(services.size()); ++turn) {
            for (std::size_t i = 0; i < services.size(); ++i) {
                if (services[i].writeTurn == turn)
                    all.insert(all.end(), accounts[i].begin(), accounts[i].end());
            }
        }
        all.insert(all.end(), kTail.begin(), kTail.end());
        return all;
    }();
    return rows;
}

// The rows that are read, in the start-up order.
const std::vector<const AnyField *> &inReadingOrder()
{
    static const std::vector<const AnyField *> rows = [] {
        const auto step = [](const AnyField *row) {
            return std::visit([](const auto &f) { return f.options.readStep; }, *row);
        };
        std::vector<const AnyField *> read;
        for (const AnyField &row : allFields()) {
            if (step(&row) > 0)
                read.push_back(&row);
        }
        std::stable_sort(read.begin(), read.end(),
                         [&](const AnyField *a, const AnyField *b) { return step(a) < step(b); });
        return read;
    }();
    return rows;
}

int inRangeOr(int value, int low, int high, int fallback)
{
    return value < low || value > high ? fallback : value;
}

QString numbered(const QString &stem, std::size_t i)
{
    return stem + QString::number(i + 1);
}

// A value of the wrong type in a hand-edited or damaged file counts as missing: the setting takes
// its default and the file keeps what it holds. Reading a missing key creates it with the default.
int readStored(plistDict &dict, const QString &key, int defaultValue)
{
    const QString type = dict.GetType(key);
    if (dict.Exists(key) && type != QLatin1String("integer") && type != QLatin1String("real"))
        return defaultValue;
    return dict.GetInteger(key, defaultValue);
}

bool readStored(plistDict &dict, const QString &key, bool defaultValue)
{
    if (dict.Exists(key) && dict.GetType(key) != QLatin1String("boolean"))
        return defaultValue;
    return dict.GetBoolean(key, defaultValue);
}

// Any scalar reads as its text; only a nested dictionary or array is out of place.
QString readStored(plistDict &dict, const QString &key, const QString &defaultValue)
{
    const QString type = dict.GetType(key);
    if (dict.Exists(key) && (type == QLatin1String("dict") || type == QLatin1String("array")))
        return defaultValue;
    return dict.GetString(key, defaultValue);
}

template<std::size_t N>
std::array<bool, N> readStored(plistDict &dict, const QString &stem,
                               const std::array<bool, N> &defaults)
{
    std::array<bool, N> flags{};
    for (std::size_t i = 0; i < N; ++i)
        flags[i] = readStored(dict, numbered(stem, i), defaults[i]);
    return flags;
}

void store(plistDict &dict, const QString &key, int number)
{
    dict.SetInteger(key, number);
}

void store(plistDict &dict, const QString &key, bool flag)
{
    dict.SetBoolean(key, flag);
}

void store(plistDict &dict, const QString &key, const QString &text)
{
    dict.SetString(key, text);
}

template<std::size_t N>
void store(plistDict &dict, const QString &stem, const std::array<bool, N> &flags)
{
    for (std::size_t i = 0; i < N; ++i)
        dict.SetBoolean(numbered(stem, i), flags[i]);
}

template<typename T>
void readField(plistDict &root, const Field<T> &field, SettingsValue &value)
{
    static const SettingsValue defaults;
    T fallback = field.view(defaults);
    if constexpr (std::is_same_v<T, QString>) {
        if (field.options.fallback)
            fallback = QString::fromLatin1(field.options.fallback);
    }
    T stored = readStored(node(root, field.path), field.path.key(), fallback);
    if constexpr (std::is_same_v<T, int>) {
        if (const std::optional<Range> &range = field.options.range)
            stored = inRangeOr(stored, range->low, range->high, range->outside);
    }
    field.member(value) = stored;
}

// A station at 0, 0 has never been placed.
bool positionSet(const QString &latitudeText, const QString &longitudeText)
{
    return coordinateNumber(latitudeText) != 0 || coordinateNumber(longitudeText) != 0;
}

// The longitude is read only when the latitude alone does not tell, so a fresh tree gains the
// position's keys in the start-up order.
bool placed(plistDict &root)
{
    SettingsValue position;
    readField(root, kLatitude, position);
    if (coordinateNumber(position.latitudeText) != 0)
        return true;
    readField(root, kLongitude, position);
    return coordinateNumber(position.longitudeText) != 0;
}

template<typename Visit>
void eachField(Visit visit)
{
    for (const AnyField &row : allFields())
        std::visit(visit, row);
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
    for (const AnyField *row : inReadingOrder()) {
        std::visit(
            [&](const auto &field) {
                if (!field.options.whenPlaced || placed(root))
                    readField(root, field, s);
            },
            *row);
    }
    // A service's own server is read only where the file names one: the key is never created.
    const auto &services = exportWeather::uploadServices();
    for (std::size_t i = 0; i < services.size(); ++i)
        s.accounts[i].server
            = exportWeather::serverSetting(&root, QString::fromLatin1(services[i].node));
    settle(s);
    // The rate from the key as the file holds it: a value that the range or the type check set
    // aside is told, not taken silently for the default.
    s.baudRate = baudRateForStored(*root.child(QStringLiteral("Connection")));
    return s;
}

SettingsValue current()
{
    const App &a = app();
    SettingsValue value = a.settings;
    // What the sheet only writes, and the line settings, are not in force: the sheet shows their
    // defaults, and the database log's switch what the App holds, which nothing sets.
    const SettingsValue defaults;
    value.sqlEnabled = a.SQL_enabled;
    value.sqlDbName = defaults.sqlDbName;
    value.graphicsEnabled = defaults.graphicsEnabled;
    value.graphicsFolderName = defaults.graphicsFolderName;
    value.growlEnabled = defaults.growlEnabled;
    value.baud = defaults.baud;
    value.baudRate = defaults.baudRate;
    value.portIndex = defaults.portIndex;
    value.units = {};
    value.units.millimeters = a.settings.units.millimeters;
    value.units.celsius = a.settings.units.celsius;
    value.units.kph = a.settings.units.kph;
    value.units.millibars = a.settings.units.millibars;
    value.logfileText = a.settings.logfileName.isEmpty()
        ? QString()
        : QFileInfo(a.settings.logfileName).absoluteFilePath();

    value.refreshRate = a.timer_Refresh ? a.timer_Refresh->Period() : 0;
    value.automaticUpdates = a.timer_Refresh ? a.timer_Refresh->Enabled() : true;
    value.webServicesRefreshRate
        = a.timer_WebServicesRefresh ? a.timer_WebServicesRefresh->Period() : 0;

    // The position as typed lives only in the tree; without a tree, or a key, the sheet shows the
    // text empty.
    value.latitudeText.clear();
    value.longitudeText.clear();
    if (a.myPrefs && a.myPrefs->root) {
        plistDict &root = *a.myPrefs->root;
        const auto asStored = [&root](const auto &field, const auto &missing) {
            using T = std::remove_cvref_t<decltype(missing)>;
            plistDict &dict = node(root, field.path);
            if constexpr (std::is_same_v<T, bool>)
                return dict.GetBoolean(field.path.key(), missing);
            else
                return dict.GetString(field.path.key(), missing);
        };
        value.latitudeText = asStored(kLatitude, QString());
        value.north = asStored(kNorth, true);
        value.longitudeText = asStored(kLongitude, QString());
        value.west = asStored(kWest, true);
    }
    return value;
}

void settle(SettingsValue &value)
{
    value.logfileName = usableLogFile(value.logfileText);
    const std::optional<QString> latitude = coordinateText(value.latitudeText, false);
    const std::optional<QString> longitude = coordinateText(value.longitudeText, true);
    if (latitude && longitude) {
        value.location.latitude = *latitude + (value.north ? QLatin1Char('N') : QLatin1Char('S'));
        value.location.longitude = *longitude + (value.west ? QLatin1Char('W') : QLatin1Char('E'));
    } else {
        value.location = {};
    }
    // No station stands at a position beyond the poles or the date line, and one at 0, 0 was
    // never placed: CWOP has no position to send for either.
    if (value.location.latitude.isEmpty()
        || !positionSet(value.latitudeText, value.longitudeText)) {
        const auto &services = exportWeather::uploadServices();
        for (std::size_t i = 0; i < services.size(); ++i) {
            if (services[i].needsPosition)
                value.accounts[i].enabled = false;
        }
    }
    value.baudRate = baudRateForSetting(value.baud);
}

void write(plistDict &root, const SettingsValue &value, bool withConnection)
{
    eachField([&](const auto &field) {
        const Written written = field.options.written;
        if (written == Written::Never || (written == Written::WithConnection && !withConnection))
            return;
        plistDict &dict = node(root, field.path);
        const QString key = field.path.key();
        if (written != Written::KeptEmpty)
            store(dict, key, field.view(value));
        else if (!dict.Exists(key))
            dict.SetString(key, QString());
    });
}

bool firstRun()
{
    const App &a = app();
    return a.myPrefs && a.myPrefs->root
        && a.myPrefs->root->GetBoolean(QStringLiteral("FirstRun"), true);
}

void setFirstRun(bool on)
{
    App &a = app();
    if (a.myPrefs && a.myPrefs->root)
        a.myPrefs->root->SetBoolean(QStringLiteral("FirstRun"), on);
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

    a.settings = value;
    // A path the log cannot be written at is reported now; it is kept, so the readings reach it
    // once it is mended.
    if (value.logfileEnabled)
        exportWeather::checkLogPath(value.logfileName);
    exportWeather::config.Twitter_StatusType_ToUse = value.twitterStatusType;

    a.updateUnitStrings();
}

} // namespace settingsModel
