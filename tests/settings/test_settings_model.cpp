/*
 * Tests the settings model on its own, going through a real preferences file in a temporary
 * folder. Values are built the way the sheet's OK builds them: stored members are set, then settle
 * derives the rest. They go through write, save, a fresh store and read, and the tests compare
 * what comes back. Other tests pin down the exact bytes saved and the key order, and check which
 * keys write leaves alone and what the derived position and CWOP gate give. They also check what
 * apply puts into the running program: timers, the app's value, and the export memory. The fixture
 * points app()'s two timers at its own members, and the process state is reset on both sides of
 * each test.
 */
#include "settings_model.h"

#include "app.h"
#include "export_weather.h"
#include "plist.h"
#include "plist_dict.h"
#include "process_state.h"
#include "settings_values.h"
#include "test_support.h"
#include "timer.h"
#include "upload_services.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using settingsvalues::kCWOP;
using settingsvalues::kRoku;
using settingsvalues::kTwitter;
using settingsvalues::kWFY;
using settingsvalues::kWUPWS;

// The settings model alone, on a QCoreApplication: a preferences file in a temporary folder, the
// two timers the model sets, and the export settings at their start values.
class SettingsModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("prefs.plist"));
        // The reset comes before the timers are wired, so each test sees these two timers.
        testsupport::resetProcessState();
        App &a = app();
        a.timer_Refresh = &m_refresh;
        a.timer_WebServicesRefresh = &m_upload;
    }
    // myPrefs is not restored here; a test that sets it clears it itself.
    void TearDown() override { testsupport::resetProcessState(); }

    // Writes the value into a fresh file, saves it and reads the file back with a new store.
    SettingsValue roundTrip(const SettingsValue &value, bool withConnection = true)
    {
        {
            // The inner scope destroys this store before the second one opens the same path, so
            // read sees only what reached the disk.
            plist prefs(m_path);
            settingsModel::write(*prefs.root, value, withConnection);
            prefs.Save();
            EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        }
        // A new store reads what was saved, not what the writer still held in memory.
        plist again(m_path);
        return settingsModel::read(*again.root);
    }

    QString savedText() const
    {
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir m_dir;
    QString m_path;
    Timer m_refresh;
    Timer m_upload;
};

// What the sheet's OK builds: stored forms only, then settled.
SettingsValue sheetValue(const std::function<void(SettingsValue &)> &edit)
{
    // Both periods start at 900000 ms (15 minutes). The edit sets stored forms, then settle fills
    // in the derived members, such as logfileName, the location, and baudRate.
    SettingsValue value;
    value.refreshRate = 900000;
    value.webServicesRefreshRate = 900000;
    edit(value);
    settingsModel::settle(value);
    return value;
}

// Each case edits a sheet value, sends it through the file and back, and checks only the members
// it touched.
TEST_F(SettingsModel, WhatIsWrittenReadsBack)
{
    const QString logPath = m_dir.filePath(QStringLiteral("history.csv"));
    struct Case
    {
        const char *name;
        std::function<void(SettingsValue &)> edit;
        std::function<void(const SettingsValue &)> check;
    };
    const Case cases[] = {
        {"periods and no automatic updates",
         [](SettingsValue &v) {
             v.refreshRate = 60000;
             v.automaticUpdates = false;
             v.webServicesRefreshRate = 300000;
         },
         [](const SettingsValue &v) {
             EXPECT_EQ(v.refreshRate, 60000);
             EXPECT_FALSE(v.automaticUpdates);
             EXPECT_EQ(v.webServicesRefreshRate, 300000);
         }},
        {"log file",
         [&](SettingsValue &v) {
             v.logfileText = logPath;
             v.logfileEnabled = true;
             v.logfileCount = 50;
             v.logfileFormat = QStringLiteral("TSV");
             v.csvHeader = false;
         },
         [&](const SettingsValue &v) {
             // logfileName is derived by settle from logfileText; it matches because the path is
             // absolute and its folder exists.
             EXPECT_EQ(v.logfileName, logPath);
             EXPECT_TRUE(v.logfileEnabled);
             EXPECT_EQ(v.logfileCount, 50);
             EXPECT_EQ(v.logfileFormat, QStringLiteral("TSV"));
             EXPECT_FALSE(v.csvHeader);
         }},
        {"placed station with CWOP",
         [](SettingsValue &v) {
             v.latitudeText = QStringLiteral("33.25");
             v.north = false;
             v.longitudeText = QStringLiteral("151.5");
             v.west = false;
             v.accounts[kCWOP].enabled = true;
             v.accounts[kCWOP].ID = QStringLiteral("CW1234");
         },
         [](const SettingsValue &v) {
             EXPECT_TRUE(v.accounts[kCWOP].enabled);
             EXPECT_EQ(v.accounts[kCWOP].ID, QStringLiteral("CW1234"));
             // 33.25 degrees is 33 degrees and 0.25 × 60 = 15.00 minutes, with north false giving
             // "S". 151.5 gives 151 degrees and 30.00 minutes, and west false gives "E".
             EXPECT_EQ(v.location.latitude, QStringLiteral("3315.00S"));
             EXPECT_EQ(v.location.longitude, QStringLiteral("15130.00E"));
         }},
        {"services",
         [](SettingsValue &v) {
             v.accounts[kWUPWS].enabled = true;
             v.accounts[kWUPWS].ID = QStringLiteral("K & <1>");
             v.accounts[kWFY].enabled = true;
             v.accounts[kWFY].ID = QStringLiteral("PWS1");
             v.accounts[kRoku].enabled = true;
             v.accounts[kRoku].ID = QStringLiteral("192.0.2.7:4445");
             v.accounts[kTwitter].enabled = true;
             v.accounts[kTwitter].ID = QStringLiteral("station");
             v.twitterStatusType = 3;
         },
         [](const SettingsValue &v) {
             EXPECT_TRUE(v.accounts[kWUPWS].enabled && v.accounts[kWFY].enabled
                         && v.accounts[kRoku].enabled && v.accounts[kTwitter].enabled);
             EXPECT_EQ(v.accounts[kWUPWS].ID, QStringLiteral("K & <1>"));
             EXPECT_EQ(v.accounts[kWFY].ID, QStringLiteral("PWS1"));
             EXPECT_EQ(v.accounts[kRoku].ID, QStringLiteral("192.0.2.7:4445"));
             EXPECT_EQ(v.accounts[kTwitter].ID, QStringLiteral("station"));
             EXPECT_EQ(v.twitterStatusType, 3);
             // The passwords belong to the keyring: the file holds empty keys.
             EXPECT_TRUE(v.accounts[kWUPWS].password.isEmpty()
                         && v.accounts[kTwitter].password.isEmpty());
         }},
        {"sensors and units",
         [](SettingsValue &v) {
             v.sensors.solar = true;
             v.sensors.leafWetness[3] = true;
             v.sensors.soilMoisture[0] = true;
             v.sensors.extraTemp[6] = true;
             v.units.celsius = true;
             v.units.millibars = true;
         },
         [](const SettingsValue &v) {
             EXPECT_TRUE(v.sensors.solar);
             EXPECT_FALSE(v.sensors.uv);
             EXPECT_EQ(v.sensors.leafWetness, (std::array<bool, 4>{false, false, false, true}));
             EXPECT_EQ(v.sensors.soilMoisture, (std::array<bool, 4>{true, false, false, false}));
             EXPECT_EQ(v.sensors.extraTemp,
                       (std::array<bool, 7>{false, false, false, false, false, false, true}));
             EXPECT_TRUE(v.units.celsius && v.units.millibars);
             EXPECT_FALSE(v.units.millimeters || v.units.kph);
         }},
        {"tested port",
         [](SettingsValue &v) {
             v.baud = 8;
             v.portIndex = 2;
         },
         [](const SettingsValue &v) {
             EXPECT_EQ(v.baud, 8);
             // Baud 8 is an index; settle turns it into a line rate of 9600.
             EXPECT_EQ(v.baudRate, 9600);
             EXPECT_EQ(v.portIndex, 2);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file, so keys written by an earlier case cannot leak into this
        // one.
        QFile::remove(m_path);
        c.check(roundTrip(sheetValue(c.edit)));
    }
}

using settingsvalues::described;

// Every member away from its default, through the file and through the running program.
TEST_F(SettingsModel, EveryFieldTravelsTheWholeWay)
{
    const SettingsValue v
        = settingsvalues::everyFieldChanged(m_dir.filePath(QStringLiteral("history.csv")));
    // described names each member, so a failing comparison reports which member is still at its
    // default.
    const QStringList changed = described(v);
    const QStringList defaults = described(SettingsValue());
    ASSERT_EQ(changed.size(), defaults.size());
    for (qsizetype i = 0; i < changed.size(); ++i)
        EXPECT_NE(changed[i], defaults[i]);
    // Each service's account on its own, so that a service added to the table needs values here.
    const auto &services = exportWeather::uploadServices();
    // The loop runs over the service table, so a service added there fails here until
    // everyFieldChanged gives it values.
    for (std::size_t i = 0; i < services.size(); ++i) {
        SCOPED_TRACE(services[i].node);
        const Account &account = v.accounts[i];
        const Account untouched = SettingsValue().accounts[i];
        EXPECT_NE(account.enabled, untouched.enabled);
        EXPECT_NE(account.ID, untouched.ID);
        // A password is set only where the service has one, and lastupdated only where the service
        // keeps it.
        EXPECT_EQ(account.password != untouched.password, services[i].hasPassword);
        EXPECT_EQ(account.lastupdated != untouched.lastupdated, services[i].keepsLastUpdated);
    }

    // The file keeps every stored member. It holds the passwords' keys empty (the keyring has the
    // passwords), the upload times are the uploads' to write, and the sheet's features not
    // offered are written only.
    SettingsValue stored = v;
    const SettingsValue fresh;
    for (Account &account : stored.accounts) {
        account.password.clear();
        // Upload times are not written by write, so the read-back holds the default.
        account.lastupdated = Account().lastupdated;
    }
    // These features are written but read back at their defaults, so the expectation uses the
    // fresh value's.
    stored.sqlEnabled = fresh.sqlEnabled;
    stored.sqlDbName = fresh.sqlDbName;
    stored.graphicsEnabled = fresh.graphicsEnabled;
    stored.graphicsFolderName = fresh.graphicsFolderName;
    stored.growlEnabled = fresh.growlEnabled;
    const SettingsValue readBack = roundTrip(v);
    EXPECT_EQ(described(readBack), described(stored));
    // The described comparison names the differing members; operator== also checks the value as a
    // whole.
    EXPECT_TRUE(readBack == stored);

    // In force, as the sheet's OK leaves it: the tree written, then the value applied. The line
    // settings change only with the port, and the features not offered are held nowhere. Every
    // member goes in force both ways, from its default and back, so a member without its running
    // copy cannot pass for one whose copy happens to hold the same.
    SettingsValue settledDefaults;
    // The defaults are settled too, so the middle pass is a real settled value that moves every
    // member back.
    settingsModel::settle(settledDefaults);
    plist prefs(m_path);
    // apply is given a preferences store on the test's file; it is cleared after the loop because
    // prefs is local.
    app().myPrefs = &prefs;
    // The passes v, defaults, v move every member away and back, so a member that apply ignores
    // cannot match by chance.
    for (const SettingsValue &value : {v, settledDefaults, v}) {
        settingsModel::write(*prefs.root, value, true);
        settingsModel::apply(value);
        SettingsValue inForce = value;
        // apply does not take the line settings or the greyed features, and sqlEnabled stays at
        // its fresh value.
        settingsvalues::keepUntaken(inForce, fresh);
        inForce.sqlEnabled = fresh.sqlEnabled;
        const SettingsValue current = settingsModel::current();
        EXPECT_EQ(described(current), described(inForce));
        EXPECT_TRUE(current == inForce);
    }
    app().myPrefs = nullptr;
}

// A file written by hand reads whole: every key in an order of its own, the out-of-range count at
// its fallback, the switch stored as text at its default, the upload times and an old plain
// password as stored.
TEST_F(SettingsModel, AHandMadeFileReadsWhole)
{
    // The file comes from the test data, not from write, so read is tested on keys in an order of
    // their own.
    plist prefs(testsupport::dataPath(QStringLiteral("settings/full.plist")));
    ASSERT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    SettingsValue expected;
    expected.logfileCount = 50;
    expected.logfileEnabled = true;
    expected.logfileText = QStringLiteral("/tmp/Cirrulon History.txt");
    expected.logfileFormat = QStringLiteral("TSV");
    expected.csvHeader = false;
    expected.refreshRate = 1800000;
    expected.automaticUpdates = false;
    expected.webServicesRefreshRate = 3600000;
    expected.accounts[kCWOP].enabled = true;
    expected.accounts[kCWOP].ID = QStringLiteral("CW1234");
    expected.accounts[kCWOP].lastupdated = QStringLiteral("08:00 3/4/26");
    expected.accounts[kWUPWS].enabled = true;
    expected.accounts[kWUPWS].ID = QStringLiteral("K <1>");
    expected.accounts[kWUPWS].lastupdated = QStringLiteral("08:10 3/4/26");
    expected.accounts[kWUPWS].server = QStringLiteral("http://127.0.0.1:8080");
    expected.accounts[kWFY].ID = QStringLiteral("PWS1");
    expected.accounts[kWFY].lastupdated = QStringLiteral("08:05 3/4/26");
    expected.accounts[kRoku].enabled = true;
    expected.accounts[kRoku].ID = QStringLiteral("192.0.2.7:4445");
    expected.accounts[kTwitter].enabled = true;
    expected.accounts[kTwitter].ID = QStringLiteral("station");
    // An old password stored as plain text in the file reads back as it is.
    expected.accounts[kTwitter].password = QStringLiteral("old plain & text");
    expected.accounts[kTwitter].lastupdated = QStringLiteral("08:15 3/4/26");
    expected.twitterStatusType = 2;
    expected.sensors.uv = expected.sensors.solar = true;
    expected.sensors.leafTemp[2] = expected.sensors.leafWetness[1] = true;
    expected.sensors.soilTemp[0] = expected.sensors.soilMoisture[3] = true;
    expected.sensors.extraTemp[1] = expected.sensors.extraTemp[6] = true;
    expected.latitudeText = QStringLiteral("33.8700");
    expected.north = false;
    expected.longitudeText = QStringLiteral("151.2100");
    expected.west = false;
    expected.units.millimeters = expected.units.celsius = true;
    expected.units.kph = expected.units.millibars = true;
    expected.baud = 8;
    expected.portIndex = 3;
    // The expected value is settled so its derived members match those that read produces.
    settingsModel::settle(expected);
    EXPECT_EQ(described(settingsModel::read(*prefs.root)), described(expected));
}

// One rule for CWOP and the position, whether the value comes from the file or from the sheet.
TEST_F(SettingsModel, SettleGatesCwopOnThePosition)
{
    // Both rows that reach a zero position from "0.0000" with empty, or from two empty texts,
    // switch CWOP off but still give "0000.00N 00000.00W". Zero latitude with longitude 12.5 keeps
    // CWOP on. An out-of-range coordinate (91.5 latitude, 180.5 longitude) switches CWOP off and
    // leaves both location texts empty.
    const struct
    {
        const char *latitude, *longitude;
        bool cwop;
        const char *latitudeText, *longitudeText;
    } cases[] = {
        {"45.5", "122.25", true, "4530.00N", "12215.00W"},
        {"0", "12.5", true, "0000.00N", "01230.00W"},
        {"0.0000", "", false, "0000.00N", "00000.00W"},
        {"", "", false, "0000.00N", "00000.00W"},
        {"91.5", "10", false, "", ""},
        {"45.5", "180.5", false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " " + c.longitude);
        const SettingsValue fromSheet = sheetValue([&](SettingsValue &v) {
            v.latitudeText = QString::fromLatin1(c.latitude);
            v.longitudeText = QString::fromLatin1(c.longitude);
            v.accounts[kCWOP].enabled = true;
        });
        EXPECT_EQ(fromSheet.accounts[kCWOP].enabled, c.cwop);
        EXPECT_EQ(fromSheet.location.latitude, QString::fromLatin1(c.latitudeText));
        EXPECT_EQ(fromSheet.location.longitude, QString::fromLatin1(c.longitudeText));
        // Stored and read again at the next start, the station is gated the same way.
        QFile::remove(m_path);
        // The re-read value goes through read's own settle, so the gate must give the same answer
        // at start-up.
        const SettingsValue atStart = roundTrip(fromSheet);
        EXPECT_EQ(atStart.accounts[kCWOP].enabled, c.cwop);
        EXPECT_EQ(atStart.location.latitude, fromSheet.location.latitude);
    }
}

// The bytes the settings leave on disk: the order in which reading creates the missing keys, the
// order in which writing creates the rest, the range and type checks, and the keys neither owns.
TEST_F(SettingsModel, SavedBytesStayTheSame)
{
    const struct
    {
        const char *source;
        bool withConnection;
        const char *saved;
    } cases[] = {
        {nullptr, true, "settings/fresh_saved.plist"},
        {nullptr, false, "settings/fresh_saved_without_connection.plist"},
        {"settings/full.plist", true, "settings/full_saved.plist"},
    };
    const auto bytes = [](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll().toStdString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved);
        QFile::remove(m_path);
        // The source is copied so that saving never changes the test data.
        if (c.source) {
            QFile source(testsupport::dataPath(QString::fromLatin1(c.source)));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            QFile copy(m_path);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(source.readAll());
        }
        {
            plist prefs(m_path);
            // The value read from the tree is written straight back into the same tree, so any
            // difference comes from read or write alone.
            settingsModel::write(*prefs.root, settingsModel::read(*prefs.root), c.withConnection);
            prefs.Save();
            ASSERT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        }
        // The comparison is byte for byte against a saved reference file.
        EXPECT_EQ(bytes(m_path), bytes(testsupport::dataPath(QString::fromLatin1(c.saved))));
    }
}

TEST_F(SettingsModel, UsableLogFile)
{
    const QString inFolder = m_dir.filePath(QStringLiteral("log.csv"));
    // Only an absolute path to a file in an existing folder comes back unchanged. An empty path, a
    // folder, a relative path, or a path in a missing folder all give an empty string.
    const std::pair<QString, QString> cases[] = {
        {QString(), QString()},
        {m_dir.path(), QString()},
        {QStringLiteral("log.csv"), QString()},
        {QStringLiteral("/nonexistent-folder/log.csv"), QString()},
        {inFolder, inFolder},
    };
    for (const auto &[path, usable] : cases)
        EXPECT_EQ(settingsModel::usableLogFile(path), usable) << path.toStdString();
}

// A fresh tree written by the sheet holds its keys in the sheet's order.
TEST_F(SettingsModel, WriteKeepsTheKeyOrder)
{
    plist prefs(m_path);
    // The default sheet value writes into a fresh tree, so every key is created in write's order.
    settingsModel::write(*prefs.root, sheetValue([](SettingsValue &) {}), true);
    prefs.Save();
    QStringList keys;
    const QRegularExpression key(QStringLiteral("<key>([^<]*)</key>"));
    // The regex lists keys in file order with nesting flattened, which is why "Enabled" appears
    // once per group.
    for (auto it = key.globalMatch(savedText()); it.hasNext();)
        keys << it.next().captured(1);
    const QStringList head{"RefreshRate",
                           "AutomaticUpdates",
                           "Connection",
                           "Baud",
                           "Port",
                           "Export",
                           "File",
                           "FileName",
                           "CSVHeader",
                           "Format",
                           "Count",
                           "Enabled",
                           "SQL",
                           "Enabled",
                           "DBName",
                           "Graphics",
                           "Enabled",
                           "FolderName",
                           "Growl",
                           "Enabled",
                           "WebServicesRefreshRate",
                           "CWOP",
                           "Enabled",
                           "ID",
                           "WeatherUnderground",
                           "Enabled",
                           "ID",
                           "Password",
                           "Roku",
                           "Enabled",
                           "Address",
                           "WeatherForYou",
                           "Enabled",
                           "ID",
                           "Password",
                           "Twitter",
                           "Enabled",
                           "ID",
                           "Password",
                           "StatusType",
                           "Location",
                           "Latitude",
                           "North",
                           "Longitude",
                           "West",
                           "Sensors",
                           "UV",
                           "Solar",
                           "Leaf",
                           "Temp1"};
    // Only the first keys and the last five are pinned; the sensor keys between them are not
    // listed.
    ASSERT_GE(keys.size(), head.size());
    EXPECT_EQ(keys.mid(0, head.size()), head);
    EXPECT_EQ(keys.mid(keys.size() - 5),
              QStringList({"Units", "Millimeters", "Celsius", "KPH", "Millibars"}));
}

// What the sheet never writes: the line without a passed test, the upload times, a password.
TEST_F(SettingsModel, WriteLeavesTheKeysItDoesNotOwn)
{
    plist prefs(m_path);
    plistDict &root = *prefs.root;
    // These keys are set before write, because write must leave each of them as it is.
    root.child(QStringLiteral("Connection"))->SetInteger(QStringLiteral("Baud"), 8);
    plistDict *cwop = root.child(QStringLiteral("Export"))->child(QStringLiteral("CWOP"));
    cwop->SetString(QStringLiteral("LastUpdated"), QStringLiteral("09:00 1/2/26"));
    plistDict *wu
        = root.child(QStringLiteral("Export"))->child(QStringLiteral("WeatherUnderground"));
    wu->SetString(QStringLiteral("Password"), QStringLiteral("kept without a keyring"));

    // With withConnection false, the baud of 10 is not written: Baud stays 8 and no Port key is
    // created.
    settingsModel::write(root, sheetValue([](SettingsValue &v) { v.baud = 10; }), false);
    EXPECT_EQ(root.child(QStringLiteral("Connection"))->GetInteger(QStringLiteral("Baud"), 0), 8);
    EXPECT_FALSE(root.child(QStringLiteral("Connection"))->Exists(QStringLiteral("Port")));
    EXPECT_EQ(cwop->GetString(QStringLiteral("LastUpdated"), {}), QStringLiteral("09:00 1/2/26"));
    EXPECT_EQ(wu->GetString(QStringLiteral("Password"), {}),
              QStringLiteral("kept without a keyring"));
    // The Twitter Password key is still written as a string.
    EXPECT_EQ(root.child(QStringLiteral("Export"))
                  ->child(QStringLiteral("Twitter"))
                  ->GetType(QStringLiteral("Password")),
              QStringLiteral("string"));
}

TEST_F(SettingsModel, ApplyPutsTheValueInForce)
{
    // The timer is enabled first, so the check below shows that apply turns it off when
    // automaticUpdates is false.
    m_refresh.setEnabled(true);
    // The prior status memory: the kind to post next is 1, and the last condition text is "kept".
    exportWeather::config.Twitter_StatusType_ToUse = 1;
    exportWeather::config.Twitter_last_condition = QStringLiteral("kept");
    const SettingsValue value = sheetValue([&](SettingsValue &v) {
        v.refreshRate = 60000;
        v.automaticUpdates = false;
        v.webServicesRefreshRate = 300000;
        // A folder given as log text settles to no log file, while the log stays enabled.
        v.logfileText = m_dir.path();
        v.logfileEnabled = true;
        v.logfileCount = 50;
        v.latitudeText = QStringLiteral("45.5");
        v.accounts[kCWOP].enabled = true;
        v.accounts[kCWOP].lastupdated = QStringLiteral("Never");
        v.accounts[kWFY].enabled = true;
        v.accounts[kWFY].password = QStringLiteral("pw");
        v.twitterStatusType = 3;
        v.units.kph = true;
        v.sensors.soilTemp[1] = true;
    });
    settingsModel::apply(value);

    EXPECT_EQ(m_refresh.Period(), 60000);
    EXPECT_FALSE(m_refresh.Enabled());
    EXPECT_EQ(m_upload.Period(), 300000);
    const SettingsValue &inForce = app().settings;
    // A folder is no log file.
    EXPECT_TRUE(inForce.logfileName.isEmpty());
    EXPECT_TRUE(inForce.logfileEnabled);
    EXPECT_EQ(inForce.logfileCount, 50);
    EXPECT_TRUE(inForce.accounts[kCWOP].enabled);
    EXPECT_EQ(inForce.accounts[kCWOP].lastupdated, QStringLiteral("Never"));
    EXPECT_TRUE(inForce.accounts[kWFY].enabled);
    EXPECT_EQ(inForce.accounts[kWFY].password, QStringLiteral("pw"));
    EXPECT_EQ(inForce.twitterStatusType, 3);
    // The status posts' own memory: the kind to post next starts again, the last text is kept.
    const exportWeather::Settings &ew = exportWeather::config;
    EXPECT_EQ(ew.Twitter_StatusType_ToUse, 3);
    EXPECT_EQ(ew.Twitter_last_condition, QStringLiteral("kept"));
    const App &a = app();
    EXPECT_EQ(a.location.latitude, QStringLiteral("4530.00N"));
    // The empty longitude text settles to "00000.00W".
    EXPECT_EQ(a.location.longitude, QStringLiteral("00000.00W"));
    EXPECT_TRUE(a.sensors.soilTemp[1]);
    EXPECT_TRUE(a.units.kph);
    // The kph flag also sets the speed label shown by the app.
    EXPECT_EQ(a.units.speed, QStringLiteral("kph"));
}

} // namespace
