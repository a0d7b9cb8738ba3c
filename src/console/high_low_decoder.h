#pragma once

#include "packet_decoder.h"

#include <QByteArray>

namespace weatherMod {

// Decodes a reply and, when it passes the length and CRC tests, makes the new record current in
// weatherMod::WeatherHighLows. A reply that fails leaves the current record as it was.
bool parseHiLows(const QByteArray &reply);

} // namespace weatherMod
