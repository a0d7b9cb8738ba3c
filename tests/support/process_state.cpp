/*
 * Carries out the reset in a fixed order: the threads first, then the export module, the secrets,
 * app(), trace capture and the reading stores, and last the network time-outs and the tick scale.
 */
#include "process_state.h"

#include "trace_capture.h"

#include "app.h"
#include "export_weather.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "http_client.h"
#include "light_control_thread.h"
#include "service_secrets.h"
#include "tcp_socket.h"
#include "thread.h"
#include "weather_mod.h"

#include <QtGlobal>

namespace testsupport {

void resetProcessState()
{
    // The threads go first, so that their fibers unwind while the port and stores they use exist.
    weatherMod::myGetWeatherThread.reset();
    weatherMod::myGetHighLowThread.reset();
    weatherMod::myLightControl.reset();
    exportWeather::resetModule();
    auto &secrets = exportWeather::ServiceSecrets::instance();
    secrets.reset();
    secrets.setKeyringTimeoutMs(exportWeather::ServiceSecrets::defaultKeyringTimeoutMs);
    app().reset();
    // This restores the earlier message handler and category filter only when a sink was set;
    // otherwise it changes nothing.
    captureTrace(nullptr);
    weatherMod::resetWeatherStores();

    TcpSocket::setProcessTimeouts(TcpSocket::defaultConnectTimeoutMs,
                                  TcpSocket::defaultWriteTimeoutMs);
    HttpClient::shared().setTransferTimeoutMs(HttpClient::defaultTransferTimeoutMs);
    HttpClient::shared().setCaFile(QString());

    bool ok = false;
    const double fromEnvironment = qEnvironmentVariable("CIRRULON_TICK_SCALE").toDouble(&ok);
    // The environment value counts only when it parses as a number above zero; text, zero or a
    // negative value fall back to 1.0.
    setTickScale(ok && fromEnvironment > 0 ? fromEnvironment : 1.0);
}

} // namespace testsupport
