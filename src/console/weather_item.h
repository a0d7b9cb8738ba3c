#pragma once

#include "date.h"

#include <QString>

// One decoded current-conditions reading, kept in the console's own units and raw scales:
// temperatures in °F, pressure in inches of mercury, rain as hundredths of an inch, day ET as
// thousandths and month and year ET as hundredths of an inch, the UV byte as tenths of the index,
// wind in miles per hour. Values the console marks as missing keep the console's marker; the
// helpers of missing_values.h recognise them. Once stored a reading is never changed. The dates
// start as Date::unset(), without a look at the clock: the decoder sets all four.
class WeatherItem
{
public:
    float BarometricPressure = 0;
    int PacketType = 0;
    int BarometricTrend = 0;
    float Temp_Inside = 0;
    float Temp_Outside = 0;
    int Humidity_Inside = 0;
    int Humidity_Outside = 0;
    int Wind_Speed = 0;
    Date TimeStamp = Date::unset();
    int Wind_Speed_Avg = 0;
    int Wind_Direction = 0;
    int Rain_Rate = 0;
    int Rain_Day = 0;
    int Rain_Month = 0;
    int Rain_Year = 0;
    Date Sunrise = Date::unset();
    Date Sunset = Date::unset();
    int Rain_Storm = 0;
    // The Date whose TotalSeconds is 1.0: no storm start known.
    Date Rain_Storm_StartDate = Date::unset();
    QString Battery_Transmitter;
    float Battery_Console = 0;
    int Forecast_Icons = 0;
    int Forecast_Rule = 0;
    int UV_Index = 0;
    int Solar_Radiation = 0;
    int ET_Day = 0;
    int ET_Month = 0;
    int ET_Year = 0;
    int Temp_Extra_1 = 0;
    int Temp_Extra_2 = 0;
    int Temp_Extra_3 = 0;
    int Temp_Extra_4 = 0;
    int Temp_Extra_5 = 0;
    int Temp_Extra_6 = 0;
    int Temp_Extra_7 = 0;
    int Temp_Soil_1 = 0;
    int Temp_Soil_2 = 0;
    int Temp_Soil_3 = 0;
    int Temp_Soil_4 = 0;
    int Temp_Leaf_1 = 0;
    int Temp_Leaf_2 = 0;
    int Temp_Leaf_3 = 0;
    int Temp_Leaf_4 = 0;
    int Humidity_Extra_1 = 0;
    int Humidity_Extra_2 = 0;
    int Humidity_Extra_3 = 0;
    int Humidity_Extra_4 = 0;
    int Humidity_Extra_5 = 0;
    int Humidity_Extra_6 = 0;
    int Humidity_Extra_7 = 0;
    int Moisture_Soil_1 = 0;
    int Moisture_Soil_2 = 0;
    int Moisture_Soil_3 = 0;
    int Moisture_Soil_4 = 0;
    int Moisture_Leaf_1 = 0;
    int Moisture_Leaf_2 = 0;
    int Moisture_Leaf_3 = 0;
    int Moisture_Leaf_4 = 0;
    // °F from the untruncated outside temperature; the temperature's missing marker when either
    // input is missing.
    float Dewpoint = 0;
    QString StationType;

    // An independent reading equal to this one: the four dates denote the same moments with the
    // same GMT offsets and share nothing with the source.
    WeatherItem copy() const;

    bool operator==(const WeatherItem &other) const = default;
};
