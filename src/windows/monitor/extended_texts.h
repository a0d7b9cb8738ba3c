#pragma once

#include <QString>

struct DisplayUnits;

// The texts of the extended monitor's optional sensors and battery, beside the shared recipes.
// A value the console marks as missing gives the empty text.
namespace extendedTexts {

// A whole-degree Fahrenheit sensor (soil, leaf, extra): as the temperature recipe.
QString sensorTemperature(int storedF, const DisplayUnits &units);
// The day's evapotranspiration, counted in thousandths of an inch, as a rain amount.
QString evapotranspirationDay(int thousandths, const DisplayUnits &units);
// The month's or year's evapotranspiration, counted in hundredths of an inch, as a rain amount.
QString evapotranspiration(int hundredths, const DisplayUnits &units);
// The UV byte counts tenths of the index; the index has no unit.
QString uvIndex(int storedByte);
// Watts per square metre, then the unit.
QString solarRadiation(int wattsPerSquareMeter, const QString &unit);
// Centibars as stored, then the unit.
QString soilMoisture(int centibars, const QString &unit);
// Volts with one or two decimals, then " v".
QString consoleBattery(float volts);
// Leaf wetness on the console's scale 0 to 15; nothing when the console has no value.
bool hasLeafWetness(int stored);

} // namespace extendedTexts
