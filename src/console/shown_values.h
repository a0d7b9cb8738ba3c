#pragma once

#include "display_settings.h"

#include <QString>

#include <array>
#include <optional>

class Date;

// Every value that a window, the SoundBridge, a status post or a scripting reply shows comes from
// here: the stored value (console units, raw scale) converted into the user's unit, or nothing
// when the console marks the measurement as missing. Callers only format, so the same reading
// reads the same everywhere. Converted values stay Singles, the precision the texts are written
// at; rounding happens only when a caller formats.
namespace shownValues {

// Temp_Inside, Temp_Outside, Dewpoint and the highs and lows: °F with its tenths into °F or °C.
std::optional<float> temperature(float storedF, const DisplayUnits &units);
// Temp_Extra_*, Temp_Soil_*, Temp_Leaf_*: whole °F into °F or °C.
std::optional<float> sensorTemperature(int storedF, const DisplayUnits &units);
// Humidities in percent, soil moisture in centibars, leaf wetness: the byte as stored.
std::optional<int> sensorByte(int value);
// Miles per hour into miles or kilometres per hour.
std::optional<float> windSpeed(int mph, const DisplayUnits &units);
// Degrees as stored.
std::optional<int> windDirection(int degrees);
// Hundredths of an inch (rain amounts, the month's and year's evapotranspiration) into inches or
// millimetres. The console has no missing marker for these.
float rain(int hundredths, const DisplayUnits &units);
// Hundredths of an inch per hour into inches or millimetres per hour.
std::optional<float> rainRate(int hundredthsPerHour, const DisplayUnits &units);
// The day's evapotranspiration: thousandths of an inch into inches or millimetres.
float evapotranspirationDay(int thousandths, const DisplayUnits &units);
// Inches of mercury into inches of mercury or millibars.
std::optional<float> pressure(float storedInHg, const DisplayUnits &units);
// The UV byte in tenths into the index.
std::optional<float> uvIndex(int storedByte);
// Watts per square metre as stored.
std::optional<int> solarRadiation(int wattsPerSquareMeter);
// Sunrise, sunset, time stamps and the storm's start.
std::optional<Date> moment(const Date &date);

} // namespace shownValues
