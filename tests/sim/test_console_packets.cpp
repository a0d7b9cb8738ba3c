/*
 * Checks the consolepackets encoder and the WeatherModel that feeds it. The CRC tests compare
 * crc16 against fixed vectors, against LOOP packets captured from consoles, and against Python's
 * binascii, which runs as a child process over freshly built packets. The layout tests put known
 * values into a WeatherSample and read them back at fixed byte offsets through little-endian
 * helpers. The model tests sample WeatherModel at chosen times to check that it is deterministic
 * per seed, stays in plausible ranges, and writes the cold option and the dashed-sensor markers
 * into the packets.
 */
#include "console_packets.h"
#include "weather_model.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Turns a hex literal into raw bytes, so that vectors and captures can be written as text in the
// tables below.
QByteArray fromHex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// CRC-16 of each packet, as Python's binascii.crc_hqx(data, 0) computes it: an independent
// implementation of the same CRC-16/XMODEM.
std::vector<int> pythonCrcs(const std::vector<QByteArray> &packets)
{
    // If python3 fails to start, times out or exits nonzero, the result is an empty vector, which
    // the caller detects by comparing sizes.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, binascii\n"
                                 "for line in sys.stdin:\n"
                                 "    print(binascii.crc_hqx(bytes.fromhex(line.strip()), 0))\n")});
    if (!python.waitForStarted(10000))
        return {};
    // Each packet is written as one hex line, so output line k answers input line k. Closing the
    // write channel ends Python's stdin loop and lets the process exit.
    for (const QByteArray &packet : packets)
        python.write(packet.toHex() + '\n');
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    std::vector<int> crcs;
    // Empty lines are skipped, including the one after the final newline, so a successful run
    // yields exactly one number per packet.
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            crcs.push_back(line.toInt());
    }
    return crcs;
}

int word(const QByteArray &packet, int offset)
{
    // Reads an unsigned little-endian 16-bit value: the bytes 2F 01 give 0x012F = 303.
    return quint8(packet[offset]) | (quint8(packet[offset + 1]) << 8);
}

qint16 signedWord(const QByteArray &packet, int offset)
{
    // Reinterprets the same bits as two's complement: 0xFF85 becomes -123, while 0x7FFF stays
    // 32767.
    return static_cast<qint16>(word(packet, offset));
}

} // namespace

TEST(ConsolePackets, CrcMatchesPublishedVectors)
{
    struct Case
    {
        const char *name;
        QByteArray data;
        quint16 crc;
    };
    const Case cases[] = {
        {"check value of CRC-16/XMODEM", QByteArray("123456789"), 0x31C3},
        {"vendor manual example", fromHex("C6CEA203"), 0xE2B4},
        {"empty", QByteArray(), 0},
        {"zero bytes", QByteArray(4, '\0'), 0},
    };
    // Each failure message names its case.
    for (const Case &c : cases)
        EXPECT_EQ(consolepackets::crc16(c.data), c.crc) << c.name;
}

// A packet whose last two bytes are its own CRC, high byte first, has CRC zero over the whole
// packet. Each capture is therefore checked as received, without splitting off the trailer.
TEST(ConsolePackets, RealConsolePacketsCloseToZero)
{
    // LOOP packets captured from real consoles.
    const char *captures[] = {
        // R1
        "4C4F4F00004701A775200329260301012F01FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF4EFFFFFFFFFFFFFF000023"
        "40010000FFFF000027002700280063006300FFFFFFFFFFFFFF0000000000000000000000000000000000002D"
        "03062C5902F3070A0D0DF8",
        // R3
        "4C4F4FC4006802547B52031EFF7FFFFFFF7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
        "FF7F0000FFFF000000003C03000000000000FFFFFFFFFFFFFF0000000000000000000000000000000000008C"
        "00060C610183070A0D2A3C",
        // R4
        "4C4F4F14003E032175DA0239D10204056301FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF4EFFFFFFFFFFFFFF0000FF"
        "FF7F0000FFFF000000000000000000000000FFFFFFFFFFFFFF00000000000000000000000000000000000027"
        "03064B26023E070A0D1163",
        // R6
        "4C4F4FEC00F5087274A4040F8A030A076801FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1CFFFFFFFFFFFFFF00002A"
        "EF020000FFFF00007901D1067E0034029206FFFFFFFFFFFFFF000000000000000000000000000000000000B5"
        "03062DF907BD030A0D1298",
    };
    for (const char *hex : captures)
        EXPECT_EQ(consolepackets::crc16(fromHex(hex)), 0) << hex;
}

TEST(ConsolePackets, GetTimeMatchesTheConsoleCapture)
{
    // 06 02 2C 0F 1E 06 74 10 E6 is the console's answer at 2016-06-30 15:44:02.
    const QDateTime at(QDate(2016, 6, 30), QTime(15, 44, 2));
    // The expected bytes are the capture without its leading 06, so getTime produces only the data
    // and its CRC trailer, and no acknowledgement.
    EXPECT_EQ(consolepackets::getTime(at).toHex(), QByteArray("022c0f1e067410e6"));
}

TEST(ConsolePackets, PacketsCloseToZeroAndAgreeWithPython)
{
    struct Variant
    {
        const char *name;
        WeatherModel::Options options;
        double seconds;
    };
    // The same seed sampled at two times, plus each combination of the cold and dashed options,
    // gives packets with different contents.
    const Variant variants[] = {
        {"mild", {1, false, false}, 0.0},
        {"mild later", {1, false, false}, 5000.0},
        {"cold", {7, true, false}, 120.0},
        {"dashed", {3, false, true}, 60.0},
        {"cold and dashed", {9, true, true}, 30000.0},
    };
    std::vector<QByteArray> packets;
    for (const Variant &v : variants) {
        const WeatherSample sample = WeatherModel(v.options).sample(v.seconds);
        packets.push_back(consolepackets::loop(sample));
        packets.push_back(consolepackets::hiLows(sample));
    }
    // Two getTime packets add a shorter kind of packet to the batch.
    packets.push_back(consolepackets::getTime(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58))));
    packets.push_back(consolepackets::getTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0))));

    // Each body is its packet minus the two CRC bytes. Python's CRC of a body must equal that
    // trailer.
    std::vector<QByteArray> bodies;
    for (const QByteArray &packet : packets)
        bodies.push_back(packet.left(packet.size() - 2));
    // Packets followed by bodies go to Python in one run: entry i is packet i's CRC, and entry
    // packets.size()+i is its body's CRC.
    std::vector<QByteArray> both = packets;
    both.insert(both.end(), bodies.begin(), bodies.end());
    const std::vector<int> python = pythonCrcs(both);
    // A fatal assert, because the indexing below would run past the end if Python gave fewer
    // answers.
    ASSERT_EQ(python.size(), both.size()) << "python3 did not answer";

    for (size_t i = 0; i < packets.size(); ++i) {
        const QByteArray &packet = packets[i];
        // The packet size identifies which kind of packet failed.
        SCOPED_TRACE(packet.size());
        EXPECT_EQ(consolepackets::crc16(packet), 0);
        EXPECT_EQ(python[i], 0);
        // The trailer is read high byte first: bytes E2 B4 give 0xE2B4.
        const int sent = (quint8(packet[packet.size() - 2]) << 8) | quint8(packet.back());
        EXPECT_EQ(python[packets.size() + i], sent) << "CRC bytes differ from Python's";
    }
}

TEST(ConsolePackets, LoopLayout)
{
    WeatherSample s;
    s.barometer = 30119;
    s.insideTemp = 800;
    s.outsideTemp = -123;
    s.windDirection = 303;
    s.outsideHumidity = 78;
    s.consoleBattery = 813;
    s.sunrise = 601;
    s.sunset = 2035;
    const QByteArray p = consolepackets::loop(s);
    // Checking the size first keeps every fixed offset below inside the packet.
    ASSERT_EQ(p.size(), consolepackets::kLoopSize);
    EXPECT_TRUE(p.startsWith("LOO"));
    EXPECT_EQ(word(p, 7), 30119);
    EXPECT_EQ(signedWord(p, 9), 800);
    // signedWord confirms that a negative temperature is stored as two's complement.
    EXPECT_EQ(signedWord(p, 12), -123);
    EXPECT_EQ(word(p, 16), 303);
    EXPECT_EQ(quint8(p[33]), 78);
    EXPECT_EQ(word(p, 87), 813);
    EXPECT_EQ(word(p, 91), 601);
    EXPECT_EQ(word(p, 93), 2035);
    EXPECT_EQ(p.mid(95, 2), QByteArray("\n\r"));
}

TEST(ConsolePackets, HiLowsLayout)
{
    WeatherSample s;
    s.barometerDayLow = 29850;
    s.outsideTempDayLow = -100;
    s.outsideTempDayHighTime = 905;
    s.outsideHumidityDayLow = 33;
    s.outsideHumidityYearLow = 12;
    s.rainRateYearHigh = 150;
    const QByteArray p = consolepackets::hiLows(s);
    // As in the LOOP test, the size is checked before any offset is read.
    ASSERT_EQ(p.size(), consolepackets::kHiLowsSize);
    EXPECT_EQ(word(p, 0), 29850);
    // A negative day-low temperature must survive the signed read at offset 47.
    EXPECT_EQ(signedWord(p, 47), -100);
    EXPECT_EQ(word(p, 53), 905);
    EXPECT_EQ(quint8(p[276]), 33);
    EXPECT_EQ(quint8(p[348]), 12);
    EXPECT_EQ(word(p, 124), 150);
}

TEST(WeatherModel, DeterministicForSeedAndTime)
{
    const WeatherModel a({42, false, false});
    const WeatherModel b({42, false, false});
    const WeatherModel other({43, false, false});
    // The same seed and time give byte-identical packets, and another seed must change at least
    // one byte.
    EXPECT_EQ(consolepackets::loop(a.sample(321.5)), consolepackets::loop(b.sample(321.5)));
    EXPECT_NE(consolepackets::loop(a.sample(321.5)), consolepackets::loop(other.sample(321.5)));
}

TEST(WeatherModel, ChangesOverTimeWithinPlausibleRanges)
{
    const WeatherModel model({5, false, false});
    QSet<int> temperatures;
    // 144 samples, one every ten minutes over a day. More than 20 distinct temperatures shows that
    // the value moves rather than staying fixed.
    for (int minute = 0; minute < 24 * 60; minute += 10) {
        const WeatherSample s = model.sample(minute * 60.0);
        temperatures.insert(s.outsideTemp);
        EXPECT_GE(s.outsideTemp, 300);
        EXPECT_LE(s.outsideTemp, 1000);
        EXPECT_GE(s.barometer, 29000);
        EXPECT_LE(s.barometer, 31000);
        EXPECT_GE(s.outsideHumidity, 1);
        EXPECT_LE(s.outsideHumidity, 100);
        EXPECT_GE(s.windDirection, 1);
        EXPECT_LE(s.windDirection, 360);
        // The day extremes must bracket the reading at every sample, and the year low must never
        // lie above the month low.
        EXPECT_LE(s.outsideTempDayLow, s.outsideTemp);
        EXPECT_GE(s.outsideTempDayHigh, s.outsideTemp);
        EXPECT_LE(s.outsideTempYearLow, s.outsideTempMonthLow);
    }
    EXPECT_GT(temperatures.size(), 20);
}

TEST(WeatherModel, ColdGivesNegativeTemperatureWords)
{
    const WeatherModel model({11, true, false});
    int negative = 0;
    for (int minute = 0; minute < 24 * 60; minute += 10) {
        // With the cold option, every sampled temperature must be under 320 and at least one must
        // be below zero.
        const QByteArray p = consolepackets::loop(model.sample(minute * 60.0));
        if (signedWord(p, 12) < 0)
            ++negative;
        EXPECT_LT(signedWord(p, 12), 320) << "below freezing";
    }
    EXPECT_GT(negative, 0);
}

TEST(WeatherModel, DashedSensorsCarryTheMissingMarkers)
{
    // The dashed option makes the outside sensors carry their missing markers, while the barometer
    // at offset 7 still holds a nonzero reading.
    const QByteArray p = consolepackets::loop(WeatherModel({2, false, true}).sample(10.0));
    EXPECT_EQ(word(p, 12), 0x7FFF) << "outside temperature";
    EXPECT_EQ(quint8(p[14]), 0xFF) << "wind speed";
    EXPECT_EQ(word(p, 16), 0x7FFF) << "wind direction";
    EXPECT_EQ(quint8(p[33]), 0xFF) << "outside humidity";
    EXPECT_EQ(word(p, 41), 0xFFFF) << "rain rate";
    EXPECT_EQ(quint8(p[43]), 0xFF) << "UV";
    EXPECT_EQ(word(p, 44), 0x7FFF) << "solar radiation";
    EXPECT_NE(word(p, 7), 0) << "the barometer is inside the console and still reads";
    // The high/low packet from the same sample must carry markers at offsets 47 and 284 as well.
    const QByteArray h = consolepackets::hiLows(WeatherModel({2, false, true}).sample(10.0));
    EXPECT_EQ(word(h, 47), 0x7FFF);
    EXPECT_EQ(quint8(h[284]), 0xFF);
}
