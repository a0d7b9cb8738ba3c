/*
 * Builds the requests of the weather uploads. For two HTTP services that share most keys it makes
 * percent-encoded query texts, and it joins each query into a checked URL that the status posts
 * also use. For the TCP service it makes the one-line APRS packet and its login line. Query keeps
 * key order and drops missing values, the helpers format fixed-width packet fields, and the
 * validators check server, ID and position settings.
 */
#include "upload_requests.h"

#include "date.h"
#include "missing_values.h"
#include "number_format.h"
#include "plist_dict.h"
#include "weather_item.h"

#include <QRegularExpression>

namespace exportWeather {

namespace {

using weatherMod::isMissingBarometer;
using weatherMod::isMissingSensorByte;
using weatherMod::isMissingSensorTemperature;
using weatherMod::isMissingTemperature;
using weatherMod::isMissingWord;

// The port cwopDefaultServer pairs with the default host.
constexpr quint16 kCwopPort = 14580;
// Inches of mercury to tenths of a millibar.
constexpr double kInHgToTenthMillibar = 338.637526;

// Key and value texts in their order; a key whose value is missing is left out.
class Query
{
public:
    // Only the value is percent-encoded; keys are written as given. A '&' goes before every pair
    // but the first.
    void add(const char *key, const QString &value)
    {
        if (!m_text.isEmpty())
            m_text += '&';
        m_text += key;
        m_text += '=';
        m_text += encodeQueryValue(value);
    }
    void addUnlessMissing(const char *key, bool missing, const QString &value)
    {
        if (!missing)
            add(key, value);
    }
    QByteArray text() const { return m_text; }

private:
    QByteArray m_text;
};

// The keys both services share, up to the dew point; `inside` adds the inside values before it.
void addCommonValues(Query &q, const WeatherItem &w, const Date &utc, const QString &id,
                     const QString &password, bool inside)
{
    // ID and password travel in the query text itself.
    q.add("ID", id);
    q.add("PASSWORD", password);
    q.add("dateutc", utc.SQLDateTime());
    q.addUnlessMissing("tempf", isMissingTemperature(w.Temp_Outside), Str(w.Temp_Outside));
    q.addUnlessMissing("winddir", isMissingWord(w.Wind_Direction), Str(w.Wind_Direction));
    q.addUnlessMissing("windspeedmph", isMissingSensorByte(w.Wind_Speed), Str(w.Wind_Speed));
    // The service's key for the 10-minute gust carries the console's 10-minute average speed.
    q.addUnlessMissing("windgustmph_10m", isMissingSensorByte(w.Wind_Speed_Avg),
                       Str(w.Wind_Speed_Avg));
    q.addUnlessMissing("humidity", isMissingSensorByte(w.Humidity_Outside),
                       Str(w.Humidity_Outside));
    // Rain is never left out; the value is divided by 100, so 37 gives 0.37.
    q.add("dailyrainin", Str(w.Rain_Day / 100.0));
    q.addUnlessMissing("baromin", isMissingBarometer(w.BarometricPressure),
                       Str(w.BarometricPressure));
    if (inside) {
        q.addUnlessMissing("indoortempf", isMissingTemperature(w.Temp_Inside), Str(w.Temp_Inside));
        q.addUnlessMissing("indoorhumidity", isMissingSensorByte(w.Humidity_Inside),
                           Str(w.Humidity_Inside));
    }
    q.addUnlessMissing("dewptf", isMissingTemperature(w.Dewpoint), Str(w.Dewpoint));
    // Fixed words, the same for every upload.
    q.add("softwaretype", QStringLiteral("Cirrulon"));
    q.add("action", QStringLiteral("updateraw"));
}

void addSolarAndUv(Query &q, const WeatherItem &w, const FittedSensors &sensors)
{
    // Solar and UV keys go in only for sensors marked as fitted.
    if (sensors.solar)
        q.addUnlessMissing("solarradiation", isMissingWord(w.Solar_Radiation),
                           Str(w.Solar_Radiation));
    // The console's UV byte counts tenths of the index.
    if (sensors.uv)
        q.addUnlessMissing("UV", isMissingSensorByte(w.UV_Index), Str(w.UV_Index / 10.0));
}

// A packet field of a fixed width: the pattern's text when it fits, else dots.
QByteArray fixedField(bool missing, double value, const char *pattern)
{
    // The width is the pattern's length, so "000" gives 3 and "00000" gives 5.
    const int width = int(qstrlen(pattern));
    if (!missing) {
        const QString text = Format(value, QString::fromLatin1(pattern));
        // A text of any other length, as from a value too large for the pattern, falls through to
        // dots.
        if (text.size() == width)
            return text.toLatin1();
    }
    return QByteArray(width, '.');
}

// APRS humidity is 01 to 99, with 00 for 100 %; 0 % cannot be written.
QByteArray humidityField(int humidity)
{
    if (humidity == 100)
        return "00";
    if (humidity < 1 || humidity > 99)
        return "..";
    return Format(humidity, QStringLiteral("00")).toLatin1();
}

bool isValidPosition(const QString &text, int degreeDigits, int maxDegrees,
                     const QString &hemispheres)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]+\\.[0-9]{2}[NSEW]$"));
    // The length fixes the layout: the degree digits, five characters of minutes and the
    // hemisphere letter, so a latitude like "4903.50N" has 8 characters.
    if (text.size() != degreeDigits + 6 || !form.match(text).hasMatch()
        || !hemispheres.contains(text.back()))
        return false;
    // For "4903.50N" this gives 49 degrees and, below, 3.50 minutes.
    const int degrees = text.left(degreeDigits).toInt();
    const double minutes = Val(text.mid(degreeDigits, 5));
    if (minutes >= 60.0 || degrees > maxDegrees)
        return false;
    // At the largest degree value only zero minutes pass: "9000.00N" is accepted, "9000.01N"
    // refused.
    return degrees < maxDegrees || minutes == 0.0;
}

} // namespace

QByteArray encodeQueryValue(const QString &value)
{
    // Everything but unreserved characters and ':' is percent-encoded, so a blank becomes %20 and
    // a '&' or '=' inside a value cannot split the query.
    return QUrl::toPercentEncoding(value, QByteArrayLiteral(":"));
}

QByteArray weatherUndergroundQuery(const WeatherItem &reading, const Date &utc, const QString &id,
                                   const QString &password, const FittedSensors &sensors)
{
    Query q;
    addCommonValues(q, reading, utc, id, password, true);
    // Index i pairs sensor i with keys[i], so the first extra sensor sends temp2f.
    const int extra[7]
        = {reading.Temp_Extra_1, reading.Temp_Extra_2, reading.Temp_Extra_3, reading.Temp_Extra_4,
           reading.Temp_Extra_5, reading.Temp_Extra_6, reading.Temp_Extra_7};
    static const char *const keys[7]
        = {"temp2f", "temp3f", "temp4f", "temp5f", "temp6f", "temp7f", "temp8f"};
    // The key number follows the sensor number, not the count of keys sent.
    for (int i = 0; i < 7; ++i)
        if (sensors.extraTemp[i])
            q.addUnlessMissing(keys[i], isMissingSensorTemperature(extra[i]), Str(extra[i]));
    addSolarAndUv(q, reading, sensors);
    return q.text();
}

QByteArray pwsWeatherQuery(const WeatherItem &reading, const Date &utc, const QString &id,
                           const QString &password, const FittedSensors &sensors)
{
    Query q;
    addCommonValues(q, reading, utc, id, password, false);
    addSolarAndUv(q, reading, sensors);
    return q.text();
}

QString weatherUndergroundDefaultBase()
{
    return QStringLiteral("https://weatherstation.wunderground.com");
}

QString pwsWeatherDefaultBase()
{
    return QStringLiteral("https://www.pwsweather.com");
}

QString weatherUndergroundPath()
{
    return QStringLiteral("/weatherstation/updateweatherstation.php");
}

QString pwsWeatherPath()
{
    return QStringLiteral("/pwsupdate/pwsupdate.php");
}

std::optional<QUrl> uploadUrl(const QString &base, const QString &path, const QByteArray &query)
{
    // Strict parsing and the checks below refuse a base with user info, a query or a fragment, so
    // neither credentials nor extra parameters can come in through the Server setting.
    const QUrl baseUrl(base.trimmed(), QUrl::StrictMode);
    const QString scheme = baseUrl.scheme();
    if (!baseUrl.isValid() || baseUrl.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || !baseUrl.userInfo().isEmpty() || baseUrl.hasQuery() || baseUrl.hasFragment())
        return std::nullopt;
    QByteArray encoded = baseUrl.toEncoded();
    // Trailing slashes go so that a base ending in '/' joined to a path starting with '/' leaves
    // one slash between them.
    while (encoded.endsWith('/'))
        encoded.chop(1);
    // The path is encoded except for its slashes; the query is already encoded and goes in as it
    // is.
    encoded += QUrl::toPercentEncoding(path, "/");
    encoded += '?';
    encoded += query;
    // Parsing the joined bytes again catches a path or query that strict mode refuses.
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> serverSetting(plistDict *root, const QString &serviceNode)
{
    const QString dict = QStringLiteral("dict");
    const QString exportKey = QStringLiteral("Export");
    const QString serverKey = QStringLiteral("Server");
    // Each level must exist with the right type; an absent or mistyped node gives no setting, and
    // the caller then uses its default.
    if (!root || !root->Exists(exportKey) || root->GetType(exportKey) != dict)
        return std::nullopt;
    plistDict *exportNode = root->child(exportKey);
    if (!exportNode->Exists(serviceNode) || exportNode->GetType(serviceNode) != dict)
        return std::nullopt;
    plistDict *node = exportNode->child(serviceNode);
    if (!node->Exists(serverKey) || node->GetType(serverKey) != QLatin1String("string"))
        return std::nullopt;
    // An empty string comes back as a present setting, not as nullopt.
    return node->GetString(serverKey, QString());
}

HostPort cwopDefaultServer()
{
    return {QStringLiteral("cwop.aprs.net"), kCwopPort};
}

std::optional<HostPort> parseHostPort(const QString &text, quint16 defaultPort)
{
    // Either an address in brackets or a name of letters, digits, dots and hyphens, then an
    // optional port of up to five digits.
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([A-Za-z0-9.-]+))(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    HostPort result;
    // For "[::1]:8080", group 1 holds "::1" without brackets and group 3 holds "8080"; a plain
    // name lands in group 2.
    result.host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    result.port = defaultPort;
    if (m.hasCaptured(3)) {
        // Five digits can exceed 65535 and 0 is refused too, so "host:0" and "host:70000" give
        // nullopt.
        const int port = m.captured(3).toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
        result.port = quint16(port);
    }
    return result;
}

bool isValidCwopId(const QString &id)
{
    // "$" would also match before a final line feed, which would then end the login line early.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9-]{1,9}\\z"));
    return form.match(id).hasMatch();
}

bool isValidAprsLatitude(const QString &latitude)
{
    return isValidPosition(latitude, 2, 90, QStringLiteral("NS"));
}

bool isValidAprsLongitude(const QString &longitude)
{
    return isValidPosition(longitude, 3, 180, QStringLiteral("EW"));
}

QByteArray cwopLoginLine(const QString &id)
{
    return "user " + id.toLatin1() + " pass -1\r\n";
}

QByteArray cwopPacket(const WeatherItem &reading, const Date &utc, const QString &id,
                      const QString &latitude, const QString &longitude, int majorVersion)
{
    const WeatherItem &w = reading;
    // Layout: ID and the fixed path, then '/' and the UTC day, hour and minute ending in 'z'. Then
    // latitude, '/', longitude and '_'. Then direction, '/' average speed, 'g' speed, 't'
    // temperature, 'P' rain, 'h' humidity and 'b' pressure. Last come 'e', the software name,
    // major version and station type, and CR LF.
    QByteArray p = id.toLatin1();
    p += ">APRS,TCPXX*:/";
    p += Format(utc.Day(), QStringLiteral("00")).toLatin1();
    p += Format(utc.Hour(), QStringLiteral("00")).toLatin1();
    p += Format(utc.Minute(), QStringLiteral("00")).toLatin1();
    p += 'z';
    p += latitude.toLatin1();
    p += '/';
    p += longitude.toLatin1();
    p += '_';
    // A negative direction or speed counts as missing and gives dots.
    p += fixedField(isMissingWord(w.Wind_Direction) || w.Wind_Direction < 0, w.Wind_Direction,
                    "000");
    p += '/';
    p += fixedField(isMissingSensorByte(w.Wind_Speed_Avg) || w.Wind_Speed_Avg < 0, w.Wind_Speed_Avg,
                    "000");
    p += 'g';
    p += fixedField(isMissingSensorByte(w.Wind_Speed) || w.Wind_Speed < 0, w.Wind_Speed, "000");
    p += 't';
    p += fixedField(isMissingTemperature(w.Temp_Outside), double(w.Temp_Outside), "000");
    p += 'P';
    // Rain_Day goes in unscaled, while the HTTP query divides it by 100.
    p += fixedField(w.Rain_Day < 0, w.Rain_Day, "000");
    p += 'h';
    p += isMissingSensorByte(w.Humidity_Outside) ? QByteArray("..")
                                                 : humidityField(w.Humidity_Outside);
    p += 'b';
    // 29.92 inches of mercury gives about 10132 tenths of a millibar, five digits that fit the
    // pattern.
    p += fixedField(isMissingBarometer(w.BarometricPressure),
                    double(w.BarometricPressure) * kInHgToTenthMillibar, "00000");
    p += "eCirrulon";
    p += Str(majorVersion).toLatin1();
    p += w.StationType.toLatin1();
    p += "\r\n";
    return p;
}

} // namespace exportWeather
