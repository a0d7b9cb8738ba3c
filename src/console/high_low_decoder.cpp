/*
 * Decodes a highs-and-lows reply and publishes the record only when framing accepts it.
 */
#include "high_low_decoder.h"

#include "debug_log.h"

#include "weather_mod.h"

namespace weatherMod {

bool parseHiLows(const QByteArray &reply)
{
    qCDebug(lcConsole).noquote() << QStringLiteral("weatherMod: parseHiLows");
    HiLowsDecodeResult result = decodeHiLows(reply, Date());
    if (!result.item) {
        // No item means framing set the rejection.
        qCDebug(lcConsole).noquote() << result.rejection->trace;
        return false;
    }
    WeatherHighLows = std::move(result.item);
    return true;
}

} // namespace weatherMod
