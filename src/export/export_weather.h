#pragma once

#include "settings_value.h"

#include <QLoggingCategory>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>

class WeatherItem;

// The log export and web uploads: the one upload thread per service, and the entry points that
// start uploads and write the log file. They read the App's settings in force when they run.
namespace exportWeather {

class UploadThread;

// The status posts' own memory: which kind of post comes next when they alternate, and the texts
// they last posted. Every other setting the export reads is the App's settings in force.
struct Settings
{
    int Twitter_StatusType_ToUse = 0;
    QString Twitter_last_condition;
    QString Twitter_last_forecast;
};

extern Settings config;

// The upload threads, made by setupExports, one per row of the service table (upload_services.h)
// at the row's place. Held through the shared base class so that a test can put a recording thread
// in a service's place.
extern std::array<std::unique_ptr<UploadThread>, kUploadServiceCount> uploadThreads;
// The five services' threads by their own names.
extern std::unique_ptr<UploadThread> &MyCWOPUpload;
extern std::unique_ptr<UploadThread> &MyWUPWSUpload;
extern std::unique_ptr<UploadThread> &MyWFYUpload;
extern std::unique_ptr<UploadThread> &MyRokuUpload;
extern std::unique_ptr<UploadThread> &MyTwitterUpload;

// Makes the upload threads, replacing any made before; starts none.
void setupExports();
// Starts the thread of every enabled service that is not running now, in the services' upload
// turns: CWOP, PWSweather, Weather Underground, SoundBridge, status posts.
void uploadWeatherToServices();

// Runs the service's thread unless it is running; a request that finds it running is dropped.
void exportTo(std::size_t service);
void export_CWOP();
void export_WFY();
void export_WUPWS();
void export_Roku();
void export_Twitter();

// Hooks without effect: a database log and an XML log are not offered.
void exportToSQL(const WeatherItem &item);
void export_XML();

// Lets the log hear each poll's end before the windows do: once the store holds more readings
// than the settings' log count (logging counts readings when it is above 0), the poll's end writes
// them. Start-up calls it once; calling it again changes nothing.
void listenToPolls();
// What a poll's end does for the log (the listener's part); the count is tested before the store
// is looked at.
void logAfterPoll();
// True when the log counts readings and one is waiting in the store; the quit writes it then.
bool logWritePending();

// Appends the stored readings to the log file when logging is on, then asks for a poll. Safe to
// call from the event loop, from a fiber and at quit: it never waits.
void exportWeatherToFile();
// Writes every stored reading to the log file and empties the store; false when nothing was
// written (no file set, the file cannot be opened or written), and the store then keeps its
// readings for the next try.
bool export_CSV();

// All properties back to their values at program start, the threads dropped.
void resetModule();

} // namespace exportWeather
