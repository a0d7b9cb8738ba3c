#pragma once

#include "weather_model.h"

#include <QByteArray>
#include <QDateTime>

// The console's binary replies, built from a weather sample. Every packet ends with its
// CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final XOR), high byte
// first, so the CRC over the whole packet is 0.
namespace consolepackets {

constexpr int kLoopSize = 99;
constexpr int kHiLowsSize = 438;
constexpr int kGetTimeSize = 8;

quint16 crc16(const QByteArray &bytes);
// Appends the CRC of the bytes, high byte first.
QByteArray withCrc(const QByteArray &bytes);

// The 99-byte current-conditions packet (without the acknowledgement).
QByteArray loop(const WeatherSample &sample);
// The 438-byte highs-and-lows packet (436 data bytes and the CRC).
QByteArray hiLows(const WeatherSample &sample);
// Seconds, minutes, hour, day, month, year - 1900, then the CRC.
QByteArray getTime(const QDateTime &localTime);

} // namespace consolepackets
