#include "cwop_upload_thread.h"

#include "export_weather.h"

namespace exportWeather {

CWOPUploadThread::CWOPUploadThread(QObject *parent)
    : UploadThread(
        Service{QStringLiteral("CWOP thread run"), &CWOP_lastupdated, QStringLiteral("CWOP"), true},
        parent)
{ }

void CWOPUploadThread::serviceWork(const WeatherItem &, const Date &) { }

} // namespace exportWeather
