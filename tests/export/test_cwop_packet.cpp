/*
 * Checks the texts sent to the CWOP weather network: the login line, the APRS position-and-weather
 * packet built from a reading, the validation of station ids and APRS positions, and the parsing
 * of a server's host and port. packet fills in a default id and position and passes the reading
 * with its time stamp at offset zero, and weatherFields cuts out the weather part so the field
 * cases compare only what they change. The decode cases hand each packet to the external
 * decode_aprs program and compare its reading of position and weather with the values sent, so
 * that suite needs decode_aprs on the path.
 */
#include "upload_requests.h"

#include "date.h"
#include "missing_values.h"
#include "weather_item.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace exportWeather;

// Lets failing comparisons of packets show their text rather than raw bytes.
void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace {

Date behindUtc(int month, int day, int hour, int minute)
{
    // Every reference time is in 2008 at a fixed offset four hours behind UTC, so the UTC hour is
    // four more than the one given.
    return Date::fromQDateTime(
        QDateTime(QDate(2008, month, day), QTime(hour, minute, 0), QTimeZone(-4 * 3600)));
}

Date inUtc(const Date &timeStamp)
{
    Date utc = timeStamp;
    // The packet's day, hour and minute come from this offset-zero stamp: 08:05 four hours behind
    // becomes 12:05, and the packet reads "011205z".
    utc.setGMTOffset(0);
    return utc;
}

// The reference reading: 1 June, 08:05 four hours behind UTC.
WeatherItem referenceReading()
{
    WeatherItem w;
    w.TimeStamp = behindUtc(6, 1, 8, 5);
    w.Wind_Direction = 270;
    w.Wind_Speed_Avg = 3;
    w.Wind_Speed = 5;
    w.Temp_Outside = 72.4f;
    w.Rain_Day = 25;
    w.Humidity_Outside = 60;
    w.BarometricPressure = 29.875f;
    w.StationType = QStringLiteral("DVP");
    return w;
}

QByteArray packet(const WeatherItem &w, const QString &id = QStringLiteral("EX1234"),
                  const QString &latitude = QStringLiteral("4530.00N"),
                  const QString &longitude = QStringLiteral("12215.00W"), int version = 2)
{
    // version defaults to 2, which appears as the digit after eCirrulon; the decode cases pass 1.
    return cwopPacket(w, inUtc(w.TimeStamp), id, latitude, longitude, version);
}

// The weather fields between the position and the software tag.
QByteArray weatherFields(const QByteArray &p)
{
    // The first '_' is the wind field's marker: neither the default id nor the positions contain
    // one, and isValidCwopId refuses ids with '_'.
    const qsizetype start = p.indexOf('_');
    return p.mid(start, p.indexOf("eCirrulon") - start);
}

// decode_aprs's reading of one packet, without its colours. It exits 0 also when it finds errors,
// so callers look at its text.
QString decodeAprs(const QByteArray &packetLine)
{
    QProcess process;
    process.start(QStringLiteral("decode_aprs"), {});
    // A program that does not start yields a text no case expects, so the test fails showing why.
    if (!process.waitForStarted(5000))
        return QStringLiteral("decode_aprs did not start");
    process.write(packetLine.trimmed() + "\n");
    // Closing standard input lets decode_aprs reach the end of its input and exit; waitForFinished
    // gives it up to ten seconds, and whatever it has written by then is read.
    process.closeWriteChannel();
    process.waitForFinished(10000);
    static const QRegularExpression colours(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]"));
    // Standard output and error are joined, so any error decode_aprs reports shows up among the
    // lines the cases count.
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
        .remove(colours)
        .trimmed();
}

} // namespace

TEST(CwopTexts, ReferenceReadingWithRainSinceMidnightUnderP)
{
    EXPECT_EQ(cwopLoginLine(QStringLiteral("EX1234")), "user EX1234 pass -1\r\n");
    // Worked fields: wind from 270 degrees, average 3 and gust 5; 72.4 rounds to t072; Rain_Day 25
    // hundredths gives P025; humidity 60 gives h60; 29.875 inHg × 33.8639 = 1011.68 mb, sent in
    // tenths as b10117.
    EXPECT_EQ(packet(referenceReading()),
              "EX1234>APRS,TCPXX*:/011205z4530.00N/12215.00W_270/003g005t072P025h60b10117"
              "eCirrulon2DVP\r\n");
}

TEST(CwopTexts, UtcDayRollsOver)
{
    WeatherItem w = referenceReading();
    w.TimeStamp = behindUtc(6, 30, 23, 30);
    // 23:30 on 30 June, four hours behind UTC, is 03:30 on 1 July, so the day field reads 01; the
    // second case crosses into a new year the same way.
    EXPECT_TRUE(packet(w).startsWith("EX1234>APRS,TCPXX*:/010330z")) << packet(w).toStdString();
    w.TimeStamp = behindUtc(12, 31, 22, 59);
    EXPECT_TRUE(packet(w).startsWith("EX1234>APRS,TCPXX*:/010259z")) << packet(w).toStdString();
}

// Each field keeps its width: a value that is missing or does not fit is sent as dots.
struct FieldCase
{
    const char *name;
    std::function<void(WeatherItem &)> change;
    const char *fields;
};

class CwopFields : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(CwopFields, Render)
{
    WeatherItem w = referenceReading();
    GetParam().change(w);
    EXPECT_EQ(weatherFields(packet(w)), GetParam().fields);
}

// Temperatures round to whole degrees in three characters: 100.6 gives 101 and -5.2 gives -05,
// while -0.3 rounds to zero and shows 000 without a sign; -99.6 rounds to -100, which needs four
// characters, so it goes as dots like 999.6 and the missing marker.
INSTANTIATE_TEST_SUITE_P(
    Temperature, CwopFields,
    ::testing::Values(FieldCase{"t5_2", [](WeatherItem &w) { w.Temp_Outside = 5.2f; },
                                "_270/003g005t005P025h60b10117"},
                      FieldCase{"t0_3", [](WeatherItem &w) { w.Temp_Outside = 0.3f; },
                                "_270/003g005t000P025h60b10117"},
                      FieldCase{"t100_6", [](WeatherItem &w) { w.Temp_Outside = 100.6f; },
                                "_270/003g005t101P025h60b10117"},
                      FieldCase{"t_minus5_2", [](WeatherItem &w) { w.Temp_Outside = -5.2f; },
                                "_270/003g005t-05P025h60b10117"},
                      FieldCase{"t_minus0_3", [](WeatherItem &w) { w.Temp_Outside = -0.3f; },
                                "_270/003g005t000P025h60b10117"},
                      FieldCase{"t_minus99_4", [](WeatherItem &w) { w.Temp_Outside = -99.4f; },
                                "_270/003g005t-99P025h60b10117"},
                      FieldCase{"t_minus99_6", [](WeatherItem &w) { w.Temp_Outside = -99.6f; },
                                "_270/003g005t...P025h60b10117"},
                      FieldCase{"t999_6", [](WeatherItem &w) { w.Temp_Outside = 999.6f; },
                                "_270/003g005t...P025h60b10117"},
                      FieldCase{
                          "t_missing",
                          [](WeatherItem &w) { w.Temp_Outside = weatherMod::missingTemperature(); },
                          "_270/003g005t...P025h60b10117"}),
    [](const ::testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

// Humidity goes in two digits, with 100 sent as 00; 0, anything above 100, and 0xFF go as dots.
INSTANTIATE_TEST_SUITE_P(
    Humidity, CwopFields,
    ::testing::Values(FieldCase{"h100", [](WeatherItem &w) { w.Humidity_Outside = 100; },
                                "_270/003g005t072P025h00b10117"},
                      FieldCase{"h7", [](WeatherItem &w) { w.Humidity_Outside = 7; },
                                "_270/003g005t072P025h07b10117"},
                      FieldCase{"h99", [](WeatherItem &w) { w.Humidity_Outside = 99; },
                                "_270/003g005t072P025h99b10117"},
                      FieldCase{"h0", [](WeatherItem &w) { w.Humidity_Outside = 0; },
                                "_270/003g005t072P025h..b10117"},
                      FieldCase{"h101", [](WeatherItem &w) { w.Humidity_Outside = 101; },
                                "_270/003g005t072P025h..b10117"},
                      FieldCase{"h_missing", [](WeatherItem &w) { w.Humidity_Outside = 0xFF; },
                                "_270/003g005t072P025h..b10117"}),
    [](const ::testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

// Rain goes in three digits of hundredths, so 1234 does not fit; pressure goes in five digits of
// tenths of a millibar, 29.92 inHg giving 10132 and 28.5 giving 09651, while a pressure of zero,
// or one built from 0x7FFF, goes as dots.
INSTANTIATE_TEST_SUITE_P(
    RainPressureWind, CwopFields,
    ::testing::Values(
        FieldCase{"rain0", [](WeatherItem &w) { w.Rain_Day = 0; }, "_270/003g005t072P000h60b10117"},
        FieldCase{"rain999", [](WeatherItem &w) { w.Rain_Day = 999; },
                  "_270/003g005t072P999h60b10117"},
        FieldCase{"rain1234", [](WeatherItem &w) { w.Rain_Day = 1234; },
                  "_270/003g005t072P...h60b10117"},
        FieldCase{"baro29_92", [](WeatherItem &w) { w.BarometricPressure = 29.92f; },
                  "_270/003g005t072P025h60b10132"},
        FieldCase{"baro28_5", [](WeatherItem &w) { w.BarometricPressure = 28.5f; },
                  "_270/003g005t072P025h60b09651"},
        FieldCase{"baro_zero", [](WeatherItem &w) { w.BarometricPressure = 0; },
                  "_270/003g005t072P025h60b....."},
        FieldCase{"baro_word",
                  [](WeatherItem &w) { w.BarometricPressure = float(0x7FFF / 1000.0); },
                  "_270/003g005t072P025h60b....."},
        FieldCase{"dir0", [](WeatherItem &w) { w.Wind_Direction = 0; },
                  "_000/003g005t072P025h60b10117"},
        FieldCase{"dir360", [](WeatherItem &w) { w.Wind_Direction = 360; },
                  "_360/003g005t072P025h60b10117"},
        FieldCase{"wind_missing",
                  [](WeatherItem &w) {
                      // With direction, average and gust all at these values, the direction, speed
                      // and gust fields all go as dots.
                      w.Wind_Direction = 0x7FFF;
                      w.Wind_Speed_Avg = 0xFF;
                      w.Wind_Speed = 0xFF;
                  },
                  "_.../...g...t072P025h60b10117"}),
    [](const ::testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

TEST(CwopTexts, IdAndPositionForms)
{
    // Accepted ids have up to nine letters, digits and '-'; a tenth character, a space, a line
    // end, '>' or ',', a non-ASCII letter, or '_' makes an id invalid.
    for (const char *id : {"EX1234", "CW0001-12", "A", "ab-9", "123456789"})
        EXPECT_TRUE(isValidCwopId(QString::fromLatin1(id))) << id;
    for (const char *id : {"", "1234567890", "EX 1234", "EX1234\r\n", "EX1234\n", "Of\n", "EX>APRS",
                           "EX,1", "ÉX1", "EX_1"})
        EXPECT_FALSE(isValidCwopId(QString::fromUtf8(id))) << id;

    // A latitude is four degree-and-minute digits, a point, two decimals and N or S, at most
    // 9000.00 and with minutes below 60; a comma in place of the point is refused.
    for (const char *lat : {"4530.00N", "0000.00S", "9000.00N", "8959.99S"})
        EXPECT_TRUE(isValidAprsLatitude(QString::fromLatin1(lat))) << lat;
    for (const char *lat :
         {"", "4530.00", "4530.00E", "9000.01N", "4560.00N", "453.00N", "4530.0N", "4530,00N"})
        EXPECT_FALSE(isValidAprsLatitude(QString::fromLatin1(lat))) << lat;
    // A longitude has three degree digits and E or W and is at most 18000.00; a trailing carriage
    // return is refused.
    for (const char *lon : {"12215.00W", "00000.00E", "18000.00E"})
        EXPECT_TRUE(isValidAprsLongitude(QString::fromLatin1(lon))) << lon;
    for (const char *lon : {"", "1221.00W", "12215.00N", "18000.01W", "12260.00E", "12215.00W\r"})
        EXPECT_FALSE(isValidAprsLongitude(QString::fromLatin1(lon))) << lon;
}

TEST(CwopTexts, ServerHostAndPort)
{
    EXPECT_EQ(cwopDefaultServer(), (HostPort{QStringLiteral("cwop.aprs.net"), 14580}));
    // A host may carry its own port after a colon, and without one the given default is used; an
    // IPv6 address is written in brackets, which are dropped from the host.
    EXPECT_EQ(parseHostPort(QStringLiteral("127.0.0.1:14581"), 14580),
              (HostPort{QStringLiteral("127.0.0.1"), 14581}));
    EXPECT_EQ(parseHostPort(QStringLiteral("localhost"), 14580),
              (HostPort{QStringLiteral("localhost"), 14580}));
    EXPECT_EQ(parseHostPort(QStringLiteral("[::1]:9000"), 14580),
              (HostPort{QStringLiteral("::1"), 9000}));
    // Refused: an empty text or host, port 0 or above 65535, a port that is not a number, a space
    // in the host, and two colons without brackets.
    for (const char *bad : {"", ":14580", "host:0", "host:65536", "host:port", "a b:1", "h:1:2"})
        EXPECT_FALSE(parseHostPort(QString::fromLatin1(bad), 14580).has_value()) << bad;
}

// decode_aprs (from direwolf) reads every packet without complaint and finds the values sent.
// It reads the wind speed of the position report's course/speed field as knots and shows it in
// miles per hour, so 3 reads as 3.5 mph.
struct DecodeCase
{
    const char *name;
    std::function<void(WeatherItem &)> change;
    const char *latitude;
    const char *longitude;
    // The UTC day, hour and minute: decode_aprs does not show them.
    const char *timeStamp;
    const char *position;
    const char *weather;
};

class CwopDecodeAprs : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(CwopDecodeAprs, ReadsThePacketWithoutErrors)
{
    const DecodeCase &c = GetParam();
    WeatherItem w = referenceReading();
    c.change(w);
    // Version 1 is passed, so the decoded weather line ends with "eCirrulon1DVP".
    const QByteArray line = packet(w, QStringLiteral("EX1234"), QString::fromLatin1(c.latitude),
                                   QString::fromLatin1(c.longitude), 1);
    // The packet's own seven-character time stamp is checked here: day, hour, minute and z.
    EXPECT_EQ(line.mid(line.indexOf(":/") + 2, 7), c.timeStamp);
    const QString text = decodeAprs(line);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The expected output is the packet echoed, a line starting "Weather Report", the position,
    // and the weather; any extra warning line changes the count.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[0], QString::fromLatin1(line.trimmed()));
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("Weather Report"))) << text.toStdString();
    EXPECT_EQ(lines[2], QLatin1String(c.position));
    EXPECT_EQ(lines[3], QLatin1String(c.weather) + QLatin1String(", \"eCirrulon1DVP\""));
}

// An average wind of 3 knots shows as 3.5 mph and 10 as 11.5 mph, while the gust is shown as sent;
// b10117 reads back as 29.88 and rain 25 as 0.25.
INSTANTIATE_TEST_SUITE_P(
    Readings, CwopDecodeAprs,
    ::testing::Values(
        DecodeCase{"reference_reading", [](WeatherItem &) {}, "4530.00N", "12215.00W", "011205z",
                   "N 45 30.0000, W 122 15.0000",
                   "wind 3.5 mph, direction 270, gust 5, temperature 72, rain 0.25 since midnight, "
                   "humidity 60, barometer 29.88"},
        DecodeCase{"frost_full_humidity",
                   [](WeatherItem &w) {
                       w.Temp_Outside = -5.2f;
                       w.Humidity_Outside = 100;
                       w.Rain_Day = 0;
                       w.BarometricPressure = 28.5f;
                       w.Wind_Direction = 0;
                       w.Wind_Speed_Avg = 0;
                       w.Wind_Speed = 10;
                   },
                   "4530.00N", "12215.00W", "011205z", "N 45 30.0000, W 122 15.0000",
                   "wind 0.0 mph, direction 0, gust 10, temperature -5, rain 0.00 since midnight, "
                   "humidity 100, barometer 28.50"},
        DecodeCase{
            "deep_frost", [](WeatherItem &w) { w.Temp_Outside = -99.4f; }, "4530.00N", "12215.00W",
            "011205z", "N 45 30.0000, W 122 15.0000",
            "wind 3.5 mph, direction 270, gust 5, temperature -99, rain 0.25 since midnight, "
            "humidity 60, barometer 29.88"},
        DecodeCase{
            "unknown_humidity_and_temperature",
            [](WeatherItem &w) {
                // Fields sent as dots are left out of the decoded line, so neither temperature nor
                // humidity appears in this case's weather text.
                w.Humidity_Outside = 0xFF;
                w.Temp_Outside = weatherMod::missingTemperature();
                w.Wind_Direction = 360;
                w.Wind_Speed_Avg = 10;
                w.Wind_Speed = 20;
                w.Rain_Day = 999;
                w.BarometricPressure = 29.92f;
            },
            "4530.00N", "12215.00W", "011205z", "N 45 30.0000, W 122 15.0000",
            "wind 11.5 mph, direction 360, gust 20, rain 9.99 since midnight, barometer 29.92"},
        DecodeCase{
            "south_east_next_utc_day",
            [](WeatherItem &w) {
                // 23:30 on 31 December, four hours behind UTC, is 03:30 on 1 January, so the stamp
                // reads 010330z; the position is in the south and east.
                w.TimeStamp = behindUtc(12, 31, 23, 30);
                w.Humidity_Outside = 1;
                w.Temp_Outside = 101.2f;
            },
            "3352.12S", "15112.50E", "010330z", "S 33 52.1200, E 151 12.5000",
            "wind 3.5 mph, direction 270, gust 5, temperature 101, rain 0.25 since midnight, "
            "humidity 1, barometer 29.88"}),
    [](const ::testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });
