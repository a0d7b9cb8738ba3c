#pragma once

#include <QString>

#include <array>

class plistDict;

// Every setting the program reads from its preferences at start-up, after the defaults and range
// checks. Reading creates each missing key with its default, so the next save writes the whole
// table.
struct StartupSettings
{
    int logfileCount = 0;
    bool logfileEnabled = false;
    // Empty when no usable log file is set.
    QString logfileName;
    QString logfileFormat;
    bool csvHeader = true;

    int refreshRate = 60000;
    bool automaticUpdates = true;
    int webServicesRefreshRate = 300000;

    bool cwopEnabled = false;
    QString cwopId;
    QString cwopLastUpdated;
    bool wupwsEnabled = false;
    QString wupwsId;
    QString wupwsPassword;
    QString wupwsLastUpdated;
    bool wfyEnabled = false;
    QString wfyId;
    QString wfyPassword;
    QString wfyLastUpdated;
    bool rokuEnabled = false;
    QString rokuAddress;
    bool twitterEnabled = false;
    QString twitterId;
    QString twitterPassword;
    QString twitterLastUpdated;
    int twitterStatusType = 0;

    bool sensorsUV = false;
    bool sensorsSolar = false;
    std::array<bool, 4> leafTemp{};
    std::array<bool, 4> leafWetness{};
    std::array<bool, 4> soilTemp{};
    std::array<bool, 4> soilMoisture{};
    std::array<bool, 7> extraTemp{};

    // Degrees and minutes with the hemisphere letter; both empty when the stored position lies
    // beyond the poles or the date line, which keeps CWOP off.
    QString latitude;
    QString longitude;

    bool rainMillimeters = false;
    bool tempCelsius = false;
    bool windKPH = false;
    bool pressureMB = false;

    // The stored value after its range check, and the line rate it stands for.
    int baud = 19200;
    int baudRate = 19200;
    int portIndex = 0;
};

// Reads the settings in the fixed start-up order from the root of the preferences tree.
StartupSettings readStartupSettings(plistDict &root);
