#include "high_low_decoder.h"

#include "app.h"
#include "weather_mod.h"

namespace weatherMod {

bool parseHiLows(const QByteArray &reply)
{
    app().dbgOut(lcConsole, QStringLiteral("weatherMod: parseHiLows"));
    HiLowsDecodeResult result = decodeHiLows(reply, Date());
    if (!result.item) {
        app().dbgOut(lcConsole, result.rejection->trace);
        return false;
    }
    WeatherHighLows = std::move(result.item);
    return true;
}

} // namespace weatherMod
