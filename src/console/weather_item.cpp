#include "weather_item.h"

WeatherItem WeatherItem::copy() const
{
    // Every member is a value, dates included, so the copy shares nothing with the source.
    return *this;
}
