#include "wupws_upload_thread.h"

#include "export_weather.h"

namespace exportWeather {

WUPWSUploadThread::WUPWSUploadThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("WUPWS thread run"), &WUPWS_lastupdated,
                           QStringLiteral("WeatherUnderground"), true},
                   parent)
{ }

void WUPWSUploadThread::serviceWork(const WeatherItem &, const Date &) { }

} // namespace exportWeather
