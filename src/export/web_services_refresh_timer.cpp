#include "web_services_refresh_timer.h"

#include "app.h"
#include "export_weather.h"

namespace exportWeather {

myWebServicesRefreshTimer::myWebServicesRefreshTimer(QObject *parent) : Timer(parent) { }

void myWebServicesRefreshTimer::Event_Action()
{
    app().dbgOut(lcExport, QStringLiteral("Web Services Timer Refresh"));
    uploadWeatherToServices();
}

} // namespace exportWeather
