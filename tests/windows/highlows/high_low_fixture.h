/*
 * Builds one known highs-and-lows record and installs it as the current record for the window and
 * drawer tests. Tests take fixtureRecord(), change single fields of the copy for edge cases, and
 * pass the result to publish(), which stores it in weatherMod::WeatherHighLows.
 */
#pragma once

#include "high_low_item.h"
#include "window_test_support.h"

#include <memory>

namespace windowtest {

// A record with tenths in every temperature, lows below zero, and the day's extremes at the edges
// of the day.
inline HighLowItem fixtureRecord()
{
    // The expected-text tables in the test files list these same values, so changing a field here
    // means changing its expected row there.
    HighLowItem r;
    r.TimeStamp = at(2026, 3, 14, 17, 5);
    r.Temp_Inside_Day_High = 79.5f;
    r.Temp_Inside_Day_Low = 65.1f;
    r.Temp_Inside_Month_High = 81.2f;
    r.Temp_Inside_Month_Low = 60.2f;
    r.Temp_Inside_Year_High = 84.3f;
    r.Temp_Inside_Year_Low = 55.5f;
    r.Temp_Inside_Day_High_Time = at(2026, 3, 14, 17, 1);
    r.Temp_Inside_Day_Low_Time = at(2026, 3, 14, 4, 12);
    r.Temp_Outside_Day_High = 72.0f;
    r.Temp_Outside_Day_Low = -5.0f;
    r.Temp_Outside_Month_High = 45.6f;
    r.Temp_Outside_Month_Low = -23.4f;
    r.Temp_Outside_Year_High = 98.7f;
    r.Temp_Outside_Year_Low = -32.1f;
    // The outside day extremes sit at the last and first minute of the day, so the time labels are
    // checked at 23:59:00 and 00:00:00.
    r.Temp_Outside_Day_High_Time = at(2026, 3, 14, 23, 59);
    r.Temp_Outside_Day_Low_Time = at(2026, 3, 14, 0, 0);
    r.Wind_Speed_Day_High = 37;
    r.Wind_Speed_Day_High_Time = at(2026, 3, 14, 12, 15);
    r.Wind_Speed_Month_High = 48;
    r.Wind_Speed_Year_High = 66;
    r.Humidity_Inside_Day_High = 55;
    r.Humidity_Inside_Day_Low = 31;
    r.Humidity_Inside_Day_High_Time = at(2026, 3, 14, 10, 3);
    r.Humidity_Inside_Day_Low_Time = at(2026, 3, 14, 3, 16);
    r.Humidity_Inside_Month_High = 61;
    r.Humidity_Inside_Month_Low = 22;
    r.Humidity_Inside_Year_High = 70;
    r.Humidity_Inside_Year_Low = 18;
    r.Humidity_Outside_Day_High = 97;
    r.Humidity_Outside_Day_Low = 35;
    r.Humidity_Outside_Day_High_Time = at(2026, 3, 14, 21, 5);
    r.Humidity_Outside_Day_Low_Time = at(2026, 3, 14, 5, 40);
    r.Humidity_Outside_Month_High = 100;
    r.Humidity_Outside_Month_Low = 12;
    r.Humidity_Outside_Year_High = 99;
    r.Humidity_Outside_Year_Low = 8;
    // A whole pressure is expected to show as 30 in Hg, with no trailing zeros, while a whole
    // temperature such as 72.0 keeps its tenth.
    r.Baro_Day_High = 30.0f;
    r.Baro_Day_Low = 29.812f;
    r.Baro_Month_High = 30.456f;
    r.Baro_Month_Low = 29.345f;
    r.Baro_Year_High = 30.789f;
    r.Baro_Year_Low = 28.901f;
    r.Baro_Day_High_Time = at(2026, 3, 14, 14, 32);
    r.Baro_Day_Low_Time = at(2026, 3, 14, 9, 5);
    // Rain rates are whole hundredths of an inch: 42 is expected as 0.42 in/hr and as 42 × 0.254 =
    // 10.668 mm/hr.
    r.Rain_Rate_Hour_High = 42;
    r.Rain_Rate_Day_High = 150;
    r.Rain_Rate_Month_High = 311;
    r.Rain_Rate_Year_High = 1200;
    r.Rain_Rate_Day_High_Time = at(2026, 3, 14, 18, 30);
    return r;
}

inline void publish(const HighLowItem &record)
{
    // make_shared constructs a new const object from the record, so later edits to the caller's
    // copy do not change the stored record.
    weatherMod::WeatherHighLows = std::make_shared<const HighLowItem>(record);
}

} // namespace windowtest
