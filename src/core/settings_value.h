#pragma once

#include "display_settings.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// The account of one upload service. A service without a password leaves it empty; a device is
// reached at an address instead of a station ID.
struct Account
{
    bool enabled = false;
    // The station ID, or the device's address.
    QString ID;
    // As typed; the keyring keeps it between runs.
    QString password;
    // Time of the last upload, "Never" until the first.
    QString lastupdated = QStringLiteral("Never");
    // The service's own server, for a preferences file that names one; absent: the service's
    // usual address.
    std::optional<QString> server;

    bool operator==(const Account &) const = default;
};

// How many upload services the export table holds (it checks the number).
inline constexpr std::size_t kUploadServiceCount = 5;

// Every setting the preferences tree holds, as one value. The App holds the value in force: the
// start-up and the settings sheet's OK put a value there whole, and the displays, the log, the
// uploads and the timers read it when they use it. A member's default is its initial value here.
struct SettingsValue
{
    // Log file. logfileText is "FileName" as stored; logfileName is the file the writer uses, empty
    // when the text names no usable file.
    int logfileCount = 0;
    bool logfileEnabled = false;
    QString logfileText;
    QString logfileName;
    // "CSV", "SSV" or "TSV"; "XML" is accepted and writes nothing.
    QString logfileFormat = QStringLiteral("CSV");
    bool csvHeader = true;

    int refreshRate = 60000;
    bool automaticUpdates = true;
    int webServicesRefreshRate = 300000;

    // One account per upload service, in the order of the export's service table. CWOP is on only
    // for a placed station at a position that exists (see settle).
    std::array<Account, kUploadServiceCount> accounts;
    // 0 current conditions, 1 forecast, 2 both, 3 alternate.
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
    // Degrees and minutes with the hemisphere letter, as the APRS packet writes them.
    StationLocation location;

    // The four unit choices; the labels follow them where the value is put in force.
    DisplayUnits units;

    // The stored value after its range check, and the line rate it stands for.
    int baud = 19200;
    int baudRate = 19200;
    int portIndex = 0;

    bool operator==(const SettingsValue &) const = default;
};
