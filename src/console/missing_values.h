#pragma once

class Date;

// The console marks a measurement it does not have with a fixed value. Every reader that shows,
// logs, uploads or scripts a reading asks these helpers, so a marker is never taken for a value.
// Each helper takes the value as WeatherItem stores it.
namespace weatherMod {

// Temp_Inside, Temp_Outside and Dewpoint: the 16-bit word 0x7FFF (stored as 3276.7 °F).
bool isMissingTemperature(float storedF);
// The word 0x7FFF as WeatherItem stores a temperature.
float missingTemperature();
// Temp_Extra_*, Temp_Soil_*, Temp_Leaf_*: the byte 0xFF (stored as 165 after the offset of 90).
bool isMissingSensorTemperature(int storedF);
// Humidity_Inside, Humidity_Outside, Humidity_Extra_*, Wind_Speed, Wind_Speed_Avg, UV_Index,
// Moisture_Soil_*, Moisture_Leaf_*: the byte 0xFF.
bool isMissingSensorByte(int value);
// Wind_Direction and Solar_Radiation: the word 0x7FFF.
bool isMissingWord(int value);
// BarometricPressure: the word 0x7FFF (32.767 inHg) or 0.
bool isMissingBarometer(float storedInHg);
// Rain_Rate: the word 0xFFFF.
bool isMissingRainRate(int value);
// Rain_Storm_StartDate, Sunrise, Sunset: the Date whose TotalSeconds is 1.0 means none known
// (a sunrise or sunset word of 0xFFFF or any other time that is not a time of day decodes to it).
bool isMissingDate(const Date &date);
// The Date that stands for none known.
Date missingDate();

// °F to °C and back, in double precision.
double convertTempFtoC(double fahrenheit);
double convertTempCtoF(double celsius);
// Dew point in °F from the untruncated temperature in °F and the relative humidity in percent;
// the temperature's missing marker when either input is missing.
float calculateDewPoint(float tempF, int humidity);

} // namespace weatherMod
