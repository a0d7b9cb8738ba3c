#include "app.h"
#include "console_simulator.h"
#include "export_fixtures.h"
#include "get_weather_packet_thread.h"
#include "log_fields.h"
#include "log_writer.h"
#include "process_state.h"
#include "serial_port.h"
#include "test_support.h"
#include "thread.h"
#include "trace_capture.h"
#include "upload_services.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace exportWeather;
using testsupport::logFields;

namespace {

// The open main monitor notes the reading it would show after each poll, so the test knows every
// reading that was stored, in order.
class ReadingMonitor : public WindowObserver
{
public:
    std::vector<weatherMod::WeatherReading> stored;

    void readingStored() override
    {
        const weatherMod::WeatherReading newest = weatherMod::newestReading();
        if (newest && (stored.empty() || stored.back() != newest))
            stored.push_back(newest);
    }
};

// Polls of a simulated console with the log written every 6 readings by the poll, now and then
// by "ENow" from the event loop, and once more at quit: every reading reaches the log once, in
// the order it was stored.
TEST(LogWithConsole, HundredPollsLogEveryReadingOnceInOrder)
{
    testsupport::resetProcessState();
    setTickScale(50);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ConsoleSimulator sim;
    ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();

    App &a = app();
    listenToPolls();
    a.masterPort = std::make_unique<SerialPort>();
    a.masterPort->setPortName(sim.slavePath());
    a.masterPort->setBaudRate(19200);
    a.haveSerialPort = true;
    ReadingMonitor monitor;
    a.windows().markOpen(WindowKind::mainMonitor, &monitor);
    exportfixtures::setAllSensors(true);
    weatherMod::setupWeatherThreads();
    app().settings.logfileEnabled = true;
    app().settings.logfileFormat = QStringLiteral("CSV");
    app().settings.logfileName = dir.filePath(QStringLiteral("weather.csv"));
    app().settings.csvHeader = true;
    app().settings.logfileCount = 5;

    const auto pollEnded
        = [] { return weatherMod::myGetWeatherThread->State() == Thread::NotRunning; };
    int requests = 0;
    while (weatherMod::historyCount() < 100) {
        ASSERT_LT(requests++, 150) << "too many polls failed";
        // "ENow" writes whatever is stored and asks for a poll itself.
        if (requests % 7 == 3)
            exportWeatherToFile();
        else
            weatherMod::getWeather();
        ASSERT_TRUE(testsupport::waitUntil(pollEnded, 20000));
    }
    ASSERT_EQ(weatherMod::historyCount(), 100);

    // Quit: no new poll starts, and the readings still stored are written.
    a.quitting = true;
    ASSERT_FALSE(weatherMod::unloggedCount() == 0);
    exportWeatherToFile();
    EXPECT_EQ(weatherMod::myGetWeatherThread->State(), Thread::NotRunning);
    a.quitting = false;
    EXPECT_TRUE(weatherMod::unloggedCount() == 0);
    EXPECT_EQ(weatherMod::arrayInUse().available(), 1);

    ASSERT_EQ(monitor.stored.size(), 100u);
    QStringList expected;
    expected << logLine(logColumnNames(), QLatin1Char(','));
    const FittedSensors sensors = FittedSensors::fromApp();
    for (const weatherMod::WeatherReading &reading : monitor.stored)
        expected << logLine(logFields(*reading, sensors), QLatin1Char(','));
    QFile log(app().settings.logfileName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text, expected.join(QString()));

    std::set<const WeatherItem *> distinct;
    double previous = 0;
    for (const weatherMod::WeatherReading &reading : monitor.stored) {
        distinct.insert(reading.get());
        EXPECT_GE(reading->TimeStamp.unixSeconds(), previous);
        previous = reading->TimeStamp.unixSeconds();
    }
    EXPECT_EQ(distinct.size(), 100u);

    testsupport::resetProcessState();
    sim.stop();
}

// The log is written at the end of the first poll after which the store holds more readings than
// the count, before the open windows hear of the reading.
TEST(LogWithConsole, LogIsWrittenWhenThePollsStoreExceedsTheCount)
{
    const QString P = QStringLiteral("weatherMod: refreshWeather");
    const struct
    {
        int count;
        int storedBefore;
        bool exported;
    } cases[] = {
        {0, 60, false}, {2, 0, false}, {2, 1, false}, {2, 2, true}, {50, 49, false}, {50, 50, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", before " << c.storedBefore);
        testsupport::resetProcessState();
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        App &a = app();
        QStringList trace;
        testsupport::captureTrace([&trace](const QString &line) { trace << line; });
        app().settings.logfileEnabled = true;
        app().settings.logfileFormat = QStringLiteral("CSV");
        app().settings.logfileName = dir.filePath(QStringLiteral("weather.csv"));
        app().settings.logfileCount = c.count;
        listenToPolls();
        // The open main monitor looks for the log when it hears of the reading.
        struct : WindowObserver
        {
            QString path;
            int heard = 0;
            bool logThere = false;
            void readingStored() override
            {
                ++heard;
                logThere = QFile::exists(path);
            }
        } monitor;
        monitor.path = app().settings.logfileName;
        a.windows().markOpen(WindowKind::mainMonitor, &monitor);
        // The readings stored before, and the poll's own.
        for (int i = 0; i <= c.storedBefore; ++i)
            exportfixtures::store(exportfixtures::reading(i));

        a.windows().announce(&WindowObserver::readingStored);

        EXPECT_EQ(QFile::exists(app().settings.logfileName), c.exported);
        EXPECT_EQ(weatherMod::unloggedCount() == 0, c.exported);
        EXPECT_EQ(monitor.heard, 1);
        EXPECT_EQ(monitor.logThere, c.exported);
        QStringList pollLines;
        for (const QString &line : trace) {
            if (line.startsWith(P))
                pollLines << line;
        }
        EXPECT_EQ(pollLines,
                  QStringList(P
                              + (c.exported ? QStringLiteral(": exportCount reached")
                                            : QStringLiteral(": exportCount below threshold"))));
        EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
        a.windows().markClosed(WindowKind::mainMonitor, &monitor);
    }
    testsupport::resetProcessState();
}

} // namespace
