#pragma once

#include "date.h"

#include <optional>

// One decoded highs-and-lows record in the console's units: temperatures in °F, pressures in
// inches of mercury, wind in mph, humidity in percent, rain rates as counts of hundredths of an
// inch per hour. Values keep their raw form, missing markers included; readers test them with
// missing_values.h before they show one. A record is complete before it is published and never
// changes afterwards.
//
// A `_Time` property holds the decoding day with the packet's hour and minute. It is empty when
// the console sent no time (the word 0xFFFF) or a word that is no time of day.
class HighLowItem
{
public:
    float Temp_Inside_Day_High = 0;
    std::optional<Date> Temp_Inside_Day_High_Time;
    float Temp_Inside_Day_Low = 0;
    std::optional<Date> Temp_Inside_Day_Low_Time;
    float Temp_Inside_Month_High = 0;
    float Temp_Inside_Month_Low = 0;
    float Temp_Inside_Year_High = 0;
    float Temp_Inside_Year_Low = 0;
    Date TimeStamp = Date::unset();
    float Temp_Outside_Day_High = 0;
    std::optional<Date> Temp_Outside_Day_High_Time;
    float Temp_Outside_Day_Low = 0;
    std::optional<Date> Temp_Outside_Day_Low_Time;
    float Temp_Outside_Month_High = 0;
    float Temp_Outside_Month_Low = 0;
    float Temp_Outside_Year_Low = 0;
    float Temp_Outside_Year_High = 0;
    int Wind_Speed_Day_High = 0;
    std::optional<Date> Wind_Speed_Day_High_Time;
    int Wind_Speed_Month_High = 0;
    int Wind_Speed_Year_High = 0;
    float Baro_Day_High = 0;
    std::optional<Date> Baro_Day_High_Time;
    float Baro_Day_Low = 0;
    std::optional<Date> Baro_Day_Low_Time;
    float Baro_Month_Low = 0;
    float Baro_Month_High = 0;
    float Baro_Year_High = 0;
    float Baro_Year_Low = 0;
    int Humidity_Inside_Day_High = 0;
    int Humidity_Inside_Day_Low = 0;
    std::optional<Date> Humidity_Inside_Day_High_Time;
    std::optional<Date> Humidity_Inside_Day_Low_Time;
    int Humidity_Inside_Month_High = 0;
    int Humidity_Inside_Month_Low = 0;
    int Humidity_Inside_Year_High = 0;
    int Humidity_Inside_Year_Low = 0;
    int Humidity_Outside_Day_High = 0;
    int Humidity_Outside_Day_Low = 0;
    std::optional<Date> Humidity_Outside_Day_High_Time;
    std::optional<Date> Humidity_Outside_Day_Low_Time;
    int Humidity_Outside_Month_High = 0;
    int Humidity_Outside_Month_Low = 0;
    int Humidity_Outside_Year_High = 0;
    int Humidity_Outside_Year_Low = 0;
    int Rain_Rate_Day_High = 0;
    int Rain_Rate_Month_High = 0;
    std::optional<Date> Rain_Rate_Day_High_Time;
    int Rain_Rate_Year_High = 0;
    int Rain_Rate_Hour_High = 0;
};

// The record belongs to the console module; weather_mod.h declares it at global scope for the
// store WeatherHighLows, so the module names it through this declaration.
namespace weatherMod {
using ::HighLowItem;
} // namespace weatherMod
