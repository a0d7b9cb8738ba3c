#include "twitter_thread.h"

namespace exportWeather {

TwitterThread::TwitterThread(QObject *parent)
    : UploadThread(Service{QStringLiteral("twitter thread run"), nullptr, QString(), false}, parent)
{ }

// Status posts are not sent yet: the run only goes through the shared steps.
void TwitterThread::serviceWork(const WeatherItem &, const Date &) { }

} // namespace exportWeather
