#pragma once

#include "settings_model.h"
#include "upload_services.h"

#include <QStringList>

#include <array>
#include <optional>
#include <tuple>

namespace settingsvalues {

// The members of a settings value, in declaration order.
inline const QStringList &memberNames()
{
    static const QStringList names
        = QStringLiteral("logfileCount logfileEnabled logfileText logfileName "
                         "logfileFormat csvHeader refreshRate automaticUpdates "
                         "webServicesRefreshRate accounts twitterStatusType sqlEnabled sqlDbName "
                         "graphicsEnabled graphicsFolderName growlEnabled sensors latitudeText "
                         "north longitudeText west location units baud baudRate portIndex")
              .split(u' ');
    return names;
}

// The services' places in the value's accounts.
inline const std::size_t kCWOP = exportWeather::serviceIndex(u"CWOP");
inline const std::size_t kWUPWS = exportWeather::serviceIndex(u"WeatherUnderground");
inline const std::size_t kWFY = exportWeather::serviceIndex(u"WeatherForYou");
inline const std::size_t kRoku = exportWeather::serviceIndex(u"Roku");
inline const std::size_t kTwitter = exportWeather::serviceIndex(u"Twitter");

inline QString shown(int number)
{
    return QString::number(number);
}

inline QString shown(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString shown(const QString &text)
{
    return u'"' + text + u'"';
}

template<std::size_t N>
QString shown(const std::array<bool, N> &flags)
{
    QString bits;
    for (bool flag : flags)
        bits += flag ? u'1' : u'0';
    return bits;
}

inline QString shown(const std::optional<QString> &text)
{
    return text ? shown(*text) : QStringLiteral("none");
}

inline QString shown(const StationLocation &l)
{
    return shown(l.latitude) + u' ' + shown(l.longitude);
}

// Each account as "node: enabled ID password lastupdated server".
inline QString shown(const std::array<Account, kUploadServiceCount> &accounts)
{
    QStringList lines;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const Account &a = accounts[i];
        lines << QString::fromLatin1(exportWeather::uploadServices()[i].node) + QStringLiteral(": ")
                + QStringList{shown(a.enabled), shown(a.ID), shown(a.password),
                              shown(a.lastupdated), shown(a.server)}
                      .join(u' ');
    }
    return lines.join(QStringLiteral("; "));
}

inline QString shown(const FittedSensors &s)
{
    return QStringLiteral("uv %1 solar %2 leafTemp %3 leafWetness %4 soilTemp %5 soilMoisture %6 "
                          "extraTemp %7")
        .arg(shown(s.uv), shown(s.solar), shown(s.leafTemp), shown(s.leafWetness),
             shown(s.soilTemp), shown(s.soilMoisture), shown(s.extraTemp));
}

inline QString shown(const DisplayUnits &u)
{
    return QStringLiteral("millimeters %1 celsius %2 kph %3 millibars %4 labels %5")
        .arg(
            shown(u.millimeters), shown(u.celsius), shown(u.kph), shown(u.millibars),
            QStringList{u.temp, u.rain, u.speed, u.pressure, u.soilMoisture, u.solarRadiation}.join(
                u','));
}

// Every member of the value as "name value", one line each, so that a comparison names the
// members that differ. Naming the members here makes a member added to SettingsValue fail to
// compile until the tests give it a value of its own in everyFieldChanged.
inline QStringList described(const SettingsValue &value)
{
    const auto &[logfileCount, logfileEnabled, logfileText, logfileName, logfileFormat, csvHeader,
                 refreshRate, automaticUpdates, webServicesRefreshRate, accounts, twitterStatusType,
                 sqlEnabled, sqlDbName, graphicsEnabled, graphicsFolderName, growlEnabled, sensors,
                 latitudeText, north, longitudeText, west, location, units, baud, baudRate,
                 portIndex]
        = value;
    QStringList values;
    std::apply([&](const auto &...member) { (values.append(shown(member)), ...); },
               std::tie(logfileCount, logfileEnabled, logfileText, logfileName, logfileFormat,
                        csvHeader, refreshRate, automaticUpdates, webServicesRefreshRate, accounts,
                        twitterStatusType, sqlEnabled, sqlDbName, graphicsEnabled,
                        graphicsFolderName, growlEnabled, sensors, latitudeText, north,
                        longitudeText, west, location, units, baud, baudRate, portIndex));
    QStringList lines;
    for (qsizetype i = 0; i < values.size(); ++i)
        lines << memberNames().value(i) + u' ' + values[i];
    return lines;
}

// The members that neither apply nor the sheet's collect takes from a value, copied from
// `source`: the line settings, which change only with a port that passed its test, and the
// features the sheet shows greyed, which nothing holds.
inline void keepUntaken(SettingsValue &value, const SettingsValue &source)
{
    value.baud = source.baud;
    value.baudRate = source.baudRate;
    value.portIndex = source.portIndex;
    value.sqlDbName = source.sqlDbName;
    value.graphicsEnabled = source.graphicsEnabled;
    value.graphicsFolderName = source.graphicsFolderName;
    value.growlEnabled = source.growlEnabled;
}

// A settled value with every member away from its default, each one a value the settings sheet
// can show and a file can hold; logFile is an absolute path in a folder that exists.
inline SettingsValue everyFieldChanged(const QString &logFile)
{
    SettingsValue v;
    v.logfileCount = 50;
    v.logfileEnabled = true;
    v.logfileText = logFile;
    v.logfileFormat = QStringLiteral("TSV");
    v.csvHeader = false;
    // "No Automatic Updates" keeps the sheet's default period.
    v.refreshRate = 900000;
    v.automaticUpdates = false;
    v.webServicesRefreshRate = 3600000;
    v.accounts[kCWOP].enabled = true;
    v.accounts[kCWOP].ID = QStringLiteral("CW1234");
    v.accounts[kCWOP].lastupdated = QStringLiteral("08:00 3/4/26");
    v.accounts[kWUPWS].enabled = true;
    v.accounts[kWUPWS].ID = QStringLiteral("K & <1>");
    v.accounts[kWUPWS].password = QStringLiteral("wu pw");
    v.accounts[kWUPWS].lastupdated = QStringLiteral("08:10 3/4/26");
    v.accounts[kWFY].enabled = true;
    v.accounts[kWFY].ID = QStringLiteral("PWS1");
    v.accounts[kWFY].password = QStringLiteral("wfy pw");
    v.accounts[kWFY].lastupdated = QStringLiteral("08:05 3/4/26");
    v.accounts[kRoku].enabled = true;
    v.accounts[kRoku].ID = QStringLiteral("192.0.2.7:4445");
    v.accounts[kTwitter].enabled = true;
    v.accounts[kTwitter].ID = QStringLiteral("station");
    v.accounts[kTwitter].password = QStringLiteral("status pw");
    v.accounts[kTwitter].lastupdated = QStringLiteral("08:15 3/4/26");
    v.twitterStatusType = 3;
    v.sqlEnabled = true;
    v.sqlDbName = QStringLiteral("/tmp/weather.db");
    v.graphicsEnabled = true;
    v.graphicsFolderName = QStringLiteral("/tmp/graphics");
    v.growlEnabled = true;
    for (auto *flags : {&v.sensors.leafTemp, &v.sensors.leafWetness, &v.sensors.soilTemp,
                        &v.sensors.soilMoisture})
        flags->fill(true);
    v.sensors.extraTemp.fill(true);
    v.sensors.uv = true;
    v.sensors.solar = true;
    v.latitudeText = QStringLiteral("33.8700");
    v.north = false;
    v.longitudeText = QStringLiteral("151.2100");
    v.west = false;
    v.units.millimeters = true;
    v.units.celsius = true;
    v.units.kph = true;
    v.units.millibars = true;
    v.baud = 8;
    v.portIndex = 3;
    // The log file in use, the position in degrees and minutes, and the line rate.
    settingsModel::settle(v);
    return v;
}

} // namespace settingsvalues
