#include "wfy_upload_thread.h"

#include "export_weather.h"

namespace exportWeather {

WFYUploadThread::WFYUploadThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("WFY thread run"), &WFY_lastupdated,
                           QStringLiteral("WeatherForYou"), true},
                   parent)
{ }

void WFYUploadThread::serviceWork(const WeatherItem &, const Date &) { }

} // namespace exportWeather
