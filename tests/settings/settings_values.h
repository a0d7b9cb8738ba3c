#pragma once

#include "settings_model.h"

#include <QStringList>

#include <array>
#include <tuple>

namespace settingsvalues {

// The members of a settings value, in declaration order.
inline const QStringList &memberNames()
{
    static const QStringList names
        = QStringLiteral("logfileCount logfileEnabled logfileText logfileName "
                         "logfileFormat csvHeader refreshRate automaticUpdates "
                         "webServicesRefreshRate cwopEnabled cwopId "
                         "cwopLastUpdated wupwsEnabled wupwsId wupwsPassword "
                         "wupwsLastUpdated wfyEnabled wfyId wfyPassword "
                         "wfyLastUpdated rokuEnabled rokuAddress twitterEnabled "
                         "twitterId twitterPassword twitterLastUpdated "
                         "twitterStatusType sqlEnabled sqlDbName graphicsEnabled "
                         "graphicsFolderName growlEnabled sensors latitudeText "
                         "north longitudeText west latitude longitude units baud "
                         "baudRate portIndex")
              .split(u' ');
    return names;
}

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
                 refreshRate, automaticUpdates, webServicesRefreshRate, cwopEnabled, cwopId,
                 cwopLastUpdated, wupwsEnabled, wupwsId, wupwsPassword, wupwsLastUpdated,
                 wfyEnabled, wfyId, wfyPassword, wfyLastUpdated, rokuEnabled, rokuAddress,
                 twitterEnabled, twitterId, twitterPassword, twitterLastUpdated, twitterStatusType,
                 sqlEnabled, sqlDbName, graphicsEnabled, graphicsFolderName, growlEnabled, sensors,
                 latitudeText, north, longitudeText, west, latitude, longitude, units, baud,
                 baudRate, portIndex]
        = value;
    QStringList values;
    std::apply([&](const auto &...member) { (values.append(shown(member)), ...); },
               std::tie(logfileCount, logfileEnabled, logfileText, logfileName, logfileFormat,
                        csvHeader, refreshRate, automaticUpdates, webServicesRefreshRate,
                        cwopEnabled, cwopId, cwopLastUpdated, wupwsEnabled, wupwsId, wupwsPassword,
                        wupwsLastUpdated, wfyEnabled, wfyId, wfyPassword, wfyLastUpdated,
                        rokuEnabled, rokuAddress, twitterEnabled, twitterId, twitterPassword,
                        twitterLastUpdated, twitterStatusType, sqlEnabled, sqlDbName,
                        graphicsEnabled, graphicsFolderName, growlEnabled, sensors, latitudeText,
                        north, longitudeText, west, latitude, longitude, units, baud, baudRate,
                        portIndex));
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
    v.cwopEnabled = true;
    v.cwopId = QStringLiteral("CW1234");
    v.cwopLastUpdated = QStringLiteral("08:00 3/4/26");
    v.wupwsEnabled = true;
    v.wupwsId = QStringLiteral("K & <1>");
    v.wupwsPassword = QStringLiteral("wu pw");
    v.wupwsLastUpdated = QStringLiteral("08:10 3/4/26");
    v.wfyEnabled = true;
    v.wfyId = QStringLiteral("PWS1");
    v.wfyPassword = QStringLiteral("wfy pw");
    v.wfyLastUpdated = QStringLiteral("08:05 3/4/26");
    v.rokuEnabled = true;
    v.rokuAddress = QStringLiteral("192.0.2.7:4445");
    v.twitterEnabled = true;
    v.twitterId = QStringLiteral("station");
    v.twitterPassword = QStringLiteral("status pw");
    v.twitterLastUpdated = QStringLiteral("08:15 3/4/26");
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
