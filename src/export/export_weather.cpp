#include "export_weather.h"

#include "app.h"
#include "cwop_upload_thread.h"
#include "log_writer.h"
#include "roku_upload_thread.h"
#include "twitter_thread.h"
#include "upload_thread.h"
#include "wfy_upload_thread.h"
#include "wupws_upload_thread.h"

Q_LOGGING_CATEGORY(lcExport, "cirrulon.export", QtWarningMsg)

namespace exportWeather {

bool logfile_enabled = false;
QString logfile_format;
QString logfile_name;
bool CSVHeader = false;

bool WFY_enabled = false;
QString WFY_ID;
QString WFY_password;
QString WFY_lastupdated;

bool WUPWS_enabled = false;
QString WUPWS_ID;
QString WUPWS_password;
QString WUPWS_lastupdated;

bool CWOP_enabled = false;
QString CWOP_ID;
QString CWOP_lastupdated;

bool Roku_enabled = false;
QString Roku_address;

bool Twitter_enabled = false;
QString Twitter_ID;
QString Twitter_password;
int Twitter_StatusType_Actual = 0;
QString Twitter_lastupdated;

int logfile_count = 0;

int Twitter_StatusType_ToUse = 0;
QString Twitter_last_condition;
QString Twitter_last_forecast;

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
            app().dbgOut(QString::fromLatin1(startedTrace));
        thread->Run();
        return;
    }
    if (runningTrace)
        app().dbgOut(QString::fromLatin1(runningTrace));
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
    app().dbgOut(QStringLiteral("exportWeather: Upload to Web"));
    if (CWOP_enabled)
        export_CWOP();
    if (WFY_enabled)
        export_WFY();
    if (WUPWS_enabled)
        export_WUPWS();
    if (Roku_enabled)
        export_Roku();
    if (Twitter_enabled)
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
    logfile_enabled = false;
    logfile_format.clear();
    logfile_name.clear();
    CSVHeader = false;
    WFY_enabled = false;
    WFY_ID.clear();
    WFY_password.clear();
    WFY_lastupdated.clear();
    WUPWS_enabled = false;
    WUPWS_ID.clear();
    WUPWS_password.clear();
    WUPWS_lastupdated.clear();
    CWOP_enabled = false;
    CWOP_ID.clear();
    CWOP_lastupdated.clear();
    Roku_enabled = false;
    Roku_address.clear();
    Twitter_enabled = false;
    Twitter_ID.clear();
    Twitter_password.clear();
    Twitter_StatusType_Actual = 0;
    Twitter_lastupdated.clear();
    logfile_count = 0;
    logFailureReported = false;
    Twitter_StatusType_ToUse = 0;
    Twitter_last_condition.clear();
    Twitter_last_forecast.clear();
    MyCWOPUpload.reset();
    MyWUPWSUpload.reset();
    MyWFYUpload.reset();
    MyRokuUpload.reset();
    MyTwitterUpload.reset();
}

} // namespace exportWeather
