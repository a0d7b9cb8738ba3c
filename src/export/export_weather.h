#pragma once

#include <QLoggingCategory>
#include <QString>

#include <memory>

class WeatherItem;

// The log export and web uploads: their settings, the one upload thread per service, and the
// entry points that start uploads and write the log file. Filled at start-up from the preferences
// and again when the settings are accepted; no lock guards them.
namespace exportWeather {

class UploadThread;

// The account of one web service. CWOP has no password; the SoundBridge has an address instead.
struct Account
{
    bool enabled = false;
    QString ID;
    // As typed; the keyring keeps it between runs.
    QString password;
    // Time of the last upload, "Never" until the first.
    QString lastupdated;
};

struct RokuAccount
{
    bool enabled = false;
    QString address;
};

// Everything the log export and the uploads are set up with, and the status posts' memory of
// what they last sent. Filled at start-up and when the settings are accepted.
struct Settings
{
    bool logfile_enabled = false;
    // "CSV", "SSV" or "TSV"; "XML" is accepted and writes nothing.
    QString logfile_format;
    // The log file's path; empty, or a folder, means that no log file is set.
    QString logfile_name;
    bool CSVHeader = false;

    // PWSweather, Weather Underground and CWOP.
    Account WFY;
    Account WUPWS;
    Account CWOP;
    // SoundBridge display.
    RokuAccount Roku;
    // Status posts.
    Account Twitter;
    // 0 current conditions, 1 forecast, 2 both, 3 alternate.
    int Twitter_StatusType_Actual = 0;

    // The poll writes the log once the store holds more readings than this; 0: the poll never
    // does.
    int logfile_count = 0;

    int Twitter_StatusType_ToUse = 0;
    QString Twitter_last_condition;
    QString Twitter_last_forecast;
};

extern Settings config;

// The upload threads, made by setupExports. Held through the shared base class so that a test can
// put a recording thread in a service's place.
extern std::unique_ptr<UploadThread> MyCWOPUpload;
extern std::unique_ptr<UploadThread> MyWUPWSUpload;
extern std::unique_ptr<UploadThread> MyWFYUpload;
extern std::unique_ptr<UploadThread> MyRokuUpload;
extern std::unique_ptr<UploadThread> MyTwitterUpload;

// Makes the five upload threads, replacing any made before; starts none.
void setupExports();
// Starts the thread of every enabled service that is not running now, in the order CWOP,
// PWSweather, Weather Underground, SoundBridge, status posts.
void uploadWeatherToServices();

// One starter per service: runs the service's thread unless it is running; a request that finds
// it running is dropped.
void export_CWOP();
void export_WFY();
void export_WUPWS();
void export_Roku();
void export_Twitter();

// Hooks without effect: a database log and an XML log are not offered.
void exportToSQL(const WeatherItem &item);
void export_XML();

// Lets the log hear each poll's end before the windows do: once the store holds more readings
// than config.logfile_count (logging counts readings when it is above 0), the poll's end writes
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
