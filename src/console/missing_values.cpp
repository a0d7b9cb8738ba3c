/*
 * Recognises the console's missing markers in stored readings, scaling each marker as the decoder
 * scales raw words so float comparisons match exactly, and converts temperatures and computes a
 * dew point that propagates missing input.
 */
#include "missing_values.h"

#include "date.h"

#include <cmath>

namespace weatherMod {

namespace {

constexpr int kMissingWord = 0x7FFF;
constexpr int kMissingUnsignedWord = 0xFFFF;
constexpr int kMissingByte = 0xFF;
// Sensor bytes are stored minus this offset, so the 0xFF marker compares as 165.
constexpr int kSensorTemperatureOffset = 90;
constexpr double kNoDateSeconds = 1.0;

// The decoder scales in double precision and stores a Single; the markers are made the same way
// so that they compare exactly.
float scaled(int word, double divisor)
{
    return static_cast<float>(word / divisor);
}

} // namespace

bool isMissingTemperature(float storedF)
{
    return storedF == missingTemperature();
}

float missingTemperature()
{
    return scaled(kMissingWord, 10.0);
}

bool isMissingSensorTemperature(int storedF)
{
    return storedF == kMissingByte - kSensorTemperatureOffset;
}

bool isMissingSensorByte(int value)
{
    return value == kMissingByte;
}

bool isMissingWord(int value)
{
    return value == kMissingWord;
}

bool isMissingBarometer(float storedInHg)
{
    // A zero word also counts as missing; 0x7FFF over 1000.0 gives 32.767 inHg.
    return storedInHg == 0.0f || storedInHg == scaled(kMissingWord, 1000.0);
}

bool isMissingRainRate(int value)
{
    return value == kMissingUnsignedWord;
}

bool isMissingDate(const Date &date)
{
    // Exact match against the 1.0 total seconds that missingDate sets.
    return date.TotalSeconds() == kNoDateSeconds;
}

Date missingDate()
{
    // Made once: every reading carries it, and a Date costs local-time look-ups.
    static const Date none = [] {
        Date date;
        date.setTotalSeconds(kNoDateSeconds);
        return date;
    }();
    return none;
}

double convertTempFtoC(double fahrenheit)
{
    return ((fahrenheit - 32.0) * 5.0) / 9.0;
}

double convertTempCtoF(double celsius)
{
    return ((celsius * 9.0) / 5.0) + 32.0;
}

float calculateDewPoint(float tempF, int humidity)
{
    if (isMissingTemperature(tempF) || isMissingSensorByte(humidity))
        return missingTemperature();
    const float tc = static_cast<float>(convertTempFtoC(tempF));
    // x is one minus the humidity fraction: at 100 percent it is 0, so s is 0 and the dew point is
    // the input temperature, less float rounding through °C.
    const float x = static_cast<float>(1.0 - 0.01 * humidity);
    const double s = (14.55 + 0.114 * tc) * x + std::pow((2.5 + 0.007 * tc) * x, 3)
        + (15.9 + 0.117 * tc) * std::pow(static_cast<double>(x), 14);
    const float td = static_cast<float>(tc - s);
    return static_cast<float>(convertTempCtoF(td));
}

} // namespace weatherMod
