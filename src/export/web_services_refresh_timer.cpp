/*
 * Each firing of the upload timer writes one trace line, then calls uploadWeatherToServices; the
 * constructor only passes the parent on.
 */
#include "web_services_refresh_timer.h"

#include "debug_log.h"

#include "export_weather.h"

namespace exportWeather {

myWebServicesRefreshTimer::myWebServicesRefreshTimer(QObject *parent) : Timer(parent) { }

void myWebServicesRefreshTimer::Event_Action()
{
    qCDebug(lcExport).noquote() << QStringLiteral("Web Services Timer Refresh");
    uploadWeatherToServices();
}

} // namespace exportWeather
