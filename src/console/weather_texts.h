#pragma once

#include <QString>

namespace weatherMod {

// The sentence of the console's forecast rule (0 to 196); any other number gives the empty text.
QString ForecastToString(int rule);
// The barometric-trend text of the packet's trend byte read as an unsigned number; "<unknown>"
// for any other code.
QString BaroTrendToString(int code);
// The compass point of a wind direction in whole degrees; every value has one.
QString convertDegrees(int degrees);

} // namespace weatherMod
