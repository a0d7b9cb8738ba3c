#pragma once

#include "shown_values.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

class Date;
class WeatherItem;
class plistDict;

// The texts the uploads send, built from a private copy of a reading, the reading's moment in UTC
// and the settings. Pure functions: they read no shared state and touch no network.
//
// Values go out in the console's imperial units whatever the user's unit choices. A measurement
// the console marks as missing is never sent as a number: the HTTP queries leave its key out and
// the APRS packet writes dots in its place.
namespace exportWeather {

// A query value as it goes on the wire: UTF-8, every byte percent-encoded except letters, digits,
// "-", ".", "_", "~" and ":", so a blank becomes "%20" and "&", "=", "+" and "#" in an ID or a
// password cannot end or change the query.
QByteArray encodeQueryValue(const QString &value);

// The query of the Weather Underground upload, without the leading "?".
QByteArray weatherUndergroundQuery(const WeatherItem &reading, const Date &utc, const QString &id,
                                   const QString &password, const FittedSensors &sensors);
// The query of the PWSweather upload, without the leading "?". Only the solar and UV flags of
// the sensors play a part.
QByteArray pwsWeatherQuery(const WeatherItem &reading, const Date &utc, const QString &id,
                           const QString &password, const FittedSensors &sensors);

// The real endpoints, and the paths the services expect.
QString weatherUndergroundDefaultBase();
QString pwsWeatherDefaultBase();
QString weatherUndergroundPath();
QString pwsWeatherPath();

// The request URL: the base (scheme, host and optional port, as the optional "Server" key of a
// service gives it), the path and the query. Nothing when the base is not an http or https URL
// with a host and without user, query or fragment.
std::optional<QUrl> uploadUrl(const QString &base, const QString &path, const QByteArray &query);

// The optional "Server" string of a service's node below "Export" in the preferences tree, which
// points a service at another endpoint for tests and demos. Read only when present: the tree gains
// no key or node by this call.
std::optional<QString> serverSetting(plistDict *root, const QString &serviceNode);

// Where the CWOP upload connects.
struct HostPort
{
    QString host;
    quint16 port = 0;

    bool operator==(const HostPort &) const = default;
};
HostPort cwopDefaultServer();
// "host:port" or "[v6 address]:port" as the optional "Server" key gives it; a text without a port
// takes the default port. Nothing for an empty host, a bad port, or blanks and controls.
std::optional<HostPort> parseHostPort(const QString &text, quint16 defaultPort);

// A CWOP station ID or call sign as APRS-IS accepts it: 1 to 9 letters, digits and "-".
bool isValidCwopId(const QString &id);
// Station position texts as the packet carries them: DDMM.mm with N or S, DDDMM.mm with E or W,
// at most 90 and 180 degrees and under 60 minutes.
bool isValidAprsLatitude(const QString &latitude);
bool isValidAprsLongitude(const QString &longitude);

// "user ID pass -1" and CR LF. The passcode -1 is the public APRS-IS value for a login that sends
// without verification; it is no secret.
QByteArray cwopLoginLine(const QString &id);
// The APRS weather report with position and UTC time stamp, ending in CR LF. A field that is
// missing or does not fit its width is sent as dots of that width; rain since midnight goes under
// "P". The ID and position must have passed the checks above.
QByteArray cwopPacket(const WeatherItem &reading, const Date &utc, const QString &id,
                      const QString &latitude, const QString &longitude, int majorVersion);

} // namespace exportWeather
