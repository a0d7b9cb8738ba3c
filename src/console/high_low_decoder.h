#pragma once

#include "date.h"
#include "high_low_item.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace weatherMod {

// The highs-and-lows packet: 436 data bytes and the CRC, after the acknowledgement byte.
constexpr int kHiLowsPacketLength = 438;
// The console's word for "no time recorded".
constexpr int kMissingTimeWord = 0xFFFF;

// What one reply decodes to: a new record, or the trace text that says why there is none.
struct HiLowsDecodeResult
{
    std::shared_ptr<const HighLowItem> item;
    QString failure;
};

// Checks and decodes one reply (438 bytes, or 439 with the acknowledgement first). `now` gives
// the record's TimeStamp and the day of every `_Time` property. Publishes nothing.
HiLowsDecodeResult decodeHiLows(const QByteArray &reply, const Date &now);

// A time word (hour * 100 + minute) on the day of `day`, second 0; empty for the missing word and
// for a word that is no time of day.
std::optional<Date> timeFromWord(int word, const Date &day);

// Decodes a reply and, when it passes the length and CRC tests, makes the new record current in
// weatherMod::WeatherHighLows. A reply that fails leaves the current record as it was.
bool parseHiLows(const QByteArray &reply);

} // namespace weatherMod
