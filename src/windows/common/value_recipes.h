#pragma once

#include "shown_values.h"

#include <QString>

#include <optional>

class Date;

// The texts every window shows for a stored value: each recipe formats what shownValues gives, and
// a value the console marks as missing gives the empty text.
namespace recipes {

// A number's text, a blank and its unit.
QString withUnit(const QString &number, const QString &unit);

// Fahrenheit with its tenths; one decimal, then the unit.
QString temperature(float storedF, const DisplayUnits &units);
// The number and "%".
QString humidity(int percent);
// Hundredths of an inch: the shortest decimal text, then the unit.
QString rain(int hundredths, const DisplayUnits &units);
// Hundredths of an inch per hour: as rain, then "/hr".
QString rainRate(int hundredths, const DisplayUnits &units);
// Inches of mercury: the shortest decimal text, then the unit.
QString pressure(float storedInHg, const DisplayUnits &units);
// Miles per hour, converted when the unit is kph; a whole number, then the unit.
QString windSpeed(int mph, const DisplayUnits &units);
// Degrees and "º" (U+00BA).
QString windDirection(int degrees);
// Short time.
QString timeOfDay(const Date &date);
QString timeOfDay(const std::optional<Date> &date);
// Short time, a blank, short date.
QString timeStamp(const Date &date);

} // namespace recipes
