#pragma once

#include <QtGlobal>

// One moment of simulated weather in the console's raw units and with its missing-value markers:
// temperatures in tenths of a degree Fahrenheit (0x7FFF missing), barometer in thousandths of an
// inch of mercury, rain in clicks of 0.01 inch, day ET in thousandths and month/year ET in
// hundredths of an inch, 8-bit sensors 0xFF when missing.
struct WeatherSample
{
    qint8 barometerTrend = 0;
    int barometer = 29920;
    int insideTemp = 700;
    int insideHumidity = 40;
    int outsideTemp = 600;
    int windSpeed = 0;
    int windSpeedAvg = 0;
    int windDirection = 0;
    int extraTemp1 = 0xFF; // byte, value + 90 °F
    int outsideHumidity = 60;
    int rainRate = 0;
    int uv = 0;
    int solarRadiation = 0;
    int stormRain = 0;
    int dayRain = 0;
    int monthRain = 0;
    int yearRain = 0;
    int dayET = 0;
    int monthET = 0;
    int yearET = 0;
    int transmitterBattery = 0;
    int consoleBattery = 800;
    int forecastIcons = 6;
    int forecastRule = 44;
    int sunrise = 645; // hhmm
    int sunset = 1930;

    // The day's, month's and year's extremes that the highs-and-lows packet reports.
    int outsideTempDayHigh = 650, outsideTempDayLow = 550;
    int outsideTempMonthHigh = 700, outsideTempMonthLow = 400;
    int outsideTempYearHigh = 950, outsideTempYearLow = 150;
    int insideTempDayHigh = 720, insideTempDayLow = 680;
    int insideTempMonthHigh = 760, insideTempMonthLow = 640;
    int insideTempYearHigh = 820, insideTempYearLow = 600;
    int barometerDayHigh = 30010, barometerDayLow = 29850;
    int barometerMonthHigh = 30200, barometerMonthLow = 29600;
    int barometerYearHigh = 30500, barometerYearLow = 29200;
    int windDayHigh = 12, windMonthHigh = 25, windYearHigh = 41;
    int insideHumidityDayHigh = 45, insideHumidityDayLow = 35;
    int insideHumidityMonthHigh = 55, insideHumidityMonthLow = 30;
    int insideHumidityYearHigh = 65, insideHumidityYearLow = 20;
    int outsideHumidityDayHigh = 80, outsideHumidityDayLow = 45;
    int outsideHumidityMonthHigh = 95, outsideHumidityMonthLow = 30;
    int outsideHumidityYearHigh = 100, outsideHumidityYearLow = 12;
    int rainRateDayHigh = 0, rainRateHourHigh = 0, rainRateMonthHigh = 45, rainRateYearHigh = 180;
    // Times of the day's extremes as hhmm words (0xFFFF missing).
    int barometerDayLowTime = 412, barometerDayHighTime = 1005;
    int windDayHighTime = 1342;
    int insideTempDayHighTime = 1530, insideTempDayLowTime = 615;
    int insideHumidityDayHighTime = 705, insideHumidityDayLowTime = 1610;
    int outsideTempDayLowTime = 548, outsideTempDayHighTime = 1447;
    int outsideHumidityDayLowTime = 1452, outsideHumidityDayHighTime = 552;
    int rainRateDayHighTime = 0;
};

// Plausible weather that drifts over time: slow cycles plus seeded noise, deterministic for a
// seed and an elapsed time, so two runs with the same seed give the same values at the same
// moments.
class WeatherModel
{
public:
    struct Options
    {
        quint32 seed = 1;
        // Outside temperatures well below freezing, often below 0 °F.
        bool cold = false;
        // The outside sensor suite reports nothing (the console's dashes).
        bool dashed = false;
    };

    WeatherModel() = default;
    explicit WeatherModel(const Options &options) : m_options(options) { }

    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

    WeatherSample sample(double secondsSinceStart) const;

private:
    double noise(int channel, double t, double periodSeconds) const;

    Options m_options;
};
