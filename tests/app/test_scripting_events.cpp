// The scripting events: which event a class and ID name, the reply each gives from a state, the
// three records in both unit systems with missing values, and the work the interface starts.

#include "app.h"
#include "extended_texts.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "high_low_item.h"
#include "light_control_thread.h"
#include "missing_values.h"
#include "process_state.h"
#include "scripting_interface.h"
#include "store_support.h"
#include "test_support.h"
#include "thread.h"
#include "unit_strings.h"
#include "value_recipes.h"
#include "weather_mod.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const ScriptReply &reply, std::ostream *os)
{
    switch (reply.kind) {
    case ScriptReply::Kind::None:
        *os << "(no reply)";
        return;
    case ScriptReply::Kind::Text:
        *os << "text \"" << reply.text.toStdString() << '"';
        return;
    case ScriptReply::Kind::Boolean:
        *os << "Boolean " << (reply.boolean ? "true" : "false");
        return;
    case ScriptReply::Kind::Record:
        *os << "record of " << reply.record.size();
        for (const auto &[key, text] : reply.record)
            *os << " " << key.toStdString() << "=" << text.toStdString();
        return;
    }
}

namespace {

using Record = QList<std::pair<QString, QString>>;

DisplayUnits unitsFor(bool metric)
{
    const UnitStrings labels = unitStringsFor(metric, metric, metric, metric);
    DisplayUnits units;
    units.celsius = metric;
    units.millimeters = metric;
    units.millibars = metric;
    units.kph = metric;
    units.temp = labels.temp;
    units.rain = labels.rain;
    units.pressure = labels.pressure;
    units.speed = labels.speed;
    return units;
}

Date localDate(int year, int month, int day, int hour, int minute)
{
    return Date::fromQDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::systemTimeZone()));
}

// One reading with a value of every kind, some of them marked missing by the console.
WeatherItem sampleReading()
{
    WeatherItem w;
    w.TimeStamp = localDate(2026, 7, 15, 14, 5);
    w.BarometricPressure = 30.0f;
    w.BarometricTrend = 236;
    w.Humidity_Inside = 45;
    w.Humidity_Outside = 0xFF;
    w.Sunrise = localDate(2026, 7, 15, 5, 12);
    w.Sunset = weatherMod::missingDate();
    w.Temp_Inside = 68.0f;
    w.Temp_Outside = 72.9f;
    w.Wind_Speed = 10;
    w.Wind_Speed_Avg = 0xFF;
    w.Wind_Direction = 225;
    w.Rain_Day = 25;
    w.Rain_Month = 123;
    w.Rain_Year = 0;
    w.Rain_Rate = 0xFFFF;
    w.ET_Day = 12;
    w.ET_Month = 150;
    w.ET_Year = 0;
    w.Solar_Radiation = 0x7FFF;
    w.UV_Index = 3;
    w.Temp_Extra_1 = 0;
    w.Temp_Extra_2 = 165;
    w.Temp_Extra_3 = 32;
    w.Temp_Extra_4 = -10;
    w.Temp_Extra_5 = 100;
    w.Temp_Extra_6 = 165;
    w.Temp_Extra_7 = 165;
    w.Dewpoint = weatherMod::missingTemperature();
    w.Forecast_Rule = 45;
    return w;
}

HighLowItem sampleHighLows()
{
    HighLowItem h;
    h.TimeStamp = localDate(2026, 7, 15, 14, 6);
    h.Temp_Inside_Day_High = 80.6f;
    h.Temp_Outside_Day_High = 95.4f;
    h.Temp_Inside_Month_High = 81.0f;
    h.Temp_Outside_Month_High = weatherMod::missingTemperature();
    h.Temp_Inside_Year_High = 85.5f;
    h.Temp_Outside_Year_High = 101.2f;
    h.Temp_Inside_Day_Low = 64.0f;
    h.Temp_Outside_Day_Low = 31.99f;
    h.Temp_Inside_Month_Low = 60.1f;
    h.Temp_Outside_Month_Low = 20.0f;
    h.Temp_Inside_Year_Low = 55.0f;
    h.Temp_Outside_Year_Low = -4.0f;
    return h;
}

// The sentence of a forecast rule from the fixture table, not from the code under test.
QString forecastSentence(int rule)
{
    QFile table(testsupport::dataPath(QStringLiteral("highlows/forecast_rules.tsv")));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!table.atEnd()) {
        const QString line = QString::fromUtf8(table.readLine()).chopped(1);
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0 && line.left(tab).toInt() == rule)
            return line.mid(tab + 1);
    }
    return {};
}

TEST(ScriptingEvents, classAndIdNameOneEvent)
{
    struct Case
    {
        const char *eventClass;
        QString eventID;
        ScriptEvent expected;
    };
    const Case cases[] = {
        {"Crln", "ping", ScriptEvent::Ping},
        {"Crln", "RAll", ScriptEvent::RefreshAll},
        {"Crln", "RfHL", ScriptEvent::RefreshHighLows},
        {"Crln", "RfWr", ScriptEvent::RefreshWeather},
        {"Crln", "time", ScriptEvent::Time},
        {"Crln", "LiOn", ScriptEvent::LightOn},
        {"Crln", "LOff", ScriptEvent::LightOff},
        {"Crln", "Fore", ScriptEvent::Forecast},
        {"Crln", "Moon", ScriptEvent::Moon},
        {"Crln", "ENow", ScriptEvent::ExportNow},
        {"Crln", "UNow", ScriptEvent::UploadNow},
        {"Crln", "GetU", ScriptEvent::GetUnits},
        {"Crln", "GetW", ScriptEvent::GetWeather},
        {"Crln", "GetH", ScriptEvent::GetHighLows},
        {"pmgt", "wake", ScriptEvent::Wake},
        {"aevt", "quit", ScriptEvent::Quit},
        // Codes are whole texts with their letter case.
        {"Crln", "PING", ScriptEvent::Unknown},
        {"crln", "ping", ScriptEvent::Unknown},
        {"Crln", "pin", ScriptEvent::Unknown},
        {"Crln", "ping ", ScriptEvent::Unknown},
        {"Crln", "", ScriptEvent::Unknown},
        {"", "", ScriptEvent::Unknown},
        {"Crln", QString(100000, QLatin1Char('x')), ScriptEvent::Unknown},
        {"Crln", QStringLiteral("p\u00efng"), ScriptEvent::Unknown},
        {"Crln", QStringLiteral("ping\u0000"), ScriptEvent::Unknown},
        {"Crln", "wake", ScriptEvent::Unknown},
        {"Crln", "quit", ScriptEvent::Unknown},
        {"pmgt", "quit", ScriptEvent::Unknown},
        {"aevt", "wake", ScriptEvent::Unknown},
        {"aevt", "ping", ScriptEvent::Unknown},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(classifyEvent(QString::fromLatin1(c.eventClass), c.eventID), c.expected)
            << c.eventClass << "/" << c.eventID.left(20).toStdString();
    }
}

TEST(ScriptingEvents, repliesFromState)
{
    ScriptState empty;
    empty.units = unitsFor(false);
    empty.moonPhase = 4;

    ScriptState full = empty;
    full.haveSerialPort = true;
    full.newest = sampleReading();
    full.highLows = std::make_shared<const HighLowItem>(sampleHighLows());

    ScriptState unknownRule = full;
    unknownRule.newest->Forecast_Rule = 197;
    ScriptState noPhaseName = empty;
    noPhaseName.moonPhase = -1;

    struct Case
    {
        const char *name;
        ScriptEvent event;
        const ScriptState &state;
        ScriptReply expected;
    };
    const Case cases[] = {
        {"ping without console", ScriptEvent::Ping, empty, ScriptReply::ofBoolean(false)},
        {"ping with console", ScriptEvent::Ping, full, ScriptReply::ofBoolean(true)},
        {"RAll", ScriptEvent::RefreshAll, empty, ScriptReply::ofText("OK")},
        {"RfHL", ScriptEvent::RefreshHighLows, empty, ScriptReply::ofText("OK")},
        {"RfWr", ScriptEvent::RefreshWeather, empty, ScriptReply::ofText("OK")},
        {"time before a reading", ScriptEvent::Time, empty, ScriptReply::ofText("No Data Yet")},
        {"time", ScriptEvent::Time, full, ScriptReply::ofText("14:05:00 15 Jul 2026")},
        {"Fore before a reading", ScriptEvent::Forecast, empty,
         ScriptReply::ofText("Forecast not available.")},
        {"Fore", ScriptEvent::Forecast, full, ScriptReply::ofText(forecastSentence(45))},
        {"Fore of a rule without text", ScriptEvent::Forecast, unknownRule,
         ScriptReply::ofText(QString())},
        {"Moon", ScriptEvent::Moon, empty, ScriptReply::ofText("Full")},
        {"Moon without a name", ScriptEvent::Moon, noPhaseName, ScriptReply::ofText(QString())},
        {"LiOn", ScriptEvent::LightOn, full, ScriptReply::none()},
        {"LOff", ScriptEvent::LightOff, full, ScriptReply::none()},
        {"ENow", ScriptEvent::ExportNow, full, ScriptReply::none()},
        {"UNow", ScriptEvent::UploadNow, full, ScriptReply::none()},
        {"GetW before a reading", ScriptEvent::GetWeather, empty, ScriptReply::none()},
        {"GetH before a record", ScriptEvent::GetHighLows, empty, ScriptReply::ofText("error")},
        {"pmgt/wake", ScriptEvent::Wake, full, ScriptReply::ofText("error")},
        {"aevt/quit", ScriptEvent::Quit, full, ScriptReply::none()},
        {"unknown", ScriptEvent::Unknown, full, ScriptReply::ofText("error")},
    };
    ASSERT_FALSE(forecastSentence(45).isEmpty());
    for (const Case &c : cases) {
        const ScriptReply reply = replyFor(c.event, c.state);
        EXPECT_EQ(reply, c.expected) << c.name << ": got kind " << int(reply.kind) << " "
                                     << reply.text.toStdString() << " " << reply.boolean;
    }
}

TEST(ScriptingEvents, recordsAreRepliedAsRecords)
{
    ScriptState state;
    state.units = unitsFor(true);
    state.newest = sampleReading();
    state.highLows = std::make_shared<const HighLowItem>(sampleHighLows());

    EXPECT_EQ(replyFor(ScriptEvent::GetUnits, state),
              ScriptReply::ofRecord(unitsRecord(state.units)));
    EXPECT_EQ(replyFor(ScriptEvent::GetWeather, state),
              ScriptReply::ofRecord(weatherRecord(*state.newest, state.units)));
    EXPECT_EQ(replyFor(ScriptEvent::GetHighLows, state),
              ScriptReply::ofRecord(highLowsRecord(*state.highLows, state.units)));
}

TEST(ScriptingEvents, unitsRecordInBothSystems)
{
    EXPECT_EQ(unitsRecord(unitsFor(false)),
              (Record{{"uTmp", QStringLiteral("\u00baF")},
                      {"uRai", "in"},
                      {"uBar", "in Hg"},
                      {"uWnd", "mph"}}));
    EXPECT_EQ(
        unitsRecord(unitsFor(true)),
        (Record{
            {"uTmp", QStringLiteral("\u00baC")}, {"uRai", "mm"}, {"uBar", "mb"}, {"uWnd", "kph"}}));
}

TEST(ScriptingEvents, weatherRecordInBothSystems)
{
    // Keys in their order, then the imperial and the metric text. Temperatures keep their tenths;
    // missing values are empty; wind speeds follow the "kph" label.
    struct Entry
    {
        const char *key;
        const char *imperial;
        const char *metric;
    };
    const Entry expected[] = {
        {"updt", "14:05:00 15 Jul 2026", "14:05:00 15 Jul 2026"},
        {"bprs", "30", "1015.9126"},
        {"btrn", "Falling Slowly", "Falling Slowly"},
        {"hins", "45", "45"},
        {"hout", "", ""},
        {"sris", "05:12:00", "05:12:00"},
        {"sset", "", ""},
        {"tmpi", "68.0", "20.0"},
        {"tmpo", "72.9", "22.7"},
        {"wspd", "10", "16"},
        {"wavg", "", ""},
        {"wdir", "SW", "SW"},
        {"wdeg", "225", "225"},
        {"rday", "0.25", "6.35"},
        {"rmon", "1.23", "31.242"},
        {"ryer", "0", "0"},
        {"rrat", "", ""},
        {"eday", "0.012", "0.3048"},
        {"emon", "1.5", "38.1"},
        {"eyer", "0", "0"},
        {"solr", "", ""},
        {"uvin", "0.3", "0.3"},
        {"ext1", "0.0", "-17.8"},
        {"ext2", "", ""},
        {"ext3", "32.0", "0.0"},
        {"ext4", "-10.0", "-23.3"},
        {"ext5", "100.0", "37.8"},
        {"ext6", "", ""},
        {"ext7", "", ""},
        {"dpnt", "", ""},
    };
    for (const bool metric : {false, true}) {
        const Record record = weatherRecord(sampleReading(), unitsFor(metric));
        ASSERT_EQ(record.size(), int(std::size(expected)));
        for (int i = 0; i < record.size(); ++i) {
            const Entry &e = expected[i];
            EXPECT_EQ(record[i].first, QLatin1String(e.key)) << "entry " << i;
            EXPECT_EQ(record[i].second, QString::fromUtf8(metric ? e.metric : e.imperial))
                << e.key << (metric ? " metric" : " imperial");
        }
    }
}

QString entryOf(const Record &record, const char *key)
{
    for (const auto &[k, text] : record) {
        if (k == QLatin1String(key))
            return text;
    }
    ADD_FAILURE() << "no entry " << key;
    return {};
}

TEST(ScriptingEvents, rainAmountsReadAsTheWindowsShowThem)
{
    // 12 is the count that once read 3.0479999 mm here against the windows' 3.048 mm; the others
    // reach zero, the largest counts, and the thousandths of the day's evapotranspiration.
    const int counts[] = {0, 1, 12, 25, 123, 999, 65534};
    for (const bool metric : {false, true}) {
        const DisplayUnits units = unitsFor(metric);
        const char *system = metric ? " metric" : " imperial";
        for (const int count : counts) {
            WeatherItem w = sampleReading();
            w.Rain_Day = w.Rain_Month = w.Rain_Year = w.ET_Month = w.ET_Year = count;
            w.Rain_Rate = count;
            w.ET_Day = count;
            const Record record = weatherRecord(w, units);
            const QString unit = QLatin1Char(' ') + units.rain;
            for (const char *key : {"rday", "rmon", "ryer", "emon", "eyer"})
                EXPECT_EQ(entryOf(record, key) + unit, recipes::rain(count, units))
                    << key << " " << count << system;
            EXPECT_EQ(entryOf(record, "rrat") + unit + QStringLiteral("/hr"),
                      recipes::rainRate(count, units))
                << count << system;
            EXPECT_EQ(entryOf(record, "eday") + unit,
                      extendedTexts::evapotranspirationDay(count, units))
                << count << system;
        }
    }
    WeatherItem w = sampleReading();
    w.Rain_Day = 12;
    EXPECT_EQ(entryOf(weatherRecord(w, unitsFor(true)), "rday"), QStringLiteral("3.048"));
}

TEST(ScriptingEvents, highLowsRecordInBothSystems)
{
    struct Entry
    {
        const char *key;
        const char *imperial;
        const char *metric;
    };
    const Entry expected[] = {
        {"updt", "14:06:00 15 Jul 2026", "14:06:00 15 Jul 2026"},
        {"TIDH", "80.6", "27.0"},
        {"TODH", "95.4", "35.2"},
        {"TIMH", "81.0", "27.2"},
        {"TOMH", "", ""},
        {"TIYH", "85.5", "29.7"},
        {"TOYH", "101.2", "38.4"},
        {"TIDL", "64.0", "17.8"},
        // Just below freezing: 32.0 °F, and 0.0 °C rather than -0.0.
        {"TODL", "32.0", "0.0"},
        {"TIML", "60.1", "15.6"},
        {"TOML", "20.0", "-6.7"},
        {"TIYL", "55.0", "12.8"},
        {"TOYL", "-4.0", "-20.0"},
    };
    for (const bool metric : {false, true}) {
        const Record record = highLowsRecord(sampleHighLows(), unitsFor(metric));
        ASSERT_EQ(record.size(), int(std::size(expected)));
        for (int i = 0; i < record.size(); ++i) {
            const Entry &e = expected[i];
            EXPECT_EQ(record[i].first, QLatin1String(e.key)) << "entry " << i;
            EXPECT_EQ(record[i].second, QString::fromUtf8(metric ? e.metric : e.imperial))
                << e.key << (metric ? " metric" : " imperial");
        }
    }
}

// The interface against the application's own state: what each event starts and when it replies.
class ScriptingInterfaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::resetProcessState();
        weatherMod::setupWeatherThreads();
        app().updateUnitStrings();
    }

    void TearDown() override
    {
        EXPECT_TRUE(testsupport::waitUntil([] {
            return weatherMod::myGetWeatherThread->State() == Thread::NotRunning
                && weatherMod::myGetHighLowThread->State() == Thread::NotRunning;
        }));
        EXPECT_EQ(weatherMod::arrayInUse().available(), 1);
        testsupport::resetProcessState();
    }

    // Handles one event and says whether the reply came before handleEvent returned.
    bool handle(const char *eventClass, const char *eventID, std::optional<ScriptReply> &reply)
    {
        reply.reset();
        scripting.handleEvent(QString::fromLatin1(eventClass), QString::fromLatin1(eventID),
                              [&reply](const ScriptReply &r) {
                                  EXPECT_FALSE(reply.has_value()) << "a second reply";
                                  reply = r;
                              });
        return reply.has_value();
    }

    ScriptingInterface scripting;
};

TEST_F(ScriptingInterfaceTest, getWeatherBeforeAReadingRequestsAPollAndRepliesNothing)
{
    std::optional<ScriptReply> reply;
    ASSERT_TRUE(handle("Crln", "GetW", reply));
    EXPECT_EQ(*reply, ScriptReply::none());
    EXPECT_NE(weatherMod::myGetWeatherThread->State(), Thread::NotRunning);
    EXPECT_EQ(weatherMod::myGetHighLowThread->State(), Thread::NotRunning);
}

TEST_F(ScriptingInterfaceTest, newestReadingSurvivesTheLogExport)
{
    // The log export empties the store; the newest reading stays in its own slot.
    weatherMod::storeReading(sampleReading());
    testsupport::emptyUnlogged();
    ASSERT_TRUE(weatherMod::unloggedCount() == 0);

    std::optional<ScriptReply> reply;
    ASSERT_TRUE(handle("Crln", "GetW", reply));
    EXPECT_EQ(reply->kind, ScriptReply::Kind::Record);
    EXPECT_EQ(weatherMod::myGetWeatherThread->State(), Thread::NotRunning);
    ASSERT_TRUE(handle("Crln", "time", reply));
    EXPECT_EQ(*reply, ScriptReply::ofText("14:05:00 15 Jul 2026"));
}

TEST_F(ScriptingInterfaceTest, refreshEventsStartTheirPollsOnce)
{
    struct Case
    {
        const char *eventClass;
        const char *eventID;
        bool weather;
        bool highLows;
        ScriptReply expected;
    };
    const Case cases[] = {
        {"Crln", "RAll", true, true, ScriptReply::ofText("OK")},
        {"Crln", "RfWr", true, false, ScriptReply::ofText("OK")},
        {"Crln", "RfHL", false, true, ScriptReply::ofText("OK")},
        {"pmgt", "wake", true, true, ScriptReply::ofText("error")},
        {"pmgt", "sleep", false, false, ScriptReply::ofText("error")},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(testsupport::waitUntil([] {
            return weatherMod::myGetWeatherThread->State() == Thread::NotRunning
                && weatherMod::myGetHighLowThread->State() == Thread::NotRunning;
        }));
        std::optional<ScriptReply> reply;
        ASSERT_TRUE(handle(c.eventClass, c.eventID, reply)) << c.eventID;
        EXPECT_EQ(*reply, c.expected) << c.eventID;
        EXPECT_EQ(weatherMod::myGetWeatherThread->State() != Thread::NotRunning, c.weather)
            << c.eventID;
        EXPECT_EQ(weatherMod::myGetHighLowThread->State() != Thread::NotRunning, c.highLows)
            << c.eventID;
        // Asked again while the poll runs: the same reply, no second poll.
        ASSERT_TRUE(handle(c.eventClass, c.eventID, reply));
        EXPECT_EQ(*reply, c.expected) << c.eventID;
    }
}

TEST_F(ScriptingInterfaceTest, logExportRepliesAfterItsFiber)
{
    std::optional<ScriptReply> reply;
    EXPECT_FALSE(handle("Crln", "ENow", reply));
    EXPECT_EQ(scripting.pendingCount(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(*reply, ScriptReply::none());
    EXPECT_EQ(scripting.pendingCount(), 0);
}

TEST_F(ScriptingInterfaceTest, snapshotWaitsInAFiberWhileTheStoreIsHeld)
{
    weatherMod::storeReading(sampleReading());
    weatherMod::arrayInUse().Signal();
    std::optional<ScriptReply> reply;
    EXPECT_FALSE(handle("Crln", "Fore", reply));
    // Other events still answer at once meanwhile.
    std::optional<ScriptReply> ping;
    ASSERT_TRUE(handle("Crln", "ping", ping));
    EXPECT_EQ(*ping, ScriptReply::ofBoolean(false));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(reply.has_value());
    EXPECT_EQ(scripting.pendingCount(), 1);
    weatherMod::arrayInUse().Release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(*reply, ScriptReply::ofText(forecastSentence(45)));
}

TEST_F(ScriptingInterfaceTest, quitRepliesThenCallsTheQuitHandler)
{
    int quits = 0;
    std::optional<ScriptReply> reply;
    scripting.setQuitHandler([&] {
        EXPECT_TRUE(reply.has_value()) << "quit before the reply";
        ++quits;
    });
    ASSERT_TRUE(handle("aevt", "quit", reply));
    EXPECT_EQ(*reply, ScriptReply::none());
    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(handle("aevt", "quiT", reply));
    EXPECT_EQ(*reply, ScriptReply::ofText("error"));
    EXPECT_EQ(quits, 1);
}

} // namespace
