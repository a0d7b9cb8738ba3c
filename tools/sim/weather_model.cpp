/*
 * Builds one WeatherSample for a given number of seconds since start from two sources: a daily
 * sine cycle and seeded value noise. Each quantity reads its own noise channel with its own
 * period, so fast gusts and slow pressure drifts vary independently. Highs, lows and totals are
 * fixed offsets from the current readings, so each sample stands alone and needs no history. When
 * the dashed option is set, a final pass replaces the outside-sensor fields with the missing-value
 * markers.
 */
#include "weather_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kMissingWord = 0x7FFF;
constexpr int kMissingByte = 0xFF;
constexpr int kMissingRate = 0xFFFF;
constexpr double kDaySeconds = 86400.0;

// Takes the combined seed, channel and step key and returns 64 well-mixed bits; `noise` uses only
// its top 53.
quint64 mix(quint64 x)
{
    // splitmix64 finaliser: a cheap, well-spread hash of the seed, channel and step.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

int roundToInt(double value)
{
    return static_cast<int>(std::lround(value));
}

int clampInt(double value, int low, int high)
{
    return std::clamp(roundToInt(value), low, high);
}

// Sorts a three-hour pressure change in thousandths of an inch into five trend codes. For example,
// a change of -35 is not at or below -60 but is at or below -20, so it gives -20; a change of +19
// gives 0.
qint8 trendCode(int changeInThousandths)
{
    if (changeInThousandths <= -60)
        return -60;
    if (changeInThousandths <= -20)
        return -20;
    if (changeInThousandths < 20)
        return 0;
    if (changeInThousandths < 60)
        return 20;
    return 60;
}

} // namespace

double WeatherModel::noise(int channel, double t, double periodSeconds) const
{
    // Value noise: seeded random levels at each period step, eased between neighbours, in [-1, 1].
    const double position = t / periodSeconds;
    const double step = std::floor(position);
    const double fraction = position - step;
    // The level for one integer step depends only on the seed, the channel and the step, so
    // recomputing it at any time gives the same value. The top 53 bits over 2^53 give [0, 1),
    // which is then scaled to [-1, 1).
    const auto level = [&](double k) {
        const quint64 key = (quint64(m_options.seed) << 32) ^ (quint64(channel) << 24)
            ^ quint64(static_cast<qint64>(k));
        return double(mix(key) >> 11) / double(1ull << 53) * 2.0 - 1.0;
    };
    // A cosine ease gives zero slope at each step. With t = 135 and a period of 90, the position
    // is 1.5, so the fraction is 0.5, the ease is 0.5, and the result is the plain average of the
    // levels for steps 1 and 2.
    const double ease = (1.0 - std::cos(fraction * std::numbers::pi)) / 2.0;
    return level(step) * (1.0 - ease) + level(step + 1.0) * ease;
}

WeatherSample WeatherModel::sample(double t) const
{
    WeatherSample s;
    const quint32 seed = m_options.seed;
    // The day's cycle, started at a seed-dependent hour; 1 at mid-afternoon.
    const double dayPhase = 2.0 * std::numbers::pi * (t / kDaySeconds + double(seed % 24) / 24.0);
    const double daylight = std::sin(dayPhase);

    const double outsideBase = m_options.cold ? -60.0 : 620.0;
    const double outside
        = outsideBase + 70.0 * daylight + 40.0 * noise(1, t, 90.0) + 6.0 * noise(2, t, 8.0);
    const double barometerAt = 29920.0 + 180.0 * noise(3, t, 7200.0) + 15.0 * noise(4, t, 120.0);
    // The same channels read 10800 s earlier stand in for a stored reading from three hours ago.
    // This keeps the trend deterministic.
    const double barometerBefore
        = 29920.0 + 180.0 * noise(3, t - 10800.0, 7200.0) + 15.0 * noise(4, t - 10800.0, 120.0);

    s.barometer = roundToInt(barometerAt);
    s.barometerTrend = trendCode(roundToInt(barometerAt - barometerBefore));
    s.insideTemp = roundToInt(705.0 + 12.0 * noise(5, t, 300.0));
    s.insideHumidity = clampInt(40.0 + 6.0 * noise(6, t, 400.0), 1, 100);
    s.outsideTemp = roundToInt(outside);
    s.outsideHumidity = clampInt(
        (m_options.cold ? 78.0 : 60.0) - 15.0 * daylight + 12.0 * noise(7, t, 150.0), 1, 100);
    s.windSpeed = clampInt(7.0 + 7.0 * noise(8, t, 12.0), 0, 80);
    s.windSpeedAvg = clampInt(7.0 + 5.0 * noise(9, t, 600.0), 0, 80);
    // The double modulo folds any rounded angle into 0..359. North is then reported as 360, so a 0
    // never appears.
    const int direction = (roundToInt(220.0 + 120.0 * noise(10, t, 60.0)) % 360 + 360) % 360;
    s.windDirection = direction == 0 ? 360 : direction;
    // Converts tenths to whole degrees and applies the byte's +90 encoding. The cap of 254 keeps a
    // real reading from ever equalling the 0xFF missing marker.
    s.extraTemp1 = clampInt(outside / 10.0 - 3.0 + 90.0, 0, 254);

    const double wetness = noise(11, t, 1800.0);
    s.rainRate = wetness > 0.5 ? roundToInt((wetness - 0.5) * 300.0) : 0;
    // Rain only accumulates while the wetness noise is above 0.5. It then adds a count that climbs
    // by one every 600 s and wraps at 200.
    s.dayRain = int(seed % 20) + (wetness > 0.5 ? int(t / 600.0) % 200 : 0);
    s.stormRain = s.dayRain;
    s.monthRain = s.dayRain + 120 + int(seed % 50);
    s.yearRain = s.monthRain + 1500;

    // Negative daylight counts as night, so solar radiation and UV are zero for half of each
    // cycle.
    const double sun = std::max(0.0, daylight);
    s.solarRadiation = clampInt(sun * (700.0 + 150.0 * noise(12, t, 45.0)), 0, 1800);
    s.uv = clampInt(sun * (60.0 + 15.0 * noise(13, t, 300.0)), 0, 160);
    s.dayET = 40 + int(t / 120.0) % 400;
    s.monthET = 99 + int(seed % 30);
    s.yearET = 1234 + int(seed % 100);

    s.consoleBattery = clampInt(812.0 + 3.0 * noise(14, t, 900.0), 0, 1023);
    s.forecastRule = int((seed + quint32(t / 3600.0)) % 197);
    s.forecastIcons
        = s.barometerTrend < 0 ? (m_options.cold ? 18 : 3) : (s.barometerTrend > 0 ? 8 : 6);
    s.sunrise = 600 + int(seed % 50);
    s.sunset = 1900 + int(seed % 55);

    const int tempSpread = 30 + int(seed % 40);
    s.outsideTempDayHigh = s.outsideTemp + tempSpread;
    s.outsideTempDayLow = s.outsideTemp - tempSpread - 20;
    s.outsideTempMonthHigh = s.outsideTempDayHigh + 90;
    s.outsideTempMonthLow = s.outsideTempDayLow - 110;
    s.outsideTempYearHigh = s.outsideTempMonthHigh + 240;
    s.outsideTempYearLow = s.outsideTempMonthLow - 230;
    s.insideTempDayHigh = s.insideTemp + 15;
    s.insideTempDayLow = s.insideTemp - 22;
    s.insideTempMonthHigh = s.insideTempDayHigh + 30;
    s.insideTempMonthLow = s.insideTempDayLow - 35;
    s.insideTempYearHigh = s.insideTempMonthHigh + 60;
    s.insideTempYearLow = s.insideTempMonthLow - 50;
    s.barometerDayHigh = s.barometer + 40;
    s.barometerDayLow = s.barometer - 55;
    s.barometerMonthHigh = s.barometerDayHigh + 180;
    s.barometerMonthLow = s.barometerDayLow - 240;
    s.barometerYearHigh = s.barometerMonthHigh + 260;
    s.barometerYearLow = s.barometerMonthLow - 330;
    s.windDayHigh = s.windSpeed + 9;
    s.windMonthHigh = s.windDayHigh + 14;
    s.windYearHigh = s.windMonthHigh + 21;
    // Every humidity extreme is clamped to 1..100, in step with the current readings.
    s.insideHumidityDayHigh = std::min(100, s.insideHumidity + 4);
    s.insideHumidityDayLow = std::max(1, s.insideHumidity - 5);
    s.insideHumidityMonthHigh = std::min(100, s.insideHumidityDayHigh + 9);
    s.insideHumidityMonthLow = std::max(1, s.insideHumidityDayLow - 8);
    s.insideHumidityYearHigh = std::min(100, s.insideHumidityMonthHigh + 12);
    s.insideHumidityYearLow = std::max(1, s.insideHumidityMonthLow - 10);
    s.outsideHumidityDayHigh = std::min(100, s.outsideHumidity + 18);
    s.outsideHumidityDayLow = std::max(1, s.outsideHumidity - 21);
    s.outsideHumidityMonthHigh = std::min(100, s.outsideHumidityDayHigh + 10);
    s.outsideHumidityMonthLow = std::max(1, s.outsideHumidityDayLow - 12);
    s.outsideHumidityYearHigh = 100;
    s.outsideHumidityYearLow = std::max(1, s.outsideHumidityMonthLow - 9);
    s.rainRateDayHigh = s.rainRate + (s.dayRain > 0 ? 12 : 0);
    s.rainRateHourHigh = s.rainRate;
    s.rainRateMonthHigh = std::max(s.rainRateDayHigh, 45);
    s.rainRateYearHigh = std::max(s.rainRateMonthHigh, 180);
    s.rainRateDayHighTime = s.rainRateDayHigh > 0 ? 317 : 0;

    // These overwrites come after all derived values are computed. The inside readings, barometer,
    // rain totals and ET keep their simulated values.
    if (m_options.dashed) {
        s.outsideTemp = kMissingWord;
        s.outsideHumidity = kMissingByte;
        s.windSpeed = kMissingByte;
        s.windSpeedAvg = kMissingByte;
        s.windDirection = kMissingWord;
        s.extraTemp1 = kMissingByte;
        s.rainRate = kMissingRate;
        s.uv = kMissingByte;
        s.solarRadiation = kMissingWord;
        s.outsideTempDayHigh = s.outsideTempDayLow = kMissingWord;
        s.outsideTempMonthHigh = s.outsideTempMonthLow = kMissingWord;
        s.outsideTempYearHigh = s.outsideTempYearLow = kMissingWord;
        s.outsideTempDayHighTime = s.outsideTempDayLowTime = kMissingRate;
        s.outsideHumidityDayHigh = s.outsideHumidityDayLow = kMissingByte;
        s.outsideHumidityMonthHigh = s.outsideHumidityMonthLow = kMissingByte;
        s.outsideHumidityYearHigh = s.outsideHumidityYearLow = kMissingByte;
        s.outsideHumidityDayHighTime = s.outsideHumidityDayLowTime = kMissingRate;
        s.windDayHigh = kMissingByte;
        s.windDayHighTime = kMissingRate;
        s.rainRateDayHigh = s.rainRateHourHigh = kMissingRate;
        s.rainRateDayHighTime = kMissingRate;
    }
    return s;
}
