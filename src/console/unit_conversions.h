#pragma once

namespace weatherMod {

// Stored readings keep the console's units; these turn a value into the user's display unit at
// the moment it is formatted. The one-argument forms read the unit choice in app() at every call;
// the two-argument forms take it explicitly.

// Degrees Fahrenheit, fraction included, into °F or °C.
float convertTemp(double fahrenheit);
float convertTemp(double fahrenheit, bool celsius);
// Inches (rain amount, rain rate, evapotranspiration) into inches or millimetres.
float convertRain(float inches);
float convertRain(float inches, bool millimeters);
// A count of hundredths or thousandths of an inch (countsPerInch 100 or 1000) into inches or
// millimetres. Millimetres come straight from the count: going through the Single nearest to the
// inches first would turn 0.12 in into 3.0479999 mm instead of 3.048 mm.
float convertRainCount(int count, int countsPerInch, bool millimeters);
// Inches of mercury into inches of mercury or millibars.
float convertPressure(float inchesHg);
float convertPressure(float inchesHg, bool millibars);
// Miles per hour into miles or kilometres per hour, so that a speed shown with the "kph" label is
// one.
float convertWindSpeed(double mph);
float convertWindSpeed(double mph, bool kph);

// The console's counts in the units the conversions above take.
// Rain amounts and rates, and the month and year evapotranspiration: hundredths of an inch.
float hundredthsToInches(int count);
// The day's evapotranspiration: thousandths of an inch.
float thousandthsToInches(int count);
// The UV byte: tenths of the index.
float uvIndexFromByte(int count);

} // namespace weatherMod
