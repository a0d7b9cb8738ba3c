/*
 * Owns the upload threads, one per row of the service table, and starts them on request.
 * setupExports fills the array from each row's makeThread. The named references alias the array's
 * slots, so a thread replaced there is the one they see. uploadWeatherToServices and the export_
 * helpers all go through exportTo, which starts a stopped thread and only traces when it is
 * already running.
 */
#include "export_weather.h"

#include "debug_log.h"

#include "log_writer.h"
#include "upload_report.h"
#include "upload_services.h"
#include "upload_thread.h"

namespace exportWeather {

Settings config;

std::array<std::unique_ptr<UploadThread>, kUploadServiceCount> uploadThreads;
// Bound through at(), which throws std::out_of_range for an index outside the array.
std::unique_ptr<UploadThread> &MyCWOPUpload = uploadThreads.at(serviceIndex(u"CWOP"));
std::unique_ptr<UploadThread> &MyWUPWSUpload
    = uploadThreads.at(serviceIndex(u"WeatherUnderground"));
std::unique_ptr<UploadThread> &MyWFYUpload = uploadThreads.at(serviceIndex(u"WeatherForYou"));
std::unique_ptr<UploadThread> &MyRokuUpload = uploadThreads.at(serviceIndex(u"Roku"));
std::unique_ptr<UploadThread> &MyTwitterUpload = uploadThreads.at(serviceIndex(u"Twitter"));

void setupExports()
{
    for (std::size_t i = 0; i < uploadThreads.size(); ++i)
        uploadThreads[i] = uploadServices()[i].makeThread();
}

void uploadWeatherToServices()
{
    qCDebug(lcExport).noquote() << QStringLiteral("exportWeather: Upload to Web");
    const auto &services = uploadServices();
    // The outer loop walks turn numbers from 0 to the table's size less one, so a row whose
    // uploadTurn lies outside that range is never started; rows sharing a turn go in table order.
    for (int turn = 0; turn < static_cast<int>(services.size()); ++turn) {
        for (std::size_t i = 0; i < services.size(); ++i) {
            if (services[i].uploadTurn == turn && account(i).enabled)
                exportTo(i);
        }
    }
}

// Runs the thread unless it is running; a request that finds it running is dropped, so runs of
// one service never overlap.
void exportTo(std::size_t service)
{
    UploadThread *thread = uploadThreads.at(service).get();
    // An empty slot, before setupExports or after resetModule, starts nothing.
    if (!thread)
        return;
    const UploadService &row = uploadServices()[service];
    if (thread->State() == Thread::NotRunning) {
        if (row.startedTrace)
            qCDebug(lcExport).noquote() << QString::fromLatin1(row.startedTrace);
        thread->Run();
        return;
    }
    if (row.runningTrace)
        qCDebug(lcExport).noquote() << QString::fromLatin1(row.runningTrace);
}

void export_CWOP()
{
    exportTo(serviceIndex(u"CWOP"));
}

void export_WFY()
{
    exportTo(serviceIndex(u"WeatherForYou"));
}

void export_WUPWS()
{
    exportTo(serviceIndex(u"WeatherUnderground"));
}

void export_Roku()
{
    exportTo(serviceIndex(u"Roku"));
}

void export_Twitter()
{
    exportTo(serviceIndex(u"Twitter"));
}

void exportToSQL(const WeatherItem &) { }

void export_XML() { }

void resetModule()
{
    config = Settings();
    logFailureReported = false;
    resetUploadReports();
    for (std::unique_ptr<UploadThread> &thread : uploadThreads)
        thread.reset();
}

} // namespace exportWeather
