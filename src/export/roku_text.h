#pragma once

#include "shown_values.h"

#include <QByteArray>
#include <QString>

#include <array>

class WeatherItem;

namespace exportWeather {

// The SoundBridge's scrolling line for a reading, without a line end. `stamp` is the reading's
// local moment as the system writes it: short time, a blank, short date. Values follow the user's
// units; a value the console marks as missing is left out together with its unit.
QString rokuDisplayText(const WeatherItem &reading, const DisplayUnits &units,
                        const QString &stamp);

// The three sketch commands, each ending in CR LF: the font, the marquee with the display text
// between double quotes, the end of the display mode. A double quote or a line break inside the
// text would end the marquee's argument or the command early, so they become blanks.
std::array<QByteArray, 3> rokuCommands(const QString &displayText);

// Ticks to wait after each command of rokuCommands: the font takes a second, the marquee scrolls
// for 20 seconds.
constexpr std::array<int, 3> kRokuCommandWaits{60, 1200, 0};

// The SoundBridge's command port, used when the address names none.
constexpr quint16 kRokuDefaultPort = 4444;

} // namespace exportWeather
