/*
 * Checks how settingsModel::read turns a preferences tree into a SettingsValue. It covers defaults
 * for an empty tree, defaults in place of out-of-range or wrongly typed entries, and values at the
 * edges of each range. It also covers the warning logged for a line rate the port cannot use, and
 * the text and CWOP switch derived from a stored position. fileWith writes one entry into an
 * otherwise empty plist document, and readFile saves those bytes, opens them with plist and reads
 * the tree. Each table row names its case for SCOPED_TRACE and carries its own check on the
 * result.
 */
#include "plist.h"
#include "settings_model.h"
#include "trace_capture.h"
#include "upload_services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Positions of the CWOP and Roku accounts in SettingsValue::accounts, looked up once by service
// name.
const std::size_t kCWOP = exportWeather::serviceIndex(u"CWOP");
const std::size_t kRoku = exportWeather::serviceIndex(u"Roku");

// A preferences file that holds one entry at a path of dictionaries.
QByteArray fileWith(const QStringList &path, const QString &key, const QString &element)
{
    // The entry is built first, then wrapped in a key and a dict for each path name from last to
    // first. For {Export, File} with Count this gives
    // <key>Export</key><dict><key>File</key><dict><key>Count</key>…</dict></dict>. An empty path
    // leaves the entry directly in the root dict.
    QString body = QStringLiteral("<key>") + key + QStringLiteral("</key>") + element;
    for (auto it = path.crbegin(); it != path.crend(); ++it)
        body = QStringLiteral("<key>") + *it + QStringLiteral("</key><dict>") + body
            + QStringLiteral("</dict>");
    // The body goes inside the usual XML declaration, the plist DOCTYPE and a root dict.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n<dict>\n")
        + body.toUtf8() + QByteArrayLiteral("\n</dict>\n</plist>\n");
}

// This uses EXPECT rather than ASSERT because gtest's ASSERT works only in functions returning
// void. A failed open or parse is reported and the read still goes on.
SettingsValue readFile(const QByteArray &contents)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("prefs.plist"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    plist prefs(path);
    // The error is checked straight after construction, and the tree is read while the temporary
    // folder still exists; the folder is removed on return.
    EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    return settingsModel::read(*prefs.root);
}

// One table row: a dictionary path, a key, the raw plist element stored under it, and a check on
// the resulting settings.
struct Case
{
    const char *name;
    QStringList path;
    const char *key;
    const char *element;
    // The rows' generic lambdas, taking auto &, convert to this std::function.
    std::function<void(const SettingsValue &)> check;
};

TEST(StartupSettings, FreshTreeGivesEveryDefault)
{
    // A file in a missing folder gives an empty tree, so every value below is a default.
    plist prefs(QStringLiteral("/nonexistent-folder/prefs.plist"));
    const SettingsValue s = settingsModel::read(*prefs.root);
    EXPECT_EQ(s.logfileCount, 0);
    EXPECT_FALSE(s.logfileEnabled);
    EXPECT_TRUE(s.logfileName.isEmpty());
    EXPECT_EQ(s.logfileFormat, QStringLiteral("CSV"));
    EXPECT_TRUE(s.csvHeader);
    EXPECT_EQ(s.refreshRate, 60000);
    EXPECT_TRUE(s.automaticUpdates);
    EXPECT_EQ(s.webServicesRefreshRate, 300000);
    EXPECT_FALSE(s.accounts[kCWOP].enabled);
    EXPECT_EQ(s.accounts[kCWOP].lastupdated, QStringLiteral("Never"));
    EXPECT_EQ(s.accounts[kRoku].ID, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.twitterStatusType, 0);
    EXPECT_EQ(s.location.latitude, QStringLiteral("0000.00N"));
    EXPECT_EQ(s.location.longitude, QStringLiteral("00000.00W"));
    EXPECT_EQ(s.baud, 19200);
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.portIndex, 0);
    // The position 0, 0 keeps CWOP off without creating its switch.
    EXPECT_FALSE(prefs.root->child(QStringLiteral("Export"))
                     ->child(QStringLiteral("CWOP"))
                     ->Exists(QStringLiteral("Enabled")));
}

TEST(StartupSettings, OutOfRangeAndWrongTypedValuesTakeTheirDefaults)
{
    const QStringList file = {QStringLiteral("Export"), QStringLiteral("File")};
    const QStringList exportNode = {QStringLiteral("Export")};
    const QStringList connection = {QStringLiteral("Connection")};
    const QStringList location = {QStringLiteral("Location")};
    const QStringList units = {QStringLiteral("Units")};
    const QStringList root;
    // Count -1 or 97 reads as 50, but a string reads as the default 0. RefreshRate outside 15000
    // to 86400000, including a number beyond 32 bits or a boolean, reads as 60000. A log file name
    // is kept only when it is absolute, in an existing folder, and not a folder itself.
    const Case cases[] = {
        {"count 97", file, "Count", "<integer>97</integer>",
         [](auto &s) { EXPECT_EQ(s.logfileCount, 50); }},
        {"count -1", file, "Count", "<integer>-1</integer>",
         [](auto &s) { EXPECT_EQ(s.logfileCount, 50); }},
        {"count as text", file, "Count", "<string>lots</string>",
         [](auto &s) { EXPECT_EQ(s.logfileCount, 0); }},
        {"header as text", file, "CSVHeader", "<string>no</string>",
         [](auto &s) { EXPECT_TRUE(s.csvHeader); }},
        {"format as dict", file, "Format", "<dict/>",
         [](auto &s) { EXPECT_EQ(s.logfileFormat, QStringLiteral("CSV")); }},
        {"log file is a folder", file, "FileName", "<string>/tmp</string>",
         [](auto &s) { EXPECT_TRUE(s.logfileName.isEmpty()); }},
        {"log file in a missing folder", file, "FileName",
         "<string>/nonexistent-folder/log.csv</string>",
         [](auto &s) { EXPECT_TRUE(s.logfileName.isEmpty()); }},
        {"log file relative", file, "FileName", "<string>log.csv</string>",
         [](auto &s) { EXPECT_TRUE(s.logfileName.isEmpty()); }},
        {"refresh 14999", root, "RefreshRate", "<integer>14999</integer>",
         [](auto &s) { EXPECT_EQ(s.refreshRate, 60000); }},
        {"refresh 86400001", root, "RefreshRate", "<integer>86400001</integer>",
         [](auto &s) { EXPECT_EQ(s.refreshRate, 60000); }},
        {"refresh as boolean", root, "RefreshRate", "<true/>",
         [](auto &s) { EXPECT_EQ(s.refreshRate, 60000); }},
        {"refresh beyond 32 bits", root, "RefreshRate", "<integer>99999999999</integer>",
         [](auto &s) { EXPECT_EQ(s.refreshRate, 60000); }},
        {"automatic updates as text", root, "AutomaticUpdates", "<string>off</string>",
         [](auto &s) { EXPECT_TRUE(s.automaticUpdates); }},
        {"upload period 0", exportNode, "WebServicesRefreshRate", "<integer>0</integer>",
         [](auto &s) { EXPECT_EQ(s.webServicesRefreshRate, 300000); }},
        {"upload period as text", exportNode, "WebServicesRefreshRate", "<string>soon</string>",
         [](auto &s) { EXPECT_EQ(s.webServicesRefreshRate, 300000); }},
        {"baud 230401", connection, "Baud", "<integer>230401</integer>",
         [](auto &s) {
             // 230401 is one above the highest rate accepted in ValuesAtTheBoundsPass, so both
             // baud and baudRate fall back to 19200.
             EXPECT_EQ(s.baud, 19200);
             EXPECT_EQ(s.baudRate, 19200);
         }},
        {"baud -1", connection, "Baud", "<integer>-1</integer>",
         [](auto &s) { EXPECT_EQ(s.baudRate, 19200); }},
        {"baud no rate", connection, "Baud", "<integer>12345</integer>",
         [](auto &s) {
             // Baud keeps 12345 as stored, but baudRate still falls back to 19200 because no
             // usable line rate matches it.
             EXPECT_EQ(s.baud, 12345);
             EXPECT_EQ(s.baudRate, 19200);
         }},
        {"baud as text", connection, "Baud", "<string>fast</string>",
         [](auto &s) { EXPECT_EQ(s.baudRate, 19200); }},
        {"port 61", connection, "Port", "<integer>61</integer>",
         [](auto &s) { EXPECT_EQ(s.portIndex, 0); }},
        {"port -3", connection, "Port", "<integer>-3</integer>",
         [](auto &s) { EXPECT_EQ(s.portIndex, 0); }},
        {"port as boolean", connection, "Port", "<false/>",
         [](auto &s) { EXPECT_EQ(s.portIndex, 0); }},
        {"north as text", location, "North", "<string>south</string>",
         [](auto &s) { EXPECT_EQ(s.location.latitude, QStringLiteral("0000.00N")); }},
        {"celsius as integer", units, "Celsius", "<integer>1</integer>",
         [](auto &s) { EXPECT_FALSE(s.units.celsius); }},
        {"latitude beyond the pole", location, "Latitude", "<string>91.5</string>",
         [](auto &s) {
             // A latitude of 91.5 is rejected: its text is empty and CWOP stays off, even though
             // no CWOP switch is stored.
             EXPECT_TRUE(s.location.latitude.isEmpty());
             EXPECT_FALSE(s.accounts[kCWOP].enabled);
         }},
    };
    // Each row writes its one entry into a fresh file and runs its check on what was read.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(
            readFile(fileWith(c.path, QString::fromLatin1(c.key), QString::fromLatin1(c.element))));
    }
}

// Each row sits at an edge that a row of the previous test steps over: Count 96, RefreshRate 15000
// and 86400000, Baud 230400 and Port 60.
TEST(StartupSettings, ValuesAtTheBoundsPass)
{
    const QStringList file = {QStringLiteral("Export"), QStringLiteral("File")};
    const QStringList connection = {QStringLiteral("Connection")};
    const QStringList root;
    // A stored Baud of 8 is expected to read as a line rate of 9600, not 8. A log file name in an
    // existing folder passes even before the file exists.
    const Case cases[] = {
        {"count 96", file, "Count", "<integer>96</integer>",
         [](auto &s) { EXPECT_EQ(s.logfileCount, 96); }},
        {"refresh 15000", root, "RefreshRate", "<integer>15000</integer>",
         [](auto &s) { EXPECT_EQ(s.refreshRate, 15000); }},
        {"refresh 86400000", root, "RefreshRate", "<integer>86400000</integer>",
         [](auto &s) { EXPECT_EQ(s.refreshRate, 86400000); }},
        {"refresh 900000", root, "RefreshRate", "<integer>900000</integer>",
         [](auto &s) { EXPECT_EQ(s.refreshRate, 900000); }},
        {"no automatic updates", root, "AutomaticUpdates", "<false/>",
         [](auto &s) { EXPECT_FALSE(s.automaticUpdates); }},
        {"baud 230400", connection, "Baud", "<integer>230400</integer>",
         [](auto &s) { EXPECT_EQ(s.baudRate, 230400); }},
        {"baud code 8", connection, "Baud", "<integer>8</integer>",
         [](auto &s) { EXPECT_EQ(s.baudRate, 9600); }},
        {"port 60", connection, "Port", "<integer>60</integer>",
         [](auto &s) { EXPECT_EQ(s.portIndex, 60); }},
        {"log file not yet created", file, "FileName", "<string>/tmp/cirrulon-new-log.csv</string>",
         [](auto &s) { EXPECT_EQ(s.logfileName, QStringLiteral("/tmp/cirrulon-new-log.csv")); }},
        {"status type 2",
         {QStringLiteral("Export"), QStringLiteral("Twitter")},
         "StatusType",
         "<integer>2</integer>",
         [](auto &s) { EXPECT_EQ(s.twitterStatusType, 2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(
            readFile(fileWith(c.path, QString::fromLatin1(c.key), QString::fromLatin1(c.element))));
    }
}

// Whatever the range or the type check sets aside from a stored line rate is told once at start,
// as a number the port cannot set is; what the port can use passes without a word.
TEST(StartupSettings, AStoredLineRateThePortCannotUseIsTold)
{
    const QStringList connection = {QStringLiteral("Connection")};
    const struct
    {
        const char *element;
        const char *shown;
    } cases[] = {
        {"<integer>-1</integer>", "-1"},         {"<string>11</string>", "\"11\""},
        {"<string>fast</string>", "\"fast\""},   {"<true/>", "true"},
        {"<integer>230401</integer>", "230401"}, {"<integer>8</integer>", nullptr},
        {"<integer>19200</integer>", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        // Made anew in each round, so only this row's lines from the cirrulon.serial category are
        // collected.
        testsupport::WarningLines warnings({"cirrulon.serial"});
        const SettingsValue s = readFile(
            fileWith(connection, QStringLiteral("Baud"), QString::fromLatin1(c.element)));
        // Only rows with a shown text are held to the 19200 fallback here; the accepted rates are
        // checked in ValuesAtTheBoundsPass.
        EXPECT_EQ(s.baudRate, c.shown ? 19200 : s.baudRate);
        if (!c.shown) {
            EXPECT_TRUE(warnings.lines.isEmpty()) << warnings.lines.join(u'\n').toStdString();
            continue;
        }
        EXPECT_EQ(warnings.lines.size(), 1) << warnings.lines.join(u'\n').toStdString();
        // EXPECT_EQ does not stop the test, so this guard keeps lines[0] from being read from an
        // empty list.
        if (warnings.lines.isEmpty())
            continue;
        // The value appears in the message as stored: integers bare, strings in double quotes,
        // booleans as true. "11" in a string is set aside by its type even though it reads as a
        // number.
        EXPECT_TRUE(warnings.lines[0].contains(
            QStringLiteral("The stored line rate %1 ").arg(QLatin1String(c.shown))))
            << warnings.lines[0].toStdString();
    }
}

// The station's position: hemisphere letters come from North and West only, and CWOP is offered
// only for a position that was ever set.
TEST(StartupSettings, PositionAndTheCwopGate)
{
    // Builds a plist with Location, holding Latitude and Longitude strings and North and West
    // booleans, beside Export/CWOP/Enabled. Unlike fileWith, it writes no DOCTYPE.
    const auto locationFile = [](const char *latitude, const char *longitude, bool north, bool west,
                                 bool cwop) {
        const QString location
            = QStringLiteral("<key>Location</key><dict><key>Latitude</key><string>%1</string>"
                             "<key>Longitude</key><string>%2</string>"
                             "<key>North</key><%3/><key>West</key><%4/></dict>")
                  .arg(QString::fromLatin1(latitude), QString::fromLatin1(longitude),
                       north ? QStringLiteral("true") : QStringLiteral("false"),
                       west ? QStringLiteral("true") : QStringLiteral("false"));
        const QString cwopNode = QStringLiteral("<key>Export</key><dict><key>CWOP</key><dict>"
                                                "<key>Enabled</key><%1/></dict></dict>")
                                     .arg(cwop ? QStringLiteral("true") : QStringLiteral("false"));
        return QByteArrayLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n")
            + (location + cwopNode).toUtf8() + QByteArrayLiteral("\n</dict>\n</plist>\n");
    };
    // Worked example: 45.5 becomes 4530.00N, that is 45 degrees, then 0.5 × 60 = 30 minutes with
    // two decimals, and N because North is true. 122.25 gives 12215.00W with three degree digits.
    // With North and West false, 33.25 and 151.5 give 3315.00S and 15130.00E.
    const struct
    {
        const char *latitude, *longitude;
        bool north, west, cwopStored, cwopEnabled;
        const char *latitudeText, *longitudeText;
    } cases[] = {
        {"45.5", "122.25", true, true, true, true, "4530.00N", "12215.00W"},
        {"33.25", "151.5", false, false, true, true, "3315.00S", "15130.00E"},
        {"0", "0", true, true, true, false, "0000.00N", "00000.00W"},
        {"0.000", "", true, true, true, false, "0000.00N", "00000.00W"},
        {"0", "12.5", true, true, true, true, "0000.00N", "01230.00W"},
        {"45.5", "0", true, true, false, false, "4530.00N", "00000.00W"},
        {"45.5", "190", true, true, true, false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " " + c.longitude);
        const SettingsValue s
            = readFile(locationFile(c.latitude, c.longitude, c.north, c.west, c.cwopStored));
        // CWOP stays on only when it is stored on and the position is not 0, 0. "0.000" with an
        // empty longitude counts as 0, 0, and one nonzero coordinate is enough to allow CWOP. A
        // stored false stays off, and a longitude of 190 empties both texts and turns CWOP off.
        EXPECT_EQ(s.accounts[kCWOP].enabled, c.cwopEnabled);
        EXPECT_EQ(s.location.latitude, QString::fromLatin1(c.latitudeText));
        EXPECT_EQ(s.location.longitude, QString::fromLatin1(c.longitudeText));
    }
}

} // namespace
