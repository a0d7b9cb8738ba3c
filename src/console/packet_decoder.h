#pragma once

#include "date.h"
#include "high_low_item.h"
#include "weather_item.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The two packet decoders of the console, side by side on one framing step, one field reader and
// one time-of-day reader. They decode only; the stores are filled by parseWeatherPacket and
// parseHiLows.
namespace weatherMod {

// The LOOP packet as the console sends it after the acknowledgement byte.
constexpr qsizetype kLoopPacketLength = 99;
// The highs-and-lows packet: 436 data bytes and the CRC, after the acknowledgement byte.
constexpr int kHiLowsPacketLength = 438;
// The console's word for "no time recorded".
constexpr int kMissingTimeWord = 0xFFFF;

// CRC-16/XMODEM remainder (polynomial x^16 + x^12 + x^5 + 1, i.e. 0x1021, no reflection, no final
// XOR) of `bytes` continued from `start`, without the 16 zero bits appended. Over a packet that
// ends in its own CRC, high byte first, the remainder from a start of 0 is 0.
int calculateCRC(int start, QByteArrayView bytes);

// Why a reply was not decoded.
enum class RejectReason { Size, StartText, Crc };

// A reply that was not decoded: the reason, and the trace line that reports it.
struct PacketRejection
{
    RejectReason reason;
    QString trace;
};

// What the framing step expects of one kind of reply.
struct PacketFormat
{
    // The packet without the acknowledgement byte.
    qsizetype length;
    // The text the packet starts with; empty when there is no start test.
    QByteArrayView start;
    // The decoder's name in the size and start traces.
    QLatin1String routine;
};

inline constexpr PacketFormat kLoopPacket{kLoopPacketLength, "LOO",
                                          QLatin1String("parseWeatherPacket")};
inline constexpr PacketFormat kHiLowsPacket{kHiLowsPacketLength, {}, QLatin1String("parseHiLows")};

// The packet inside a reply (a view of the reply's bytes), or why there is none.
struct FramedPacket
{
    QByteArrayView packet;
    std::optional<PacketRejection> rejection;
};

// The length test (the packet alone, or one byte before it that is dropped unseen), the start
// test and the CRC test over the whole packet, in that order; the first that fails decides.
FramedPacket framePacket(QByteArrayView reply, const PacketFormat &format);

// Field readers over a framed packet; words come low byte first.
class PacketReader
{
public:
    explicit PacketReader(QByteArrayView packet)
        : m_bytes(reinterpret_cast<const std::uint8_t *>(packet.data()))
    { }

    int byteAt(qsizetype offset) const { return m_bytes[offset]; }
    int word(qsizetype offset) const { return m_bytes[offset] | (m_bytes[offset + 1] << 8); }
    int signedWord(qsizetype offset) const { return static_cast<std::int16_t>(word(offset)); }
    // A word divided in double precision and stored as a Single.
    float scaledWord(qsizetype offset, double divisor) const
    {
        return static_cast<float>(word(offset) / divisor);
    }
    float scaledSignedWord(qsizetype offset, double divisor) const
    {
        return static_cast<float>(signedWord(offset) / divisor);
    }

private:
    const std::uint8_t *m_bytes;
};

// A time word (hour * 100 + minute) on the day of `day`, second 0; empty for a word that is no
// time of day, the missing word 0xFFFF among them.
std::optional<Date> timeFromWord(int word, const Date &day);
std::optional<Date> timeFromWord(int word, const Date::TimesOfDay &day);

// The transmitter-battery text of the LOOP packet's alarm byte and the console-battery volts of
// its voltage word.
QString batteryTransmitterText(int alarmByte);
float batteryConsoleVolts(int word);

// A decoded reply to "LOOP 1": the reading, or why there is none.
struct WeatherPacketResult
{
    std::optional<WeatherItem> item;
    std::optional<PacketRejection> rejection;
};

// Frames a reply to "LOOP 1" (99 bytes, or 100 with the acknowledgement first; "LOO"; CRC) and
// builds the reading. `entered` is the moment of decoding: the time stamp and the day of sunrise
// and sunset, which are the no-date marker when their word is no time of day.
WeatherPacketResult decodeWeatherPacket(QByteArrayView reply, const Date &entered);

// What a reading's first decoding took from the clock, the zone and the dew point's sums. Kept
// beside a packet that passed every check, it decodes that packet again to the same reading
// without any check, clock or zone being read again: sunrise and sunset are worked out again
// from the time stamp, whose zone offset they share, as the first decoding worked them out.
struct FirstDecoding
{
    Date stamp = Date::unset();
    float dewpoint = 0;
};

// The 99-byte packet (no acknowledgement byte) of a reading whose first decoding was `first`.
void redecodeWeatherPacket(WeatherItem &item, QByteArrayView packet, const FirstDecoding &first);

// A decoded reply to "HILOWS": a new record, or why there is none.
struct HiLowsDecodeResult
{
    std::shared_ptr<const HighLowItem> item;
    std::optional<PacketRejection> rejection;
};

// Frames a reply to "HILOWS" (438 bytes, or 439 with the acknowledgement first; CRC) and builds
// the record. `now` gives the record's TimeStamp and the day of every `_Time` property. Publishes
// nothing.
HiLowsDecodeResult decodeHiLows(QByteArrayView reply, const Date &now);

} // namespace weatherMod
