#pragma once

#include "weather_item.h"
#include "weather_mod.h"

#include <vector>

namespace testsupport {

// The readings that wait for the log, as the log would write them, oldest first; the store keeps
// them.
inline std::vector<WeatherItem> unloggedReadings()
{
    std::vector<WeatherItem> items;
    weatherMod::writeUnlogged([&items](const weatherMod::UnloggedReadings &readings) {
        readings.forEach([&items](const WeatherItem &item) {
            items.push_back(item);
            return true;
        });
        return false;
    });
    return items;
}

// Empties the store of unlogged readings as a completed log write does.
inline void emptyUnlogged()
{
    weatherMod::writeUnlogged([](const weatherMod::UnloggedReadings &) { return true; });
}

} // namespace testsupport
