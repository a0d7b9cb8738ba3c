/*
 * Tests the log export, which writes stored readings as CSV, SSV or TSV. Each test stores readings
 * with store(), calls export_CSV or exportWeatherToFile, and then checks the file's bytes, the
 * count of unlogged readings and the warnings raised. The LogWriter fixture resets process state
 * around every test and sets up fitted sensors and a CSV log with a header in a fresh temporary
 * folder. readBack parses a log with an outside Python script and returns what it found as JSON.
 * Failures are forced with a file-size limit, /dev/full, fifos, folders and links, and two fibers
 * show how storing and exporting interleave.
 */
#include "app.h"
#include "export_fixtures.h"
#include "log_fields.h"
#include "log_writer.h"
#include "process_state.h"
#include "test_support.h"
#include "thread.h"
#include "upload_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <limits>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace exportWeather;
using exportfixtures::reading;
using exportfixtures::store;
using testsupport::logFields;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike; tests that care also check QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates any existing content and succeeds only if every byte was written; an empty array
// yields an empty file, since 0 equals 0.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// Counts the warnings of the export's log category while it lives.
class WarningCounter
{
public:
    // Resets the shared count and keeps the handler it replaces so the destructor can put it back;
    // a second live counter would reset the first one's count.
    WarningCounter()
    {
        s_count = 0;
        m_previous = qInstallMessageHandler(&WarningCounter::handle);
    }
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    // Counts only warnings whose category equals the export's; every other message is dropped
    // rather than passed to the previous handler, so nothing is printed while a counter lives.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &)
    {
        if (type == QtWarningMsg && context.category
            && QByteArray(context.category) == QByteArrayLiteral("cirrulon.export"))
            ++s_count;
    }
    // Static, because a Qt message handler is a plain function pointer that cannot reach an
    // object.
    static inline int s_count = 0;
    QtMessageHandler m_previous;
};

// The three readings of the golden files: one with every sensor reporting, one with missing
// measurements, one during a storm with a frost outside.
void storeGoldenReadings()
{
    store(reading(0));
    // These out-of-range raw values sit beside the missing temperatures; the golden files fix how
    // each one is written.
    WeatherItem missing = reading(1);
    missing.Temp_Outside = weatherMod::missingTemperature();
    missing.Dewpoint = weatherMod::missingTemperature();
    missing.Wind_Direction = 0x7FFF;
    missing.Humidity_Outside = 255;
    missing.Temp_Extra_3 = 165;
    store(missing);
    WeatherItem storm = reading(2);
    storm.Temp_Outside = -4.25f;
    storm.Dewpoint = -9.5f;
    storm.Rain_Storm = 83;
    storm.Rain_Storm_StartDate = exportfixtures::localDate(2026, 3, 13, 0, 0, 0);
    storm.Rain_Rate = 112;
    store(storm);
}

class LogWriter : public ::testing::Test
{
protected:
    // An ASSERT here stops the test before its body runs. The fitted sensors chosen here (UV on,
    // solar off, extra temperatures 1 and 3) are passed to the row formatter, so the golden files
    // match only this set.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        testsupport::resetProcessState();
        App &a = app();
        a.sensors.uv = true;
        a.sensors.solar = false;
        a.sensors.extraTemp = {true, false, true, false, false, false, false};
        app().settings.logfileEnabled = true;
        app().settings.logfileFormat = QStringLiteral("CSV");
        // Each test gets its own temporary folder, so the log never exists at the start.
        app().settings.logfileName = path(QStringLiteral("weather.csv"));
        app().settings.csvHeader = true;
    }
    void TearDown() override { testsupport::resetProcessState(); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Reads the log back with Python's csv module.
    QJsonObject readBack(const QString &file, QChar separator) const
    {
        // Runs python3 with the script, the file and the separator. A timeout of 20 s or a
        // non-zero exit records a failure with stderr and returns an empty object, so later
        // value() calls yield 0 or empty arrays and the expectations fail instead of crashing.
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {testsupport::dataPath(QStringLiteral("export/read_log.py")), file,
                      QString(separator)});
        if (!python.waitForFinished(20000) || python.exitCode() != 0) {
            ADD_FAILURE() << python.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    QTemporaryDir m_dir;
};

TEST_F(LogWriter, GoldenFilesOfEachFormatReadBackWithPythonCsv)
{
    struct Case
    {
        const char *format;
        QChar separator;
        const char *golden;
    };
    const Case cases[] = {{"CSV", QLatin1Char(','), "export/golden.csv"},
                          {"SSV", QLatin1Char(';'), "export/golden.ssv"},
                          {"TSV", QLatin1Char('\t'), "export/golden.tsv"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        app().settings.logfileFormat = QString::fromLatin1(c.format);
        // Each format writes to its own file (log.csv, log.ssv, log.tsv), so each starts new and
        // gets a header.
        app().settings.logfileName
            = path(QStringLiteral("log.") + app().settings.logfileFormat.toLower());

        storeGoldenReadings();
        exportWeatherToFile();
        EXPECT_TRUE(weatherMod::unloggedCount() == 0);
        const QByteArray golden = readAll(testsupport::dataPath(QString::fromLatin1(c.golden)));
        ASSERT_FALSE(golden.isEmpty());
        // The comparison is done as std::string so a mismatch prints both texts.
        EXPECT_EQ(readAll(app().settings.logfileName).toStdString(), golden.toStdString());

        // A second batch is appended below the first, without a second header.
        store(reading(3));
        store(reading(4));
        exportWeatherToFile();

        const QJsonObject rows = readBack(app().settings.logfileName, c.separator);
        EXPECT_EQ(rows.value(QStringLiteral("headerRows")).toInt(), 1);
        const QJsonArray counts = rows.value(QStringLiteral("fieldCounts")).toArray();
        // Six rows: one header, the three golden readings and the two appended ones.
        EXPECT_EQ(counts.size(), 6);
        for (const QJsonValue &count : counts)
            EXPECT_EQ(count.toInt(), kLogColumnCount);
        QStringList stamps;
        for (const QJsonValue &stamp : rows.value(QStringLiteral("timeStamps")).toArray())
            stamps << stamp.toString();
        // Readings from reading(n) are one minute apart, so five rows run from 09:26:53 to
        // 09:30:53.
        EXPECT_EQ(stamps,
                  QStringList(
                      {QStringLiteral("2026-03-14 09:26:53"), QStringLiteral("2026-03-14 09:27:53"),
                       QStringLiteral("2026-03-14 09:28:53"), QStringLiteral("2026-03-14 09:29:53"),
                       QStringLiteral("2026-03-14 09:30:53")}));
    }
}

TEST_F(LogWriter, TheNewestReadingSurvivesTheEmptiedStore)
{
    store(reading(0));
    store(reading(1));
    // The export empties the unlogged store, yet newestReading still returns reading(1), so the
    // monitor keeps something to show.
    ASSERT_TRUE(export_CSV());
    EXPECT_TRUE(weatherMod::unloggedCount() == 0);
    ASSERT_TRUE(weatherMod::newestReading());
    EXPECT_EQ(*weatherMod::newestReading(), reading(1));
}

TEST_F(LogWriter, HeaderOnlyInAFileTheWriterCreates)
{
    struct Case
    {
        const char *name;
        bool header;
        bool existsEmpty;
        QByteArray expectedStart;
    };
    const QByteArray headerLine = logLine(logColumnNames(), QLatin1Char(',')).toUtf8();
    const Case cases[] = {
        {"new file with header", true, false, headerLine + "2026-03-14 09:26:53,"},
        {"new file without header", false, false, "2026-03-14 09:26:53,"},
        {"existing empty file never gets one", true, true, "2026-03-14 09:26:53,"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter n gives each case its own file, so no case sees another's output.
        app().settings.logfileName = path(QStringLiteral("header%1.csv").arg(n++));
        if (c.existsEmpty) {
            ASSERT_TRUE(writeFile(app().settings.logfileName, {}));
        }
        app().settings.csvHeader = c.header;
        store(reading(0));
        EXPECT_TRUE(export_CSV());
        EXPECT_TRUE(readAll(app().settings.logfileName).startsWith(c.expectedStart));
        // One row ends with one newline; a header adds a second, and only in a file the writer
        // created.
        EXPECT_EQ(readAll(app().settings.logfileName).count('\n'),
                  c.header && !c.existsEmpty ? 2 : 1);
    }
}

TEST_F(LogWriter, ExportWithAnEmptyStore)
{
    // A new file gets only its header, or stays empty without one; an existing file is unchanged.
    app().settings.csvHeader = true;
    // No readings and a new file: the file holds exactly the header line.
    EXPECT_TRUE(export_CSV());
    EXPECT_EQ(readAll(app().settings.logfileName),
              logLine(logColumnNames(), QLatin1Char(',')).toUtf8());

    app().settings.logfileName = path(QStringLiteral("plain.csv"));
    app().settings.csvHeader = false;
    EXPECT_TRUE(export_CSV());
    EXPECT_TRUE(QFile::exists(app().settings.logfileName));
    EXPECT_EQ(QFileInfo(app().settings.logfileName).size(), 0);

    // An existing file with content stays byte for byte, since a header goes only into a file the
    // writer creates.
    ASSERT_TRUE(writeFile(app().settings.logfileName, "kept\n"));
    app().settings.csvHeader = true;
    EXPECT_TRUE(export_CSV());
    EXPECT_EQ(readAll(app().settings.logfileName), QByteArrayLiteral("kept\n"));
}

TEST_F(LogWriter, SettingsThatWriteNothingKeepTheStore)
{
    struct Case
    {
        const char *name;
        bool enabled;
        const char *format;
        QString file;
    };
    const Case cases[] = {
        {"logging off", false, "CSV", path(QStringLiteral("a.csv"))},
        {"XML", true, "XML", path(QStringLiteral("b.csv"))},
        {"unknown format", true, "csv", path(QStringLiteral("c.csv"))},
        {"no file set", true, "CSV", QString()},
        {"the path is a folder", true, "CSV", m_dir.path()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the stores first makes the expected unlogged count exactly the one reading
        // stored next.
        weatherMod::resetWeatherStores();
        store(reading(0));
        app().settings.logfileEnabled = c.enabled;
        app().settings.logfileFormat = QString::fromLatin1(c.format);
        app().settings.logfileName = c.file;
        exportWeatherToFile();
        EXPECT_EQ(weatherMod::unloggedCount(), 1u);
        // Skipped for the empty path and for the folder, which already exists.
        if (!c.file.isEmpty() && c.file != m_dir.path()) {
            EXPECT_FALSE(QFile::exists(c.file));
        }
    }
}

// The tests run as root, which ignores permission bits, so a log that cannot be written is made
// in ways root cannot get past: the path's parent is a regular file, the device is full
// (/dev/full), or the path is a folder (which means no log file, so it is not reported). Each
// keeps every reading, a failure is reported once however often it is retried, and once the cause
// is gone the next export writes each kept reading exactly once.
TEST_F(LogWriter, AFailedWriteKeepsTheReadingsForTheNextTry)
{
    // breakIt returns a path that fails and mendIt one that works. warningsPerFailure is the
    // number of warnings one run of failures gives; it is 0 for a folder.
    struct Case
    {
        const char *name;
        std::function<QString()> breakIt;
        std::function<QString()> mendIt;
        int warningsPerFailure;
    };
    const QString logs = path(QStringLiteral("logs"));
    const QString inFolder = path(QStringLiteral("logs/weather.csv"));
    // Removes logs whether a case left it as a folder or as a file.
    const auto clean = [&] {
        QDir(logs).removeRecursively();
        QFile::remove(logs);
    };
    const Case cases[] = {
        {"parent is a regular file",
         [&] {
             // logs becomes a regular file, so logs/weather.csv cannot be created beneath it.
             writeFile(logs, "not a folder");
             return inFolder;
         },
         [&] {
             // The file is swapped for a folder, and the same path now works.
             QFile::remove(logs);
             QDir().mkpath(logs);
             return inFolder;
         },
         1},
        {"a device that is always full", [] { return QStringLiteral("/dev/full"); },
         [&] { return path(QStringLiteral("after-full.csv")); }, 1},
        {"path is a folder",
         [&] {
             QDir().mkpath(inFolder);
             return inFolder;
         },
         [&] {
             QDir(inFolder).removeRecursively();
             return inFolder;
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clean();
        weatherMod::resetWeatherStores();
        app().settings.logfileName = c.breakIt();

        WarningCounter warnings;
        // Two failures, with 3 and then 4 readings stored: all 4 stay, and the warning count stays
        // at one per run of failures.
        for (int n = 0; n < 3; ++n)
            store(reading(n));
        EXPECT_FALSE(export_CSV());
        store(reading(3));
        EXPECT_FALSE(export_CSV());
        EXPECT_EQ(weatherMod::unloggedCount(), 4u);
        EXPECT_EQ(warnings.count(), c.warningsPerFailure);

        app().settings.logfileName = c.mendIt();
        store(reading(4));
        // The mended export writes all five kept readings once, in order, under a single header.
        ASSERT_TRUE(export_CSV());
        EXPECT_TRUE(weatherMod::unloggedCount() == 0);
        const QJsonObject rows = readBack(app().settings.logfileName, QLatin1Char(','));
        EXPECT_EQ(rows.value(QStringLiteral("headerRows")).toInt(), 1);
        QStringList stamps;
        for (const QJsonValue &stamp : rows.value(QStringLiteral("timeStamps")).toArray())
            stamps << stamp.toString();
        QStringList expected;
        for (int n = 0; n <= 4; ++n)
            expected << reading(n).TimeStamp.SQLDateTime();
        EXPECT_EQ(stamps, expected);

        // A later run of failures is reported again.
        clean();
        app().settings.logfileName = c.breakIt();
        store(reading(5));
        EXPECT_FALSE(export_CSV());
        EXPECT_EQ(warnings.count(), 2 * c.warningsPerFailure);
        app().settings.logfileName = c.mendIt();
        ASSERT_TRUE(export_CSV());
    }
}

// A write that runs out of room part-way (here the process's file-size limit, which binds root
// too) leaves the file as it was before the batch, so the retry neither loses nor repeats a row.
TEST_F(LogWriter, AnAppendThatFailsPartWayIsCutBack)
{
    store(reading(0));
    ASSERT_TRUE(export_CSV());
    const QByteArray before = readAll(app().settings.logfileName);

    for (int n = 1; n <= 40; ++n)
        store(reading(n));
    // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // The limit is 1000 bytes above the current size, which the 40-row batch runs past part-way.
    limited.rlim_cur = static_cast<rlim_t>(before.size() + 1000);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = export_CSV();
    // The limit is restored at once, before any expectation, so the retry and the test output are
    // not capped.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_FALSE(written);
    EXPECT_EQ(readAll(app().settings.logfileName), before);
    EXPECT_EQ(weatherMod::unloggedCount(), 40u);

    ASSERT_TRUE(export_CSV());
    const QJsonObject rows = readBack(app().settings.logfileName, QLatin1Char(','));
    const QJsonArray stamps = rows.value(QStringLiteral("timeStamps")).toArray();
    // 41 rows: reading 0 plus the 40 retried. All distinct means none was written twice.
    ASSERT_EQ(stamps.size(), 41);
    QSet<QString> distinct;
    for (const QJsonValue &stamp : stamps)
        distinct.insert(stamp.toString());
    EXPECT_EQ(distinct.size(), 41);
}

// On the event loop the writer never waits: it finds the store's lock free, since no fiber parks
// while holding it, and when it is not free it leaves the readings for the next export.
TEST_F(LogWriter, OnTheEventLoopABusyStoreIsLeftForTheNextExport)
{
    store(reading(0));
    // Taking the store's lock here mimics a busy store; the export returns false without waiting,
    // and the reading stays.
    ASSERT_TRUE(weatherMod::arrayInUse().TrySignal());
    EXPECT_FALSE(export_CSV());
    weatherMod::arrayInUse().Release();
    EXPECT_EQ(weatherMod::unloggedCount(), 1u);
    EXPECT_TRUE(export_CSV());
    EXPECT_TRUE(weatherMod::unloggedCount() == 0);
    // available() is 1 again, so no export left the lock taken.
    EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
}

namespace {

// Stores readings in a fiber while a second fiber exports, the way the poll and an "ENow" meet.
class StoringThread : public Thread
{
public:
    // The fiber is stopped in the destructor because Event_Run uses this object's members.
    ~StoringThread() override { stopFiber(); }
    int stored = 0;
    int count = 0;

protected:
    void Event_Run() override
    {
        // Yields after each store so the exporting fiber can run between stores.
        for (int n = 0; n < count; ++n) {
            store(reading(n));
            ++stored;
            yieldNow();
        }
    }
};

class ExportingThread : public Thread
{
public:
    ~ExportingThread() override { stopFiber(); }
    int rounds = 0;
    // Points at the test's flag and must be set before Run, since Event_Run dereferences it.
    bool *stop = nullptr;

protected:
    void Event_Run() override
    {
        while (!*stop) {
            exportWeatherToFile();
            ++rounds;
            yieldNow();
        }
        // A last export after stop is seen catches readings stored after the final round.
        exportWeatherToFile();
    }
};

} // namespace

TEST_F(LogWriter, EveryReadingOnceWhileFibersStoreAndExport)
{
    bool stop = false;
    StoringThread storing;
    storing.count = 300;
    ExportingThread exporting;
    exporting.stop = &stop;
    // stop is set only once storing has ended, so the exporter's last export sees all 300
    // readings.
    storing.Run();
    exporting.Run();
    ASSERT_TRUE(testsupport::waitUntil([&] { return storing.State() == Thread::NotRunning; }));
    stop = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return exporting.State() == Thread::NotRunning; }));
    // More than one round shows that the exports interleaved with the stores.
    EXPECT_GT(exporting.rounds, 1);
    // The event loop's quit-time export finds nothing left.
    exportWeatherToFile();

    const QJsonObject rows = readBack(app().settings.logfileName, QLatin1Char(','));
    const QJsonArray stamps = rows.value(QStringLiteral("timeStamps")).toArray();
    ASSERT_EQ(stamps.size(), 300);
    // Each reading appears once, at its own position, so there is no loss, repeat or reordering.
    for (int n = 0; n < 300; ++n)
        EXPECT_EQ(stamps.at(n).toString(), reading(n).TimeStamp.SQLDateTime()) << n;
}

TEST_F(LogWriter, SafeAtQuit)
{
    // The export still writes while quitting: header plus one row gives two newlines.
    app().quitting = true;
    store(reading(0));
    exportWeatherToFile();
    app().quitting = false;
    EXPECT_TRUE(weatherMod::unloggedCount() == 0);
    EXPECT_EQ(readAll(app().settings.logfileName).count('\n'), 2);
}

// The rows written straight into bytes are the field texts joined, byte for byte: every kind of
// value, missing values, rounding edges, days across a change of daylight saving time, a Date in
// another offset, and each separator.
TEST(LogRows, BytesMatchTheFieldTexts)
{
    // A fixed seed makes any failing row reproducible.
    std::mt19937 random(20261212);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Edge values: signed zero, halves at the third decimal, a tiny and a huge float, and values
    // near ±100.
    const float temperatures[]
        = {-0.0f,   0.004f, -0.004f, 0.005f, -0.005f, 99.995f, -99.995f, 0.125f,  41.105f, 1e-30f,
           3.4e38f, -40.0f, 72.35f,  0.1f,   9.999f,  -9.995f, 12.3f,    1234.5f, 0.0f,    -0.01f};
    const Date start = exportfixtures::localDate(2026, 1, 1, 0, 0, 0);
    std::vector<WeatherItem> items;
    for (int n = 0; n < 3000; ++n) {
        WeatherItem item = exportfixtures::reading(n);
        // Rows a few minutes apart, jumping now and then, over more than a year.
        item.TimeStamp = start;
        // Each row is 157 s after the last, plus one day per ten rows; row 25, for example, is
        // 3925 s and 2 days after the start.
        item.TimeStamp.setTotalSeconds(start.TotalSeconds() + 157.0 * n + 86400.0 * (n / 10));
        // The offset set at 680 comes after this one, so it wins where both match.
        if (n % 97 == 5)
            item.TimeStamp.setGMTOffset(5.5);
        if (n % 89 == 7)
            item.TimeStamp.setGMTOffset(0);
        const auto temperature = [&] {
            if (pick(0, 5) == 0)
                return temperatures[pick(0, std::size(temperatures) - 1)];
            if (pick(0, 20) == 0)
                return weatherMod::missingTemperature();
            // Hundredths from -60.00 to 150.00, plus a third decimal digit, so the formatter must
            // round.
            return static_cast<float>(pick(-6000, 15000)) / 100.0f
                + static_cast<float>(pick(0, 9)) / 1000.0f;
        };
        item.Temp_Inside = temperature();
        item.Temp_Outside = temperature();
        item.Dewpoint = temperature();
        item.Humidity_Inside = pick(0, 20) == 0 ? 255 : pick(0, 100);
        item.Humidity_Outside = pick(0, 20) == 0 ? 255 : pick(0, 100);
        item.Rain_Day = pick(0, 99999);
        item.Rain_Month = pick(0, 65535);
        item.Rain_Year = pick(-5, 65535);
        item.Rain_Rate = pick(0, 10) == 0 ? 0xFFFF : pick(0, 9999);
        item.Rain_Storm = pick(0, 3000);
        // From row 3, every 500th row carries integer extremes and a negative extra temperature.
        if (n % 500 == 3) {
            item.Rain_Day = std::numeric_limits<int>::max();
            item.Rain_Storm = std::numeric_limits<int>::min();
            item.Temp_Extra_2 = -7;
        }
        if (n % 50 == 0)
            item.Rain_Storm_StartDate = exportfixtures::localDate(2026, 3, 13 + n % 3, 0, 0, 0);
        item.Wind_Speed = pick(0, 10) == 0 ? 255 : pick(0, 200);
        item.Wind_Direction = pick(0, 10) == 0 ? 0x7FFF : pick(0, 360);
        if (n % 40 == 0)
            item.Sunrise = weatherMod::missingDate();
        item.BarometricPressure
            = pick(0, 10) == 0 ? 0.0f : static_cast<float>(pick(0, 40000)) / 1000.0f;
        item.UV_Index = pick(0, 255);
        item.ET_Day = pick(0, 999);
        item.Temp_Extra_1 = pick(0, 10) == 0 ? 165 : pick(-90, 165);
        item.Temp_Extra_7 = pick(-90, 165);
        items.push_back(item);
    }
    // Three separators times two sensor sets. Each row is formatted alone into a cleared buffer
    // and compared with logLine over logFields; the ASSERT stops at the first mismatch and reports
    // the row and the separator code.
    for (const char separator : {',', ';', '\t'}) {
        for (const bool allSensors : {true, false}) {
            FittedSensors sensors;
            sensors.uv = sensors.solar = allSensors;
            // Extra temperature 2 is always fitted and 3 to 6 never; 1 and 7 follow allSensors.
            sensors.extraTemp = {allSensors, true, false, false, false, false, allSensors};
            LogRowFormatter formatter(sensors, separator);
            std::string bytes;
            for (std::size_t n = 0; n < items.size(); ++n) {
                bytes.clear();
                formatter.append(bytes, items[n]);
                const QByteArray expected
                    = logLine(logFields(items[n], sensors), QLatin1Char(separator)).toUtf8();
                ASSERT_EQ(QByteArray::fromStdString(bytes), expected)
                    << "row " << n << " separator " << int(separator);
            }
        }
    }
}

// Only a regular file, a path that does not exist yet, or a link of the user's to a file of the
// user's takes rows. Anything else is reported once per run of failures and never opened in a
// way that could block; the readings stay for the next try, and the link or file in the way is
// left as it was.
TEST_F(LogWriter, OnlyARegularFileOrTheUsersLinkTakesRows)
{
    const QString target = path(QStringLiteral("target.csv"));
    const QString link = path(QStringLiteral("link.csv"));
    const QString fifo = path(QStringLiteral("fifo.csv"));
    struct Case
    {
        const char *name;
        std::function<QString()> make;
        bool accepted;
        // The file the rows reach when accepted.
        QString written;
        bool needsRoot;
    };
    const Case cases[] = {
        {"fifo without a reader",
         [&] {
             // A fifo with no reader; opening it blocking for writing would wait, which the writer
             // must not do.
             EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             return fifo;
         },
         false,
         {},
         false},
        {"character device", [] { return QStringLiteral("/dev/null"); }, false, {}, false},
        {"link to a fifo",
         [&] {
             EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             QFile::link(fifo, link);
             return link;
         },
         false,
         {},
         false},
        {"dangling link",
         [&] {
             QFile::link(target, link);
             return link;
         },
         false,
         {},
         false},
        {"own link to own file",
         [&] {
             writeFile(target, "kept\n");
             QFile::link(target, link);
             return link;
         },
         true, target, false},
        {"own link to another user's file",
         [&] {
             writeFile(target, "kept\n");
             // Changing the owner needs root, so this case is marked needsRoot and skipped when
             // the effective uid is not 0.
             EXPECT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
             QFile::link(target, link);
             return link;
         },
         false,
         {},
         true},
        {"another user's link to own file",
         [&] {
             writeFile(target, "kept\n");
             QFile::link(target, link);
             // lchown changes the owner of the link itself, not of the file it points to.
             EXPECT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
             return link;
         },
         false,
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        // Clears leftovers of the previous case so each make() starts from nothing.
        for (const QString &file : {target, link, fifo})
            QFile::remove(file);
        weatherMod::resetWeatherStores();
        app().settings.logfileName = c.make();
        // Recorded to show that a rejected case leaves the target's existence and bytes unchanged.
        const QByteArray targetBefore = readAll(target);
        const bool targetExisted = QFileInfo::exists(target);

        WarningCounter warnings;
        // The path check agrees with what the export itself does.
        EXPECT_EQ(checkLogPath(app().settings.logfileName), c.accepted);
        store(reading(0));
        store(reading(1));
        EXPECT_EQ(export_CSV(), c.accepted);
        store(reading(2));
        EXPECT_EQ(export_CSV(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(warnings.count(), 0);
            EXPECT_TRUE(weatherMod::unloggedCount() == 0);
            EXPECT_TRUE(readAll(c.written).startsWith("kept\n2026-03-14 09:26:53,"));
            // The existing "kept" line plus three rows makes four newlines; no header, since the
            // file existed.
            EXPECT_EQ(readAll(c.written).count('\n'), 4);
            continue;
        }
        EXPECT_EQ(warnings.count(), 1);
        EXPECT_EQ(weatherMod::unloggedCount(), 3u);
        EXPECT_EQ(QFileInfo::exists(target), targetExisted);
        EXPECT_EQ(readAll(target), targetBefore);
        if (app().settings.logfileName == link) {
            // The link stays a link; it is not replaced by a regular file.
            EXPECT_TRUE(QFileInfo(link).isSymLink());
        }

        // Mended: the readings kept arrive once, in order.
        app().settings.logfileName = path(QStringLiteral("mended.csv"));
        QFile::remove(app().settings.logfileName);
        ASSERT_TRUE(export_CSV());
        // A new file: header plus the three kept rows makes four newlines.
        EXPECT_EQ(readAll(app().settings.logfileName).count('\n'), 4);
        EXPECT_TRUE(weatherMod::unloggedCount() == 0);
    }
}

// A first write that fails removes the file it created and nothing else.
TEST_F(LogWriter, AFailedFirstWriteRemovesOnlyTheFileItCreated)
{
    const QString other = path(QStringLiteral("other.csv"));
    // A file beside the log shows that cleanup after a failure touches only the log.
    ASSERT_TRUE(writeFile(other, "someone else's\n"));
    store(reading(0));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // 10 bytes is too small for the first write, so the file the writer created must be removed
    // again.
    limited.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = export_CSV();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_FALSE(written);
    EXPECT_FALSE(QFileInfo::exists(app().settings.logfileName));
    EXPECT_EQ(readAll(other), "someone else's\n");
    EXPECT_EQ(weatherMod::unloggedCount(), 1u);
    ASSERT_TRUE(export_CSV());
    // The retry with no limit: header plus one row gives two newlines.
    EXPECT_EQ(readAll(app().settings.logfileName).count('\n'), 2);
}

} // namespace
