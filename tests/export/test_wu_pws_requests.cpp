/*
 * Tests the Weather Underground and PWSweather upload requests. Each query builder takes a
 * reading, its moment in UTC, an ID, a password and the fitted sensors, and writes keys in a fixed
 * order: core values, then softwaretype and action, then the optional sensors. Measurements marked
 * missing are left out, and every value is percent-encoded. uploadUrl joins a base, a path and an
 * encoded query, and refuses bases that are no plain http address. serverSetting reads a
 * per-service server override from the preferences without creating nodes.
 */
#include "upload_requests.h"

#include "date.h"
#include "missing_values.h"
#include "plist.h"
#include "weather_item.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

using namespace exportWeather;

// Prints query bytes as quoted text in gtest failure messages.
void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace {

// A moment at a place four hours behind UTC, and the same moment in UTC as the upload run hands it
// to the builders.
Date behindUtc(int year, int month, int day, int hour, int minute, int second)
{
    // QTimeZone(-4 * 3600) is a fixed offset of minus four hours, with no daylight saving.
    return Date::fromQDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone(-4 * 3600)));
}

Date inUtc(const Date &timeStamp)
{
    Date utc = timeStamp;
    // Setting the offset to zero keeps the same instant and moves the wall clock: 08:05:09 at
    // minus four becomes dateutc 12:05:09.
    utc.setGMTOffset(0);
    return utc;
}

// The reference reading: 1 June 2008, 08:05:09 four hours behind UTC.
WeatherItem referenceReading()
{
    WeatherItem w;
    w.TimeStamp = behindUtc(2008, 6, 1, 8, 5, 9);
    // Every field is set, so each key a builder can send has a known value to compare against.
    w.Temp_Outside = 72.5f;
    w.Wind_Direction = 270;
    w.Wind_Speed = 5;
    w.Wind_Speed_Avg = 3;
    w.Humidity_Outside = 60;
    // Rain is in hundredths of an inch: 25 is sent as dailyrainin=0.25.
    w.Rain_Day = 25;
    w.BarometricPressure = 29.875f;
    w.Temp_Inside = 70.5f;
    w.Humidity_Inside = 45;
    w.Dewpoint = 57.5f;
    // Extra sensor n is sent under the key temp(n+1)f: sensor 1 becomes temp2f=65, and sensor 7
    // becomes temp8f=-3.
    w.Temp_Extra_1 = 65;
    w.Temp_Extra_2 = 56;
    w.Temp_Extra_3 = 57;
    w.Temp_Extra_4 = 58;
    w.Temp_Extra_5 = 59;
    w.Temp_Extra_6 = 60;
    w.Temp_Extra_7 = -3;
    w.Solar_Radiation = 412;
    // The UV byte is in tenths, so 3 is sent as UV=0.3.
    w.UV_Index = 3;
    w.StationType = QStringLiteral("DVP");
    return w;
}

FittedSensors flags(std::initializer_list<int> extraSensors, bool solar, bool uv)
{
    FittedSensors f;
    // Sensor numbers start at 1, so sensor n sets extraTemp[n-1].
    for (int sensor : extraSensors)
        f.extraTemp[sensor - 1] = true;
    f.solar = solar;
    f.uv = uv;
    return f;
}

QByteArray wu(const WeatherItem &w, const FittedSensors &f, const QString &id = "KXX1",
              const QString &password = "pw")
{
    // The defaults give both builders the ID "KXX1" and the password "pw" unless a test passes its
    // own.
    return weatherUndergroundQuery(w, inUtc(w.TimeStamp), id, password, f);
}

QByteArray pws(const WeatherItem &w, const FittedSensors &f, const QString &id = "KXX1",
               const QString &password = "pw")
{
    return pwsWeatherQuery(w, inUtc(w.TimeStamp), id, password, f);
}

QStringList keysOf(const QByteArray &query)
{
    QStringList keys;
    // A key is the text before the first '='. For a pair with no '=', indexOf gives -1, and
    // left(-1) returns the whole pair.
    for (const QByteArray &pair : query.split('&'))
        keys << QString::fromLatin1(pair.left(pair.indexOf('=')));
    return keys;
}

QString valueOf(const QByteArray &query, const char *key)
{
    // Fully decoded, so comparisons use the original text rather than its percent escapes.
    return QUrlQuery(QString::fromLatin1(query))
        .queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

} // namespace

// The reference reading in full, with the UV byte read as tenths of the index.
TEST(WeatherUndergroundQuery, ReferenceReading)
{
    // Weather Underground also sends the inside values. Only the flagged options follow action:
    // sensor 1 as temp2f and UV, but no solar radiation. The blank in dateutc is sent as %20 while
    // the colons stay.
    EXPECT_EQ(wu(referenceReading(), flags({1}, false, true), "KXX1", "pw"),
              "ID=KXX1&PASSWORD=pw"
              "&dateutc=2008-06-01%2012:05:09&tempf=72.5&winddir=270&windspeedmph=5"
              "&windgustmph_10m=3&humidity=60&dailyrainin=0.25&baromin=29.875&indoortempf=70.5"
              "&indoorhumidity=45&dewptf=57.5&softwaretype=Cirrulon&action=updateraw&temp2f=65"
              "&UV=0.3");
}

TEST(PwsWeatherQuery, ReferenceReading)
{
    // With the same flags, PWSweather drops indoortempf, indoorhumidity and temp2f but still sends
    // the flagged UV.
    EXPECT_EQ(pws(referenceReading(), flags({1}, false, true), "KXX1", "pw"),
              "ID=KXX1&PASSWORD=pw"
              "&dateutc=2008-06-01%2012:05:09&tempf=72.5&winddir=270&windspeedmph=5"
              "&windgustmph_10m=3&humidity=60&dailyrainin=0.25&baromin=29.875&dewptf=57.5"
              "&softwaretype=Cirrulon&action=updateraw&UV=0.3");
}

struct TailCase
{
    const char *name;
    std::function<QByteArray()> query;
    const char *tail;
};

class QueryTails : public ::testing::TestWithParam<TailCase>
{
};

TEST_P(QueryTails, EndAsExpected)
{
    const QByteArray query = GetParam().query();
    EXPECT_TRUE(query.endsWith(GetParam().tail)) << query.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryTails,
    ::testing::Values(
        TailCase{"wu_no_optional_sensor",
                 [] { return wu(referenceReading(), flags({}, false, false)); },
                 "&dewptf=57.5&softwaretype=Cirrulon&action=updateraw"},
        // The key number follows the sensor number, not the count of keys sent.
        TailCase{"wu_sensors_2_and_5",
                 [] {
                     // Sensors 2 and 5 give temp3f and temp6f, with no keys for the sensors
                     // between them.
                     return wu(referenceReading(), flags({2, 5}, false, false));
                 },
                 "&action=updateraw&temp3f=56&temp6f=59"},
        TailCase{"wu_every_sensor",
                 [] {
                     // Every option on: the extra sensors come in sensor order, then solar
                     // radiation, then UV.
                     return wu(referenceReading(), flags({1, 2, 3, 4, 5, 6, 7}, true, true));
                 },
                 "&action=updateraw&temp2f=65&temp3f=56&temp4f=57&temp5f=58&temp6f=59&temp7f=60"
                 "&temp8f=-3&solarradiation=412&UV=0.3"},
        TailCase{"pws_neither_flag",
                 [] { return pws(referenceReading(), flags({}, false, false)); },
                 "&dewptf=57.5&softwaretype=Cirrulon&action=updateraw"},
        TailCase{"pws_both_flags", [] { return pws(referenceReading(), flags({}, true, true)); },
                 "&action=updateraw&solarradiation=412&UV=0.3"},
        // Extra sensors and inside values never go to PWSweather, whatever the flags say.
        TailCase{"pws_ignores_extra_sensors",
                 [] {
                     return pws(referenceReading(), flags({1, 2, 3, 4, 5, 6, 7}, false, false));
                 },
                 "&baromin=29.875&dewptf=57.5&softwaretype=Cirrulon&action=updateraw"}),
    [](const ::testing::TestParamInfo<TailCase> &info) { return std::string(info.param.name); });

struct ValueCase
{
    const char *name;
    std::function<void(WeatherItem &)> change;
    const char *key;
    const char *expected;
};

class QueryValues : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(QueryValues, BothServicesSendTheValue)
{
    // Solar and UV are flagged for both services, so their keys are present and can be checked
    // too.
    const ValueCase &c = GetParam();
    WeatherItem w = referenceReading();
    c.change(w);
    for (const QByteArray &query : {wu(w, flags({}, true, true)), pws(w, flags({}, true, true))})
        EXPECT_EQ(valueOf(query, c.key), QString::fromUtf8(c.expected)) << query.toStdString();
}

// Rain 125 is sent as 1.25 and rain 0 as "0", so no trailing zeros are added. UV 47 becomes 4.7,
// and pressure keeps three decimals.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryValues,
    ::testing::Values(
        ValueCase{"negative_temperature", [](WeatherItem &w) { w.Temp_Outside = -3.5f; }, "tempf",
                  "-3.5"},
        ValueCase{"temperature_keeps_tenths", [](WeatherItem &w) { w.Temp_Outside = 48.6f; },
                  "tempf", "48.6"},
        ValueCase{"rain_125", [](WeatherItem &w) { w.Rain_Day = 125; }, "dailyrainin", "1.25"},
        ValueCase{"rain_0", [](WeatherItem &w) { w.Rain_Day = 0; }, "dailyrainin", "0"},
        ValueCase{"uv_tenths", [](WeatherItem &w) { w.UV_Index = 47; }, "UV", "4.7"},
        ValueCase{"pressure", [](WeatherItem &w) { w.BarometricPressure = 30.012f; }, "baromin",
                  "30.012"},
        // 23:30 four hours behind UTC is 03:30 of the next day in UTC.
        ValueCase{"next_utc_day",
                  [](WeatherItem &w) { w.TimeStamp = behindUtc(2008, 12, 31, 23, 30, 0); },
                  "dateutc", "2009-01-01 03:30:00"}),
    [](const ::testing::TestParamInfo<ValueCase> &info) { return std::string(info.param.name); });

// A measurement the console marks as missing is never sent as a number: its key stays out.
struct MissingCase
{
    const char *name;
    std::function<void(WeatherItem &)> mark;
    std::vector<const char *> absentKeys;
};

class MissingValues : public ::testing::TestWithParam<MissingCase>
{
};

TEST_P(MissingValues, LeaveTheirKeysOut)
{
    const MissingCase &c = GetParam();
    WeatherItem w = referenceReading();
    c.mark(w);
    // Weather Underground gets every option, so the case can check any key. PWSweather gets only
    // solar and UV, because it never sends extra sensors.
    const QByteArray wuQuery = wu(w, flags({1, 2, 3, 4, 5, 6, 7}, true, true));
    const QByteArray pwsQuery = pws(w, flags({}, true, true));
    // Starting from the full reference key list means the keys that remain must also keep their
    // order.
    const QStringList full
        = keysOf(wu(referenceReading(), flags({1, 2, 3, 4, 5, 6, 7}, true, true)));
    QStringList expected = full;
    for (const char *key : c.absentKeys)
        expected.removeAll(QLatin1String(key));
    EXPECT_EQ(keysOf(wuQuery), expected);
    // PWSweather's full key set differs, so only the absence of the marked keys is checked.
    for (const char *key : c.absentKeys)
        EXPECT_FALSE(keysOf(pwsQuery).contains(QLatin1String(key))) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingValues,
    ::testing::Values(
        MissingCase{"outside_temperature_and_dew_point",
                    [](WeatherItem &w) {
                        // The missing-temperature mark from weatherMod leaves out both tempf and
                        // dewptf.
                        w.Temp_Outside = weatherMod::missingTemperature();
                        w.Dewpoint = weatherMod::missingTemperature();
                    },
                    {"tempf", "dewptf"}},
        MissingCase{"inside",
                    [](WeatherItem &w) {
                        w.Temp_Inside = weatherMod::missingTemperature();
                        w.Humidity_Inside = 0xFF;
                    },
                    {"indoortempf", "indoorhumidity"}},
        MissingCase{"wind",
                    [](WeatherItem &w) {
                        // Wind uses 0x7FFF for direction and 0xFF for both speeds as its missing
                        // marks.
                        w.Wind_Direction = 0x7FFF;
                        w.Wind_Speed = 0xFF;
                        w.Wind_Speed_Avg = 0xFF;
                    },
                    {"winddir", "windspeedmph", "windgustmph_10m"}},
        MissingCase{"humidity", [](WeatherItem &w) { w.Humidity_Outside = 0xFF; }, {"humidity"}},
        MissingCase{
            "barometer_zero", [](WeatherItem &w) { w.BarometricPressure = 0; }, {"baromin"}},
        MissingCase{"barometer_word",
                    [](WeatherItem &w) { w.BarometricPressure = float(0x7FFF / 1000.0); },
                    {"baromin"}},
        MissingCase{
            "extra_sensor_3", [](WeatherItem &w) { w.Temp_Extra_3 = 0xFF - 90; }, {"temp4f"}},
        MissingCase{"solar_and_uv",
                    [](WeatherItem &w) {
                        w.Solar_Radiation = 0x7FFF;
                        w.UV_Index = 0xFF;
                    },
                    {"solarradiation", "UV"}}),
    [](const ::testing::TestParamInfo<MissingCase> &info) { return std::string(info.param.name); });

// An ID or password cannot end the value it stands in or add keys of its own.
TEST(UploadQueries, EncodeEveryValue)
{
    const QString id = QStringLiteral("K X&1");
    const QString password = QStringLiteral("p&w+d#x= y%é");
    for (const QByteArray &query :
         {wu(referenceReading(), flags({}, false, false), id, password),
          pws(referenceReading(), flags({}, false, false), id, password)}) {
        // The blank, '&', '+', '#', '=' and '%' are all escaped, and é is sent as its UTF-8 bytes.
        // An ID or password therefore cannot end its value or add a key.
        EXPECT_TRUE(
            query.startsWith("ID=K%20X%261&PASSWORD=p%26w%2Bd%23x%3D%20y%25%C3%A9&dateutc="))
            << query.toStdString();
        EXPECT_EQ(valueOf(query, "ID"), id);
        EXPECT_EQ(valueOf(query, "PASSWORD"), password);
    }
}

TEST(UploadQueries, EmptyIdAndPasswordAreEmptyValues)
{
    // Empty credentials still send both keys, with empty values.
    EXPECT_TRUE(wu(referenceReading(), flags({}, false, false), QString(), QString())
                    .startsWith("ID=&PASSWORD=&dateutc="));
}

TEST(UploadUrl, JoinsBasePathAndQueryAsEncoded)
{
    struct Row
    {
        QString base;
        QString path;
        const char *expected;
    };
    // A trailing slash on the base is not doubled, and surrounding blanks are trimmed. A bracketed
    // IPv6 host is kept. The query is appended as given, so %20 stays and ':' is not escaped.
    const Row rows[] = {
        {weatherUndergroundDefaultBase(), weatherUndergroundPath(),
         "https://weatherstation.wunderground.com/weatherstation/"
         "updateweatherstation.php?a=1%202:3"},
        {pwsWeatherDefaultBase(), pwsWeatherPath(),
         "https://www.pwsweather.com/pwsupdate/pwsupdate.php?a=1%202:3"},
        {"http://127.0.0.1:8080", "/p.php", "http://127.0.0.1:8080/p.php?a=1%202:3"},
        {"http://127.0.0.1:8080/", "/p.php", "http://127.0.0.1:8080/p.php?a=1%202:3"},
        {" http://[::1]:8080 ", "/p.php", "http://[::1]:8080/p.php?a=1%202:3"},
    };
    for (const Row &row : rows) {
        // An empty optional means the base was refused.
        const std::optional<QUrl> url = uploadUrl(row.base, row.path, "a=1%202:3");
        ASSERT_TRUE(url.has_value()) << row.base.toStdString();
        EXPECT_EQ(url->toEncoded().toStdString(), row.expected);
    }
}

TEST(UploadUrl, RefusesBasesThatAreNoPlainHttpAddress)
{
    // Refused: an empty base, one without a scheme, schemes other than http, no host, user info,
    // or a query or fragment inside the base.
    for (const char *base : {"", "127.0.0.1:8080", "ftp://127.0.0.1", "http://", "http://u:p@host",
                             "http://host/?q=1", "http://host/#f", "file:///tmp/x"})
        EXPECT_FALSE(uploadUrl(QString::fromLatin1(base), "/p", "a=1").has_value()) << base;
}

TEST(ServerSetting, IsReadOnlyWhenPresentAndNeverCreated)
{
    QTemporaryDir dir;
    plist prefs(dir.filePath(QStringLiteral("prefs.plist")));
    // Looking the setting up must not create the Export node.
    EXPECT_FALSE(serverSetting(prefs.root.get(), QStringLiteral("WeatherUnderground")).has_value());
    EXPECT_FALSE(prefs.root->Exists(QStringLiteral("Export")));

    // The test builds the nodes itself, so it can check that an entry without a Server key still
    // gives nothing.
    plistDict *exportNode = prefs.root->child(QStringLiteral("Export"));
    exportNode->child(QStringLiteral("WeatherUnderground"))
        ->SetString(QStringLiteral("ID"), QStringLiteral("KXX1"));
    EXPECT_FALSE(serverSetting(prefs.root.get(), QStringLiteral("WeatherUnderground")).has_value());
    EXPECT_FALSE(
        exportNode->child(QStringLiteral("WeatherUnderground"))->Exists(QStringLiteral("Server")));
    EXPECT_FALSE(serverSetting(prefs.root.get(), QStringLiteral("CWOP")).has_value());
    EXPECT_FALSE(exportNode->Exists(QStringLiteral("CWOP")));

    exportNode->child(QStringLiteral("WeatherUnderground"))
        ->SetString(QStringLiteral("Server"), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(serverSetting(prefs.root.get(), QStringLiteral("WeatherUnderground")),
              QStringLiteral("http://127.0.0.1:8080"));
    // A null root gives no setting, without failing.
    EXPECT_FALSE(serverSetting(nullptr, QStringLiteral("WeatherUnderground")).has_value());
}
