#include "cwop_upload_thread.h"
#include "export_fixtures.h"
#include "plist.h"
#include "process_state.h"
#include "roku_upload_thread.h"
#include "test_support.h"
#include "trace_capture.h"
#include "twitter_thread.h"
#include "upload_services.h"
#include "upload_thread.h"
#include "web_services_refresh_timer.h"
#include "wfy_upload_thread.h"
#include "wupws_upload_thread.h"

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace exportWeather;
using exportfixtures::reading;
using exportfixtures::store;

namespace {

// What a run did, in the order the runs did it.
struct RunLog
{
    QStringList started;
    QStringList worked;
    std::vector<WeatherItem> readings;
    std::vector<Date> moments;
};

// An upload thread with a service's shared-step settings and a service body that only records.
// Its pause is chosen by the test; while `hold` is set the body waits, so the thread stays running.
class RecordingUpload : public UploadThread
{
public:
    ~RecordingUpload() override { stopFiber(); }
    RecordingUpload(QString name, Service service, RunLog &log)
        : UploadThread(std::move(service)), m_name(std::move(name)), m_log(log)
    { }

    int pauseSeconds = 0;
    bool hold = false;

protected:
    int drawPauseSeconds() override
    {
        m_log.started << m_name;
        return pauseSeconds;
    }
    void serviceWork(const WeatherItem &item, const Date &utcMoment) override
    {
        m_log.worked << m_name;
        recordLastUpdated(item);
        m_log.readings.push_back(item);
        m_log.moments.push_back(utcMoment);
        while (hold)
            waitTicks(1);
    }

private:
    QString m_name;
    RunLog &m_log;
};

// Exposes the real pause draw.
class PauseDraw : public RokuUploadThread
{
public:
    ~PauseDraw() override { stopFiber(); }
    int draw() { return drawPauseSeconds(); }
};

// A main monitor as the upload runs see it: it writes each busy mark it gets into a shared list,
// with itself, and leaves the registry when it goes.
class Monitor : public WindowObserver
{
public:
    using Marks = std::vector<std::pair<const Monitor *, bool>>;
    explicit Monitor(Marks &marks) : m_marks(marks) { }
    ~Monitor() override { app().windows().markClosed(WindowKind::mainMonitor, this); }
    void open() { app().windows().markOpen(WindowKind::mainMonitor, this); }
    void exportBusy(bool busy) override { m_marks.emplace_back(this, busy); }

private:
    Marks &m_marks;
};

struct ServiceRow
{
    const char *name;
    bool *enabled;
    std::unique_ptr<UploadThread> *holder;
    std::function<std::unique_ptr<UploadThread>()> makeReal;
    const char *startedTrace;
    const char *runningTrace;
};

// Every service of the table, in the table's order; a recorder is named after its service's node.
std::vector<ServiceRow> services()
{
    std::vector<ServiceRow> rows;
    const auto &table = uploadServices();
    for (std::size_t i = 0; i < table.size(); ++i) {
        rows.push_back({table[i].node, &exportWeather::account(i).enabled, &uploadThreads.at(i),
                        table[i].makeThread, table[i].startedTrace, table[i].runningTrace});
    }
    return rows;
}

// The nodes of the services that `included` names, in the order a request starts them: by their
// upload turns.
QStringList inUploadOrder(const std::function<bool(const char *node)> &included)
{
    std::vector<const UploadService *> rows;
    for (const UploadService &row : uploadServices()) {
        if (included(row.node))
            rows.push_back(&row);
    }
    std::sort(rows.begin(), rows.end(), [](const UploadService *a, const UploadService *b) {
        return a->uploadTurn < b->uploadTurn;
    });
    QStringList nodes;
    for (const UploadService *row : rows)
        nodes << QString::fromLatin1(row->node);
    return nodes;
}

QStringList inUploadOrder()
{
    return inUploadOrder([](const char *) { return true; });
}

class UploadScheduling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        testsupport::resetProcessState();
        m_prefs = std::make_unique<plist>(m_dir.filePath(QStringLiteral("prefs.plist")));
        app().myPrefs = m_prefs.get();
        testsupport::captureTrace([this](const QString &line) { m_trace << line; });
    }
    void TearDown() override
    {
        for (RecordingUpload *thread : m_recorders)
            thread->hold = false;
        for (const ServiceRow &row : services()) {
            UploadThread *thread = row.holder->get();
            EXPECT_TRUE(!thread || testsupport::waitUntil([thread] {
                return thread->State() == Thread::NotRunning;
            })) << row.name;
        }
        testsupport::resetProcessState();
    }

    // Puts a recording thread with the real thread's shared-step settings in each holder.
    void installRecorders()
    {
        m_recorders.clear();
        for (const ServiceRow &row : services()) {
            auto recorder = std::make_unique<RecordingUpload>(QString::fromLatin1(row.name),
                                                              row.makeReal()->service(), m_log);
            m_recorders.push_back(recorder.get());
            *row.holder = std::move(recorder);
        }
    }

    bool allStopped() const
    {
        for (RecordingUpload *thread : m_recorders) {
            if (thread->State() != Thread::NotRunning)
                return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<plist> m_prefs;
    Monitor::Marks m_marks;
    QStringList m_trace;
    RunLog m_log;
    std::vector<RecordingUpload *> m_recorders;
};

TEST_F(UploadScheduling, SetupMakesAStoppedThreadOfEachServicesClass)
{
    setupExports();
    EXPECT_TRUE(dynamic_cast<CWOPUploadThread *>(MyCWOPUpload.get()));
    EXPECT_TRUE(dynamic_cast<WUPWSUploadThread *>(MyWUPWSUpload.get()));
    EXPECT_TRUE(dynamic_cast<WFYUploadThread *>(MyWFYUpload.get()));
    EXPECT_TRUE(dynamic_cast<RokuUploadThread *>(MyRokuUpload.get()));
    EXPECT_TRUE(dynamic_cast<TwitterThread *>(MyTwitterUpload.get()));
    for (const ServiceRow &row : services())
        EXPECT_EQ((*row.holder)->State(), Thread::NotRunning) << row.name;

    const UploadThread *before = MyCWOPUpload.get();
    setupExports();
    EXPECT_NE(MyCWOPUpload.get(), before);
}

// How each service's run differs in the shared steps: its trace line, the service row whose
// account it reads, whether it records its last upload there, and whether it gets the reading's
// moment in UTC.
TEST_F(UploadScheduling, SharedStepSettingsOfEachService)
{
    struct Expected
    {
        const char *trace;
        bool records;
        bool utc;
    };
    const std::map<std::string, Expected> expected{
        {"CWOP", {"CWOP thread run", true, true}},
        {"WeatherForYou", {"WFY thread run", true, true}},
        {"WeatherUnderground", {"WUPWS thread run", true, true}},
        {"Roku", {"", false, false}},
        {"Twitter", {"twitter thread run", false, false}},
    };
    const std::vector<ServiceRow> rows = services();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto it = expected.find(rows[i].name);
        ASSERT_TRUE(it != expected.end()) << "no case states this service's shared steps";
        const UploadThread::Service s = rows[i].makeReal()->service();
        EXPECT_EQ(s.runTrace, QString::fromLatin1(it->second.trace));
        EXPECT_EQ(s.row, i);
        EXPECT_EQ(s.recordsLastUpdated, it->second.records);
        EXPECT_EQ(s.hasUtcMoment, it->second.utc);
    }
}

// Every combination of enabled and already running, for each service: a request starts exactly
// the enabled services that are not running, in the fixed order, and drops it for a running one.
TEST_F(UploadScheduling, EnabledAndRunningTable)
{
    store(reading(0));
    const std::vector<ServiceRow> rows = services();
    for (std::size_t target = 0; target < rows.size(); ++target) {
        for (int enabled = 0; enabled <= 1; ++enabled) {
            for (int running = 0; running <= 1; ++running) {
                const ServiceRow &row = rows[target];
                SCOPED_TRACE(testing::Message()
                             << row.name << " enabled " << enabled << " running " << running);
                installRecorders();
                m_log = RunLog();
                for (const ServiceRow &other : rows)
                    *other.enabled = false;
                RecordingUpload *thread = m_recorders[target];
                if (running) {
                    thread->hold = true;
                    thread->Run();
                    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_log.worked.isEmpty(); }));
                    m_log = RunLog();
                }
                m_trace.clear();
                *row.enabled = enabled;

                uploadWeatherToServices();

                QStringList expectedTrace = {QStringLiteral("exportWeather: Upload to Web")};
                if (enabled && row.startedTrace)
                    expectedTrace << QString::fromLatin1(running ? row.runningTrace
                                                                 : row.startedTrace);
                EXPECT_EQ(m_trace, expectedTrace);
                thread->hold = false;
                ASSERT_TRUE(testsupport::waitUntil([&] { return allStopped(); }));
                const bool starts = enabled && !running;
                EXPECT_EQ(m_log.started,
                          starts ? QStringList{QString::fromLatin1(row.name)} : QStringList{});
            }
        }
    }
}

TEST_F(UploadScheduling, ARequestStartsTheEnabledServicesInTheFixedOrder)
{
    store(reading(0));
    installRecorders();
    for (const ServiceRow &row : services())
        *row.enabled = true;
    uploadWeatherToServices();
    ASSERT_TRUE(testsupport::waitUntil([&] { return allStopped(); }));
    // Every service runs, turn by turn; a turn that no request reaches leaves its service out.
    EXPECT_EQ(m_log.started, inUploadOrder());
    EXPECT_EQ(m_log.worked.size(), uploadServices().size());
    // The first five keep their order whatever services join them.
    QStringList firstFive = m_log.started;
    firstFive.removeIf([](const QString &node) {
        return !QStringList{"CWOP", "WeatherForYou", "WeatherUnderground", "Roku", "Twitter"}
                    .contains(node);
    });
    EXPECT_EQ(firstFive,
              QStringList({"CWOP", "WeatherForYou", "WeatherUnderground", "Roku", "Twitter"}));

    // All disabled: only the request's trace line, no run, no busy mark.
    for (const ServiceRow &row : services())
        *row.enabled = false;
    m_trace.clear();
    m_log = RunLog();
    uploadWeatherToServices();
    EXPECT_EQ(m_trace, QStringList{QStringLiteral("exportWeather: Upload to Web")});
    for (RecordingUpload *thread : m_recorders)
        EXPECT_EQ(thread->State(), Thread::NotRunning);
}

TEST_F(UploadScheduling, TheTimerRequestsAnUpload)
{
    installRecorders();
    exportWeather::account(u"CWOP").enabled = true;
    setTickScale(1);
    myWebServicesRefreshTimer timer;
    timer.setMode(Timer::ModeMultiple);
    timer.setPeriod(10);
    timer.setEnabled(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_trace.size() >= 3; }));
    timer.setEnabled(false);
    EXPECT_EQ(m_trace.mid(0, 3),
              QStringList(
                  {"Web Services Timer Refresh", "exportWeather: Upload to Web", "exportCWOP: 1"}));
}

TEST_F(UploadScheduling, TheRunRecordsAndSendsAPrivateCopyOfTheNewestReading)
{
    store(reading(0));
    store(reading(1));
    installRecorders();
    exportWeather::account(u"CWOP").enabled = true;
    exportWeather::account(u"WeatherUnderground").enabled = true;
    exportWeather::account(u"Roku").enabled = true;
    exportWeather::account(u"Twitter").enabled = true;
    uploadWeatherToServices();
    ASSERT_TRUE(testsupport::waitUntil([&] { return allStopped(); }));
    ASSERT_EQ(m_log.worked, inUploadOrder([](const char *node) {
                  return exportWeather::account(QString::fromLatin1(node)).enabled;
              }));

    for (const WeatherItem &sent : m_log.readings)
        EXPECT_EQ(sent, reading(1));
    // The store is the log's: an upload takes nothing out of it.
    EXPECT_EQ(weatherMod::unloggedCount(), 2u);

    // CWOP and Weather Underground: the reading's moment in UTC; the others its time stamp.
    const Date stamp = reading(1).TimeStamp;
    for (std::size_t i = 0; i < m_log.moments.size(); ++i) {
        const bool utc = m_log.worked[static_cast<qsizetype>(i)] == u"CWOP"
            || m_log.worked[static_cast<qsizetype>(i)] == u"WeatherUnderground";
        EXPECT_EQ(m_log.moments[i].unixSeconds(), stamp.unixSeconds()) << i;
        EXPECT_EQ(m_log.moments[i].GMTOffset(), utc ? 0.0 : stamp.GMTOffset()) << i;
    }
    EXPECT_EQ(m_log.moments[static_cast<std::size_t>(m_log.worked.indexOf(u"CWOP"))].Hour(), 8);

    // The attempt is recorded in the module and the preferences tree alike; a service that did
    // not run records nothing, and neither do the display and the status posts.
    const QString text = QStringLiteral("09:27:53 14 Mar 2026");
    EXPECT_EQ(UploadThread::lastUpdatedText(stamp), text);
    plistDict *exportNode = m_prefs->root->child(QStringLiteral("Export"));
    EXPECT_EQ(exportWeather::account(u"CWOP").lastupdated, text);
    EXPECT_EQ(exportWeather::account(u"WeatherUnderground").lastupdated, text);
    EXPECT_EQ(exportNode->child(QStringLiteral("CWOP"))->GetString(QStringLiteral("LastUpdated")),
              text);
    EXPECT_EQ(exportNode->child(QStringLiteral("WeatherUnderground"))
                  ->GetString(QStringLiteral("LastUpdated")),
              text);
    EXPECT_EQ(exportWeather::account(u"WeatherForYou").lastupdated, Account().lastupdated);
    EXPECT_FALSE(
        exportNode->child(QStringLiteral("WeatherForYou"))->Exists(QStringLiteral("LastUpdated")));
    EXPECT_EQ(exportWeather::account(u"Twitter").lastupdated, Account().lastupdated);
}

TEST_F(UploadScheduling, WithoutAReadingNothingIsSentOrRecorded)
{
    installRecorders();
    for (const ServiceRow &row : services())
        *row.enabled = true;
    Monitor window(m_marks);
    window.open();
    uploadWeatherToServices();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return m_log.started.size() == qsizetype(kUploadServiceCount) && allStopped(); }));
    EXPECT_TRUE(m_log.worked.isEmpty());
    EXPECT_TRUE(exportWeather::account(u"CWOP").lastupdated == Account().lastupdated);
    EXPECT_FALSE(m_prefs->root->Exists(QStringLiteral("Export")));
    // The busy mark is still set and cleared once per run.
    EXPECT_EQ(m_marks.size(), 2 * kUploadServiceCount);
    int count = 0;
    for (const auto &[w, busy] : m_marks) {
        EXPECT_EQ(w, &window);
        count += busy ? 1 : -1;
    }
    EXPECT_EQ(count, 0);
}

// The busy mark goes on the main monitor open when the run starts and comes off only that window,
// and only while it is still open; a monitor opened later is never touched.
TEST_F(UploadScheduling, TheBusyMarkComesOffOnlyTheWindowItWasPutOn)
{
    enum class During { Nothing, Opened, Closed, Reopened, ReplacedWhileAlive };
    struct Case
    {
        const char *name;
        bool openAtStart;
        During during;
        int marksOnFirst;
        int clearsOnFirst;
        int marksOnSecond;
    };
    const Case cases[] = {
        {"closed for the whole run", false, During::Nothing, 0, 0, 0},
        {"open for the whole run", true, During::Nothing, 1, 1, 0},
        {"opened during the pause", false, During::Opened, 0, 0, 0},
        {"closed during the pause", true, During::Closed, 1, 0, 0},
        {"closed and reopened during the pause", true, During::Reopened, 1, 0, 0},
        {"another monitor opened while the marked one still exists", true,
         During::ReplacedWhileAlive, 1, 0, 0},
    };
    store(reading(0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        installRecorders();
        m_marks.clear();
        auto first = std::make_unique<Monitor>(m_marks);
        auto second = std::make_unique<Monitor>(m_marks);
        if (c.openAtStart)
            first->open();

        RecordingUpload *thread = m_recorders[0];
        thread->hold = true;
        thread->Run();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return thread->State() != Thread::NotRunning && !m_log.worked.isEmpty(); }));
        m_log = RunLog();
        switch (c.during) {
        case During::Nothing:
            break;
        case During::Opened:
            second->open();
            break;
        case During::Closed:
            first.reset();
            break;
        case During::ReplacedWhileAlive:
            second->open();
            break;
        case During::Reopened:
            first.reset();
            second->open();
            break;
        }
        const Monitor *firstId = first.get();
        thread->hold = false;
        ASSERT_TRUE(testsupport::waitUntil([&] { return thread->State() == Thread::NotRunning; }));

        int marksOnFirst = 0, clearsOnFirst = 0, marksOnSecond = 0;
        for (const auto &[w, busy] : m_marks) {
            if (w == second.get())
                ++marksOnSecond;
            else if (busy)
                ++marksOnFirst;
            else if (w == firstId && firstId)
                ++clearsOnFirst;
            else
                ADD_FAILURE() << "a busy mark came off a window that is gone";
        }
        EXPECT_EQ(marksOnFirst, c.marksOnFirst);
        EXPECT_EQ(clearsOnFirst, c.clearsOnFirst);
        EXPECT_EQ(marksOnSecond, c.marksOnSecond);
        app().windows().markClosed(WindowKind::mainMonitor);
    }
}

// A killed run unwinds through its busy mark, so the monitor is not left busy.
TEST_F(UploadScheduling, AKilledRunClearsItsBusyMark)
{
    store(reading(0));
    installRecorders();
    Monitor window(m_marks);
    window.open();
    RecordingUpload *thread = m_recorders[0];
    thread->hold = true;
    thread->Run();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_log.worked.isEmpty(); }));
    thread->Kill();
    ASSERT_TRUE(testsupport::waitUntil([&] { return thread->State() == Thread::NotRunning; }));
    ASSERT_EQ(m_marks.size(), 2u);
    EXPECT_TRUE(m_marks[0].second);
    EXPECT_FALSE(m_marks[1].second);
    thread->hold = false;
}

TEST(UploadPause, WholeSecondsFromZeroToFifteen)
{
    PauseDraw draw;
    std::vector<int> seen(16, 0);
    for (int n = 0; n < 2000; ++n) {
        const int seconds = draw.draw();
        ASSERT_GE(seconds, 0);
        ASSERT_LE(seconds, 15);
        ++seen[static_cast<std::size_t>(seconds)];
    }
    for (int seconds = 0; seconds <= 15; ++seconds)
        EXPECT_GT(seen[static_cast<std::size_t>(seconds)], 0) << seconds;
}

} // namespace
