#include "roku_upload_thread.h"

namespace exportWeather {

RokuUploadThread::RokuUploadThread(QObject *parent) : UploadThread(Service{}, parent) { }

// The display's commands are not sent yet: the run only goes through the shared steps.
void RokuUploadThread::serviceWork(const WeatherItem &, const Date &) { }

} // namespace exportWeather
