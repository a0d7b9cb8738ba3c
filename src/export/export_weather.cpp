#include "export_weather.h"

#include "debug_log.h"

#include "cwop_upload_thread.h"
#include "http_upload.h"
#include "log_writer.h"
#include "roku_upload_thread.h"
#include "twitter_thread.h"
#include "upload_thread.h"
#include "wfy_upload_thread.h"
#include "wupws_upload_thread.h"

namespace exportWeather {

Settings config;

std::unique_ptr<UploadThread> MyCWOPUpload;
std::unique_ptr<UploadThread> MyWUPWSUpload;
std::unique_ptr<UploadThread> MyWFYUpload;
std::unique_ptr<UploadThread> MyRokuUpload;
std::unique_ptr<UploadThread> MyTwitterUpload;

namespace {

// Runs the thread unless it is running; a request that finds it running is dropped, so runs of
// one service never overlap. The trace texts are empty for services that write none.
void startUpload(UploadThread *thread, const char *startedTrace, const char *runningTrace)
{
    if (!thread)
        return;
    if (thread->State() == Thread::NotRunning) {
        if (startedTrace)
            qCDebug(lcExport).noquote() << QString::fromLatin1(startedTrace);
        thread->Run();
        return;
    }
    if (runningTrace)
        qCDebug(lcExport).noquote() << QString::fromLatin1(runningTrace);
}

} // namespace

void setupExports()
{
    MyCWOPUpload = std::make_unique<CWOPUploadThread>();
    MyWUPWSUpload = std::make_unique<WUPWSUploadThread>();
    MyWFYUpload = std::make_unique<WFYUploadThread>();
    MyRokuUpload = std::make_unique<RokuUploadThread>();
    MyTwitterUpload = std::make_unique<TwitterThread>();
}

void uploadWeatherToServices()
{
    qCDebug(lcExport).noquote() << QStringLiteral("exportWeather: Upload to Web");
    if (config.CWOP.enabled)
        export_CWOP();
    if (config.WFY.enabled)
        export_WFY();
    if (config.WUPWS.enabled)
        export_WUPWS();
    if (config.Roku.enabled)
        export_Roku();
    if (config.Twitter.enabled)
        export_Twitter();
}

void export_CWOP()
{
    startUpload(MyCWOPUpload.get(), "exportCWOP: 1", "exportCWOP: 2");
}

void export_WFY()
{
    startUpload(MyWFYUpload.get(), "exportWFY: 1", "exportWFY: 2");
}

void export_WUPWS()
{
    startUpload(MyWUPWSUpload.get(), "exportWUPWS: 1", "exportWUPWS: 2");
}

void export_Roku()
{
    startUpload(MyRokuUpload.get(), nullptr, nullptr);
}

void export_Twitter()
{
    startUpload(MyTwitterUpload.get(), nullptr, nullptr);
}

void exportToSQL(const WeatherItem &) { }

void export_XML() { }

void resetModule()
{
    config = Settings();
    logFailureReported = false;
    resetUploadReports();
    MyCWOPUpload.reset();
    MyWUPWSUpload.reset();
    MyWFYUpload.reset();
    MyRokuUpload.reset();
    MyTwitterUpload.reset();
}

} // namespace exportWeather
