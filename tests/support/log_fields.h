/*
 * Builds the expected text of each log column from a WeatherItem, using the Date, Format and Str
 * texts, so tests can compare it with the byte formatter's output. Each logoracle helper turns one
 * kind of stored value into text, and gives an empty string when the weatherMod check says that
 * value is missing. logFields calls them in column order. Which optional columns get filled
 * depends on the FittedSensors flags passed in.
 */
#pragma once

#include "date.h"
#include "display_settings.h"
#include "log_writer.h"
#include "missing_values.h"
#include "number_format.h"
#include "weather_item.h"

#include <QString>
#include <QStringList>

// The log row's fields as texts, one step at a time, as the Date, Format and Str texts give them:
// the oracle that the byte formatter (exportWeather::LogRowFormatter) is checked against.
namespace testsupport {

namespace logoracle {

// Used for the inside, outside, dew point and extra temperature columns alike.
inline const QString kTempPattern = QStringLiteral("##.##");

inline QString temperatureText(float storedF)
{
    if (weatherMod::isMissingTemperature(storedF))
        return {};
    return Format(static_cast<double>(storedF), kTempPattern);
}

inline QString sensorByteText(int value)
{
    return weatherMod::isMissingSensorByte(value) ? QString() : Str(value);
}

inline QString hundredthsText(int hundredths)
{
    // Rain is stored in hundredths; dividing by 100.0 keeps the fraction, so 125 becomes 1.25
    // before Str writes it.
    return Str(hundredths / 100.0);
}

inline QString dateText(const Date &date, QString (Date::*text)() const)
{
    // The member-function pointer lets one helper give the storm start's SQL date-time and the
    // sunrise and sunset short times.
    return weatherMod::isMissingDate(date) ? QString() : (date.*text)();
}

inline QString extraTempText(int storedF, bool present)
{
    // A sensor that is not fitted leaves its column empty even when the stored value would pass
    // the missing check.
    if (!present || weatherMod::isMissingSensorTemperature(storedF))
        return {};
    return Format(static_cast<double>(storedF), kTempPattern);
}

} // namespace logoracle

// The 31 fields of one reading in column order. Of the optional sensors, only the fitted ones (UV,
// solar radiation, the extra temperatures) fill their columns; the others stay empty.
inline QStringList logFields(const WeatherItem &item, const FittedSensors &sensors)
{
    QStringList fields;
    fields.reserve(exportWeather::kLogColumnCount);
    fields << item.TimeStamp.SQLDateTime() << item.TimeStamp.ShortDate()
           << item.TimeStamp.LongTime();
    fields << logoracle::temperatureText(item.Temp_Inside)
           << logoracle::temperatureText(item.Temp_Outside);
    fields << logoracle::sensorByteText(item.Humidity_Inside)
           << logoracle::sensorByteText(item.Humidity_Outside);
    fields << logoracle::hundredthsText(item.Rain_Day) << logoracle::hundredthsText(item.Rain_Month)
           << logoracle::hundredthsText(item.Rain_Year);
    // Only the rain rate has a missing test; the day, month, year and storm totals are always
    // written.
    fields << (weatherMod::isMissingRainRate(item.Rain_Rate)
                   ? QString()
                   : logoracle::hundredthsText(item.Rain_Rate));
    fields << logoracle::hundredthsText(item.Rain_Storm);
    fields << logoracle::dateText(item.Rain_Storm_StartDate, &Date::SQLDateTime);
    fields << logoracle::sensorByteText(item.Wind_Speed)
           << logoracle::sensorByteText(item.Wind_Speed_Avg);
    fields << (weatherMod::isMissingWord(item.Wind_Direction) ? QString()
                                                              : Str(item.Wind_Direction));
    fields << logoracle::dateText(item.Sunrise, &Date::ShortTime)
           << logoracle::dateText(item.Sunset, &Date::ShortTime);
    fields << (weatherMod::isMissingBarometer(item.BarometricPressure)
                   ? QString()
                   : Str(item.BarometricPressure));
    fields << logoracle::temperatureText(item.Dewpoint);
    fields << (sensors.uv ? logoracle::sensorByteText(item.UV_Index) : QString());
    // The three ET columns follow the solar flag, not the UV one, and are written by Str with no
    // missing check.
    for (int et : {item.ET_Day, item.ET_Month, item.ET_Year})
        fields << (sensors.solar ? Str(et) : QString());
    const int extra[7]
        = {item.Temp_Extra_1, item.Temp_Extra_2, item.Temp_Extra_3, item.Temp_Extra_4,
           item.Temp_Extra_5, item.Temp_Extra_6, item.Temp_Extra_7};
    // The k-th extra temperature is paired with the k-th flag in sensors.extraTemp.
    for (int k = 0; k < 7; ++k)
        fields << logoracle::extraTempText(extra[k],
                                           sensors.extraTemp[static_cast<std::size_t>(k)]);
    return fields;
}

} // namespace testsupport
