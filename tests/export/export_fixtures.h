#pragma once

#include "app.h"
#include "date.h"
#include "export_weather.h"
#include "missing_values.h"
#include "weather_item.h"
#include "weather_mod.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace exportfixtures {

// A local moment in the tests' pinned zone (Europe/Berlin).
inline Date localDate(int year, int month, int day, int hour, int minute, int second)
{
    return Date::fromQDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime));
}

// A plausible reading with every optional sensor reporting; `n` moves the time stamp on by n
// minutes and changes the outside temperature, so the rows of a batch tell apart.
inline WeatherItem reading(int n = 0)
{
    WeatherItem item;
    item.TimeStamp = localDate(2026, 3, 14, 9, 26, 53);
    item.TimeStamp.setTotalSeconds(item.TimeStamp.TotalSeconds() + 60.0 * n);
    item.Temp_Inside = 71.3f;
    item.Temp_Outside = 48.6f + 0.1f * static_cast<float>(n % 10);
    item.Humidity_Inside = 38;
    item.Humidity_Outside = 87;
    item.Rain_Day = 125;
    item.Rain_Month = 310;
    item.Rain_Year = 1847;
    item.Rain_Rate = 4;
    item.Rain_Storm = 0;
    item.Rain_Storm_StartDate = weatherMod::missingDate();
    item.Wind_Speed = 7;
    item.Wind_Speed_Avg = 5;
    item.Wind_Direction = 248;
    item.Sunrise = localDate(2026, 3, 14, 6, 31, 0);
    item.Sunset = localDate(2026, 3, 14, 18, 17, 0);
    item.BarometricPressure = 30.012f;
    item.BarometricTrend = 20;
    item.Dewpoint = 44.93f;
    item.UV_Index = 23;
    item.Solar_Radiation = 412;
    item.ET_Day = 12;
    item.ET_Month = 87;
    item.ET_Year = 1204;
    item.Temp_Extra_1 = 55;
    item.Temp_Extra_2 = 56;
    item.Temp_Extra_3 = 57;
    item.Temp_Extra_4 = 58;
    item.Temp_Extra_5 = 59;
    item.Temp_Extra_6 = 60;
    item.Temp_Extra_7 = -3;
    item.StationType = QStringLiteral("DVP");
    return item;
}

// Stores a reading as the poll does: in the store and the newest slot.
inline void store(const WeatherItem &item)
{
    weatherMod::storeReading(item);
}

inline void setAllSensors(bool on)
{
    App &a = app();
    a.sensors.uv = on;
    a.sensors.solar = on;
    a.sensors.extraTemp.fill(on);
}

} // namespace exportfixtures
