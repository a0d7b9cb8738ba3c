/*
 * Builds the console's binary replies from a weather sample: the LOOP and HILOWS packets and the
 * GETTIME answer. Each builder fills a buffer two bytes shorter than the packet, sets fields at
 * fixed offsets through putByte and putWord, then passes it to withCrc, which appends the checksum
 * from crc16. Multi-byte fields go low byte first, while the CRC goes high byte first. Any offset
 * the builder does not set keeps the buffer's fill value.
 */
#include "console_packets.h"

namespace consolepackets {

namespace {

// Keeps only the low 8 bits, so 0x1FF is stored as 0xFF and -1 as 0xFF.
void putByte(QByteArray &packet, int offset, int value)
{
    packet[offset] = static_cast<char>(value & 0xFF);
}

// Writes low byte first. For example, 29920 (0x74E0) becomes 0xE0 then 0x74. Bits above 16 are
// dropped, and -1 becomes 0xFF 0xFF.
void putWord(QByteArray &packet, int offset, int value)
{
    packet[offset] = static_cast<char>(value & 0xFF);
    packet[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

} // namespace

// Processes each byte from its high bit down, with the 0x1021 feedback applied whenever the top
// bit shifts out. Traced for the single byte 0x01: crc becomes 0x0100 and climbs one bit per round
// to 0x8000 after seven rounds, and the eighth round gives (0x10000 ^ 0x1021) cut to 16 bits, that
// is 0x1021. An empty input returns 0.
quint16 crc16(const QByteArray &bytes)
{
    quint16 crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<quint16>(static_cast<quint8>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021)
                                 : static_cast<quint16>(crc << 1);
    }
    return crc;
}

QByteArray withCrc(const QByteArray &bytes)
{
    const quint16 crc = crc16(bytes);
    QByteArray packet = bytes;
    // The high byte comes first here, unlike the data words. This order is what makes crc16 over
    // the finished packet come out as 0.
    packet.append(static_cast<char>(crc >> 8));
    packet.append(static_cast<char>(crc & 0xFF));
    return packet;
}

QByteArray loop(const WeatherSample &s)
{
    // Offsets 0 to 96 are data, and withCrc appends bytes 97 and 98. The zero fill leaves offsets
    // 70 to 85 clear without any explicit store.
    QByteArray p(kLoopSize - 2, '\0');
    p[0] = 'L';
    p[1] = 'O';
    p[2] = 'O';
    putByte(p, 3, s.barometerTrend);
    putByte(p, 4, 0); // LOOP packet type
    putWord(p, 5, 0x0147); // next archive record; clients do not read it
    putWord(p, 7, s.barometer);
    putWord(p, 9, s.insideTemp);
    putByte(p, 11, s.insideHumidity);
    putWord(p, 12, s.outsideTemp);
    putByte(p, 14, s.windSpeed);
    putByte(p, 15, s.windSpeedAvg);
    putWord(p, 16, s.windDirection);
    putByte(p, 18, s.extraTemp1);
    // Offsets 19 to 32 are overwritten with 0xFF, so the zero fill does not show there.
    for (int offset = 19; offset <= 32; ++offset)
        putByte(p, offset, 0xFF); // extra, soil and leaf temperatures not fitted
    putByte(p, 33, s.outsideHumidity);
    for (int offset = 34; offset <= 40; ++offset)
        putByte(p, offset, 0xFF);
    putWord(p, 41, s.rainRate);
    putByte(p, 43, s.uv);
    putWord(p, 44, s.solarRadiation);
    putWord(p, 46, s.stormRain);
    // Storm start as month << 12, day << 7, year - 2000: 2024-06-11, or none.
    putWord(p, 48, s.stormRain > 0 ? (6 << 12) | (11 << 7) | 24 : 0xFFFF);
    putWord(p, 50, s.dayRain);
    putWord(p, 52, s.monthRain);
    putWord(p, 54, s.yearRain);
    putWord(p, 56, s.dayET);
    putWord(p, 58, s.monthET);
    putWord(p, 60, s.yearET);
    for (int offset = 62; offset <= 69; ++offset)
        putByte(p, offset, 0xFF); // soil moisture and leaf wetness not fitted
    // 70-85: alarm bits, all clear.
    putByte(p, 86, s.transmitterBattery);
    putWord(p, 87, s.consoleBattery);
    putByte(p, 89, s.forecastIcons);
    putByte(p, 90, s.forecastRule);
    putWord(p, 91, s.sunrise);
    putWord(p, 93, s.sunset);
    // The LF CR pair at 95 and 96 sits just before the CRC and is covered by it.
    putByte(p, 95, 0x0A);
    putByte(p, 96, 0x0D);
    return withCrc(p);
}

// Data occupies offsets 0 to 435 and the CRC goes at 436 and 437. The fields are placed at
// scattered offsets, and every gap between them (63 to 115, 126 to 275 and the stretches between
// the humidity fields) keeps the 0xFF fill.
QByteArray hiLows(const WeatherSample &s)
{
    // Sensors the simulated station lacks report 0xFF in the stretches clients skip.
    QByteArray p(kHiLowsSize - 2, '\xFF');
    putWord(p, 0, s.barometerDayLow);
    putWord(p, 2, s.barometerDayHigh);
    putWord(p, 4, s.barometerMonthLow);
    putWord(p, 6, s.barometerMonthHigh);
    putWord(p, 8, s.barometerYearLow);
    putWord(p, 10, s.barometerYearHigh);
    putWord(p, 12, s.barometerDayLowTime);
    putWord(p, 14, s.barometerDayHighTime);
    putByte(p, 16, s.windDayHigh);
    putWord(p, 17, s.windDayHighTime);
    putByte(p, 19, s.windMonthHigh);
    putByte(p, 20, s.windYearHigh);
    putWord(p, 21, s.insideTempDayHigh);
    putWord(p, 23, s.insideTempDayLow);
    putWord(p, 25, s.insideTempDayHighTime);
    putWord(p, 27, s.insideTempDayLowTime);
    putWord(p, 29, s.insideTempMonthLow);
    putWord(p, 31, s.insideTempMonthHigh);
    putWord(p, 33, s.insideTempYearLow);
    putWord(p, 35, s.insideTempYearHigh);
    putByte(p, 37, s.insideHumidityDayHigh);
    putByte(p, 38, s.insideHumidityDayLow);
    putWord(p, 39, s.insideHumidityDayHighTime);
    putWord(p, 41, s.insideHumidityDayLowTime);
    putByte(p, 43, s.insideHumidityMonthHigh);
    putByte(p, 44, s.insideHumidityMonthLow);
    putByte(p, 45, s.insideHumidityYearHigh);
    putByte(p, 46, s.insideHumidityYearLow);
    putWord(p, 47, s.outsideTempDayLow);
    putWord(p, 49, s.outsideTempDayHigh);
    putWord(p, 51, s.outsideTempDayLowTime);
    putWord(p, 53, s.outsideTempDayHighTime);
    putWord(p, 55, s.outsideTempMonthHigh);
    putWord(p, 57, s.outsideTempMonthLow);
    putWord(p, 59, s.outsideTempYearHigh);
    putWord(p, 61, s.outsideTempYearLow);
    putWord(p, 116, s.rainRateDayHigh);
    putWord(p, 118, s.rainRateDayHighTime);
    putWord(p, 120, s.rainRateHourHigh);
    putWord(p, 122, s.rainRateMonthHigh);
    putWord(p, 124, s.rainRateYearHigh);
    putByte(p, 276, s.outsideHumidityDayLow);
    putByte(p, 284, s.outsideHumidityDayHigh);
    putWord(p, 292, s.outsideHumidityDayLowTime);
    putWord(p, 308, s.outsideHumidityDayHighTime);
    putByte(p, 324, s.outsideHumidityMonthHigh);
    putByte(p, 332, s.outsideHumidityMonthLow);
    putByte(p, 340, s.outsideHumidityYearHigh);
    putByte(p, 348, s.outsideHumidityYearLow);
    return withCrc(p);
}

// The bytes are seconds, minutes, hour, day, month and then year minus 1900, followed by the CRC.
// For 2024 the year byte is 124. Each field is cut to its low 8 bits by putByte.
QByteArray getTime(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    QByteArray p(kGetTimeSize - 2, '\0');
    putByte(p, 0, time.second());
    putByte(p, 1, time.minute());
    putByte(p, 2, time.hour());
    putByte(p, 3, date.day());
    putByte(p, 4, date.month());
    putByte(p, 5, date.year() - 1900);
    return withCrc(p);
}

} // namespace consolepackets
