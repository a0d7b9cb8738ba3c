#pragma once

#include "display_settings.h"

#include <QString>

#include <array>

class plistDict;

// Every setting the preferences tree holds, as one value. The tree, this value and the running
// objects (the App's timers, position, sensors and units, and the export module's settings) are
// kept in step here: start-up reads the tree and applies the value; the settings sheet's OK makes
// a value from its controls, writes it to the tree and applies it. One table in the model names
// each stored member's key, its range and its running copy; a member's default is its initial
// value here. Qt Core only.
struct SettingsValue
{
    // Log file. logfileText is "FileName" as stored; logfileName is the file the writer uses, empty
    // when the text names no usable file.
    int logfileCount = 0;
    bool logfileEnabled = false;
    QString logfileText;
    QString logfileName;
    QString logfileFormat = QStringLiteral("CSV");
    bool csvHeader = true;

    int refreshRate = 60000;
    bool automaticUpdates = true;
    int webServicesRefreshRate = 300000;

    // On only for a placed station at a position that exists (see settle).
    bool cwopEnabled = false;
    QString cwopId;
    QString cwopLastUpdated = QStringLiteral("Never");
    bool wupwsEnabled = false;
    QString wupwsId;
    QString wupwsPassword;
    QString wupwsLastUpdated = QStringLiteral("Never");
    bool wfyEnabled = false;
    QString wfyId;
    QString wfyPassword;
    QString wfyLastUpdated = QStringLiteral("Never");
    bool rokuEnabled = false;
    QString rokuAddress = QStringLiteral("127.0.0.1");
    bool twitterEnabled = false;
    QString twitterId;
    QString twitterPassword;
    QString twitterLastUpdated = QStringLiteral("Never");
    int twitterStatusType = 0;

    // Written by the sheet for features it does not offer; nothing reads them.
    bool sqlEnabled = false;
    QString sqlDbName;
    bool graphicsEnabled = false;
    QString graphicsFolderName;
    bool growlEnabled = false;

    FittedSensors sensors;

    // The position as stored: decimal degrees without a sign, and the hemispheres.
    QString latitudeText = QStringLiteral("0");
    bool north = true;
    QString longitudeText = QStringLiteral("0");
    bool west = true;
    // Degrees and minutes with the hemisphere letter; both empty when the position lies beyond
    // the poles or the date line.
    QString latitude;
    QString longitude;

    // The four unit choices; the labels are set where the units are applied.
    DisplayUnits units;

    // The stored value after its range check, and the line rate it stands for.
    int baud = 19200;
    int baudRate = 19200;
    int portIndex = 0;

    bool operator==(const SettingsValue &) const = default;
};

namespace settingsModel {

// Reads the value from the root of the preferences tree in the fixed start-up order, with each
// key's default and range check. Reading creates each missing key with its default, so the next
// save writes the whole table; "Export" → "CWOP" → "Enabled" is read only for a placed station.
SettingsValue read(plistDict &root);

// The value of the settings in force: the running objects (the App's timers, position, sensors and
// units, the export module's settings) and the position as the preferences tree stores it. The
// log file text is the absolute path of the file in use; a timer not yet made reads as period 0.
SettingsValue current();

// Works out the derived members from the stored ones: the usable log file, the position texts,
// CWOP switched off for a station that was never placed or stands nowhere, and the line rate.
void settle(SettingsValue &value);

// Writes every key the sheet owns, in the sheet's order; "Connection" only when withConnection
// (a port test passed). "LastUpdated" is never written, and a "Password" key is only created,
// empty: the passwords themselves belong to the keyring.
void write(plistDict &root, const SettingsValue &value, bool withConnection);

// Puts a settled value in force: the refresh and upload timers, the export module's settings, the
// station position, sensors and units (with their labels). The serial port is not touched.
void apply(const SettingsValue &value);

// The log file the writer can create or append to: an absolute path, not a folder, in a folder
// that exists; empty otherwise.
QString usableLogFile(const QString &path);

} // namespace settingsModel
