/*
 * Answers scripting events that arrive over the session bus. classifyEvent maps each event's class
 * and four-letter ID to a ScriptEvent, startWork starts any side-effecting work, and replyFor
 * builds the reply from a ScriptState snapshot of the app and the weather store. handleEvent ties
 * these together, and sends work that must wait on the store's lock (an export, or a read while
 * the lock is taken) to a Worker fiber whose replies come back through the event loop. The record
 * builders turn stored readings into display-unit strings under four-character keys.
 * registerOnSessionBus exports the adaptor and takes the bus name, and the destructor undoes both.
 */
#include "scripting_interface.h"

#include "debug_log.h"

#include "app.h"
#include "date.h"
#include "dbus_scripting_adaptor.h"
#include "get_high_low_thread.h"
#include "high_low_item.h"
#include "light_control_thread.h"
#include "moon_phase.h"
#include "number_format.h"
#include "shown_values.h"
#include "thread.h"
#include "weather_mod.h"
#include "weather_texts.h"

#include "export_weather.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMetaObject>

#include <exception>

#include <climits>

#include <dlfcn.h>

namespace {

const QString kBusName = QStringLiteral("com.Pelorant.cirrulon");
const QString kObjectPath = QStringLiteral("/com/Pelorant/cirrulon");
// Every temperature field, in weather and high/low records alike, goes through this one Format
// pattern, so they all read the same.
const QString kTempPattern = QStringLiteral("-##.0");

using Record = QList<std::pair<QString, QString>>;

// The one text for failures: unknown or Wake events, missing high/lows, and any exception from an
// event's work.
QString errorText()
{
    return QStringLiteral("error");
}

// Empty when shownValues gives no value for the reading, so a missing sensor becomes an empty
// field rather than a number.
QString temperatureText(std::optional<float> shown)
{
    return shown ? Format(*shown, kTempPattern) : QString();
}

QString temperatureText(float storedF, const DisplayUnits &units)
{
    return temperatureText(shownValues::temperature(storedF, units));
}

// Extra-sensor temperatures arrive as int and go through shownValues::sensorTemperature rather
// than temperature.
QString sensorTemperatureText(int storedF, const DisplayUnits &units)
{
    return temperatureText(shownValues::sensorTemperature(storedF, units));
}

QString decimalText(std::optional<float> shown)
{
    return shown ? Str(*shown) : QString();
}

QString wholeText(std::optional<int> shown)
{
    return shown ? Str(*shown) : QString();
}

// Wind speed has its own Format pattern, not kTempPattern, and is empty like the others when there
// is no value.
QString windSpeedText(int mph, const DisplayUnits &units)
{
    const std::optional<float> shown = shownValues::windSpeed(mph, units);
    return shown ? Format(*shown, QStringLiteral("-#")) : QString();
}

// Time of day only; timeStampText adds the date.
QString timeOfDayText(const Date &date)
{
    const std::optional<Date> shown = shownValues::moment(date);
    return shown ? shown->ShortTime() : QString();
}

} // namespace

// Only class "Crln" is looked up in the table. IDs match exactly and case-sensitively, so ("Crln",
// "LiOn") gives LightOn while ("Crln", "lion") gives Unknown. Of the other classes, only the pairs
// pmgt/wake and aevt/quit are known.
ScriptEvent classifyEvent(const QString &eventClass, const QString &eventID)
{
    struct Code
    {
        const char *id;
        ScriptEvent event;
    };
    static constexpr Code kOwnEvents[] = {
        {"ping", ScriptEvent::Ping},
        {"RAll", ScriptEvent::RefreshAll},
        {"RfHL", ScriptEvent::RefreshHighLows},
        {"RfWr", ScriptEvent::RefreshWeather},
        {"time", ScriptEvent::Time},
        {"LiOn", ScriptEvent::LightOn},
        {"LOff", ScriptEvent::LightOff},
        {"Fore", ScriptEvent::Forecast},
        {"Moon", ScriptEvent::Moon},
        {"ENow", ScriptEvent::ExportNow},
        {"UNow", ScriptEvent::UploadNow},
        {"GetU", ScriptEvent::GetUnits},
        {"GetW", ScriptEvent::GetWeather},
        {"GetH", ScriptEvent::GetHighLows},
    };
    if (eventClass == QLatin1String("Crln")) {
        for (const Code &code : kOwnEvents) {
            if (eventID == QLatin1String(code.id))
                return code.event;
        }
        return ScriptEvent::Unknown;
    }
    if (eventClass == QLatin1String("pmgt") && eventID == QLatin1String("wake"))
        return ScriptEvent::Wake;
    if (eventClass == QLatin1String("aevt") && eventID == QLatin1String("quit"))
        return ScriptEvent::Quit;
    return ScriptEvent::Unknown;
}

// Each factory sets the kind and only the field that kind reads; the other fields keep their
// defaults.
ScriptReply ScriptReply::ofText(const QString &text)
{
    ScriptReply reply;
    reply.kind = Kind::Text;
    reply.text = text;
    return reply;
}

ScriptReply ScriptReply::ofBoolean(bool value)
{
    ScriptReply reply;
    reply.kind = Kind::Boolean;
    reply.boolean = value;
    return reply;
}

ScriptReply ScriptReply::ofRecord(QList<std::pair<QString, QString>> entries)
{
    ScriptReply reply;
    reply.kind = Kind::Record;
    reply.record = std::move(entries);
    return reply;
}

// Gives the time, a space, then the date; empty when shownValues::moment gives no moment, which
// the Time reply then passes on as empty text.
QString timeStampText(const Date &date)
{
    const std::optional<Date> shown = shownValues::moment(date);
    if (!shown)
        return {};
    return shown->ShortTime() + QLatin1Char(' ') + shown->ShortDate();
}

// The display units that the other records' numbers are in, under four-letter keys.
Record unitsRecord(const DisplayUnits &units)
{
    return {
        {QStringLiteral("uTmp"), units.temp},
        {QStringLiteral("uRai"), units.rain},
        {QStringLiteral("uBar"), units.pressure},
        {QStringLiteral("uWnd"), units.speed},
    };
}

// Each value is a string in display units, or empty where the reading has no shown value. The
// direction is worked out once, so the compass text under wdir and the degrees under wdeg are
// either both present or both empty.
Record weatherRecord(const WeatherItem &w, const DisplayUnits &u)
{
    using namespace shownValues;
    const std::optional<int> direction = windDirection(w.Wind_Direction);
    return {
        {QStringLiteral("updt"), timeStampText(w.TimeStamp)},
        {QStringLiteral("bprs"), decimalText(pressure(w.BarometricPressure, u))},
        {QStringLiteral("btrn"), weatherMod::BaroTrendToString(w.BarometricTrend)},
        {QStringLiteral("hins"), wholeText(sensorByte(w.Humidity_Inside))},
        {QStringLiteral("hout"), wholeText(sensorByte(w.Humidity_Outside))},
        {QStringLiteral("sris"), timeOfDayText(w.Sunrise)},
        {QStringLiteral("sset"), timeOfDayText(w.Sunset)},
        {QStringLiteral("tmpi"), temperatureText(w.Temp_Inside, u)},
        {QStringLiteral("tmpo"), temperatureText(w.Temp_Outside, u)},
        {QStringLiteral("wspd"), windSpeedText(w.Wind_Speed, u)},
        {QStringLiteral("wavg"), windSpeedText(w.Wind_Speed_Avg, u)},
        {QStringLiteral("wdir"), direction ? weatherMod::convertDegrees(*direction) : QString()},
        {QStringLiteral("wdeg"), wholeText(direction)},
        {QStringLiteral("rday"), Str(rain(w.Rain_Day, u))},
        {QStringLiteral("rmon"), Str(rain(w.Rain_Month, u))},
        {QStringLiteral("ryer"), Str(rain(w.Rain_Year, u))},
        {QStringLiteral("rrat"), decimalText(rainRate(w.Rain_Rate, u))},
        {QStringLiteral("eday"), Str(evapotranspirationDay(w.ET_Day, u))},
        {QStringLiteral("emon"), Str(rain(w.ET_Month, u))},
        {QStringLiteral("eyer"), Str(rain(w.ET_Year, u))},
        {QStringLiteral("solr"), wholeText(solarRadiation(w.Solar_Radiation))},
        {QStringLiteral("uvin"), decimalText(uvIndex(w.UV_Index))},
        {QStringLiteral("ext1"), sensorTemperatureText(w.Temp_Extra_1, u)},
        {QStringLiteral("ext2"), sensorTemperatureText(w.Temp_Extra_2, u)},
        {QStringLiteral("ext3"), sensorTemperatureText(w.Temp_Extra_3, u)},
        {QStringLiteral("ext4"), sensorTemperatureText(w.Temp_Extra_4, u)},
        {QStringLiteral("ext5"), sensorTemperatureText(w.Temp_Extra_5, u)},
        {QStringLiteral("ext6"), sensorTemperatureText(w.Temp_Extra_6, u)},
        {QStringLiteral("ext7"), sensorTemperatureText(w.Temp_Extra_7, u)},
        {QStringLiteral("dpnt"), temperatureText(w.Dewpoint, u)},
    };
}

// The keys spell Temp, Inside or Outside, Day, Month or Year, then High or Low: TOML is
// Temp_Outside_Month_Low. The stamp under updt is the high/lows' own.
Record highLowsRecord(const HighLowItem &h, const DisplayUnits &u)
{
    return {
        {QStringLiteral("updt"), timeStampText(h.TimeStamp)},
        {QStringLiteral("TIDH"), temperatureText(h.Temp_Inside_Day_High, u)},
        {QStringLiteral("TODH"), temperatureText(h.Temp_Outside_Day_High, u)},
        {QStringLiteral("TIMH"), temperatureText(h.Temp_Inside_Month_High, u)},
        {QStringLiteral("TOMH"), temperatureText(h.Temp_Outside_Month_High, u)},
        {QStringLiteral("TIYH"), temperatureText(h.Temp_Inside_Year_High, u)},
        {QStringLiteral("TOYH"), temperatureText(h.Temp_Outside_Year_High, u)},
        {QStringLiteral("TIDL"), temperatureText(h.Temp_Inside_Day_Low, u)},
        {QStringLiteral("TODL"), temperatureText(h.Temp_Outside_Day_Low, u)},
        {QStringLiteral("TIML"), temperatureText(h.Temp_Inside_Month_Low, u)},
        {QStringLiteral("TOML"), temperatureText(h.Temp_Outside_Month_Low, u)},
        {QStringLiteral("TIYL"), temperatureText(h.Temp_Inside_Year_Low, u)},
        {QStringLiteral("TOYL"), temperatureText(h.Temp_Outside_Year_Low, u)},
    };
}

// Builds the reply from the snapshot alone and starts no work. Refresh events answer "OK" at once,
// before the refresh they started has run. Commands such as LightOn answer nothing. GetWeather
// without a reading answers nothing, while Time and Forecast answer with a text.
ScriptReply replyFor(ScriptEvent event, const ScriptState &state)
{
    switch (event) {
    case ScriptEvent::Ping:
        // Ping reports whether a serial port is present.
        return ScriptReply::ofBoolean(state.haveSerialPort);
    case ScriptEvent::RefreshAll:
    case ScriptEvent::RefreshHighLows:
    case ScriptEvent::RefreshWeather:
        return ScriptReply::ofText(QStringLiteral("OK"));
    case ScriptEvent::Time:
        if (!state.newest)
            return ScriptReply::ofText(QStringLiteral("No Data Yet"));
        return ScriptReply::ofText(timeStampText(state.newest->TimeStamp));
    case ScriptEvent::Forecast:
        if (!state.newest)
            return ScriptReply::ofText(QStringLiteral("Forecast not available."));
        return ScriptReply::ofText(weatherMod::ForecastToString(state.newest->Forecast_Rule));
    case ScriptEvent::Moon:
        return ScriptReply::ofText(moonPhaseString(state.moonPhase));
    case ScriptEvent::GetUnits:
        return ScriptReply::ofRecord(unitsRecord(state.units));
    case ScriptEvent::GetWeather:
        if (!state.newest)
            return ScriptReply::none();
        return ScriptReply::ofRecord(weatherRecord(*state.newest, state.units));
    case ScriptEvent::GetHighLows:
        if (!state.highLows)
            return ScriptReply::ofText(errorText());
        return ScriptReply::ofRecord(highLowsRecord(*state.highLows, state.units));
    case ScriptEvent::LightOn:
    case ScriptEvent::LightOff:
    case ScriptEvent::ExportNow:
    case ScriptEvent::UploadNow:
    case ScriptEvent::Quit:
        return ScriptReply::none();
    case ScriptEvent::Wake:
    case ScriptEvent::Unknown:
        return ScriptReply::ofText(errorText());
    }
    // Reached only by a value outside the enumerators.
    return ScriptReply::ofText(errorText());
}

// Runs the events' waiting work one after the other in a fiber; each reply goes back through the
// event loop, so a reply handler never runs on the fiber's stack.
class ScriptingInterface::Worker : public Thread
{
public:
    // m_owner is the context of every queued reply, so replies run on its thread.
    explicit Worker(ScriptingInterface *owner) : m_owner(owner) { }
    // stopFiber runs here, while m_jobs and m_pending still exist.
    ~Worker() override { stopFiber(); }

    // m_pending rises when a job is queued and falls only when its reply handler runs, so it
    // counts jobs not yet answered, not just those not yet run.
    void add(std::function<ScriptReply()> work, ReplyHandler reply)
    {
        m_jobs.push_back({std::move(work), std::move(reply)});
        ++m_pending;
        Run();
    }

    int pending() const { return m_pending; }

protected:
    // Takes jobs in the order they were added. The loop re-checks the deque, so a job added before
    // the deque empties runs in the same pass. An exception from one job becomes an error reply,
    // and the later jobs still run.
    void Event_Run() override
    {
        while (!m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            ScriptReply reply;
            try {
                reply = job.work();
            } catch (const std::exception &e) {
                qCWarning(lcScripting) << "event failed:" << e.what();
                reply = ScriptReply::ofText(errorText());
            }
            // Queued on the owner, so the handler runs from the event loop and not on this fiber's
            // stack. m_pending falls just before the handler runs, so pendingCount inside the
            // handler already leaves this job out: with two jobs added and the first answered,
            // pendingCount gives 1.
            QMetaObject::invokeMethod(
                m_owner,
                [this, handler = std::move(job.reply), reply] {
                    --m_pending;
                    handler(reply);
                },
                Qt::QueuedConnection);
        }
    }

private:
    struct Job
    {
        std::function<ScriptReply()> work;
        ReplyHandler reply;
    };
    // Not owned: the owner holds this worker through m_worker.
    ScriptingInterface *m_owner;
    std::deque<Job> m_jobs;
    int m_pending = 0;
};

ScriptingInterface::ScriptingInterface(QObject *parent)
    : QObject(parent), m_worker(std::make_unique<Worker>(this))
{ }

ScriptingInterface::~ScriptingInterface()
{
    if (m_adaptor) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(kObjectPath);
        // The name goes back without waiting for the bus's answer: a quit must not wait on a
        // connection that may not be reading just then (a call it holds may be the reason), and
        // the bus releases the name with the connection anyway.
        QDBusMessage release = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
        release << kBusName;
        bus.send(release);
    }
    // The worker is destroyed in the body, before any other member.
    m_worker.reset();
}

void ScriptingInterface::setQuitHandler(std::function<void()> handler)
{
    m_quitHandler = std::move(handler);
}

int ScriptingInterface::pendingCount() const
{
    return m_worker->pending();
}

// A snapshot for replyFor. Copying the newest reading waits on the store's lock, so only events
// that read it pass withNewest. The high/lows, units and moon phase are always taken.
ScriptState ScriptingInterface::currentState(bool withNewest) const
{
    const App &a = app();
    ScriptState state;
    state.haveSerialPort = a.haveSerialPort;
    if (withNewest)
        state.newest = weatherMod::copyNewestWeather();
    state.highLows = weatherMod::WeatherHighLows;
    state.units = DisplayUnits::fromApp();
    state.moonPhase = a.moonPhase();
    return state;
}

ScriptReply ScriptingInterface::replyFromNewest(ScriptEvent event) const
{
    const ScriptState state = currentState(true);
    // A script that asks for the reading before there is one gets no reply, and a poll.
    if (event == ScriptEvent::GetWeather && !state.newest)
        weatherMod::getWeather();
    return replyFor(event, state);
}

void ScriptingInterface::runInFiber(std::function<ScriptReply()> work, ReplyHandler reply)
{
    m_worker->add(std::move(work), std::move(reply));
}

// Every path hands reply on exactly once. Fiber paths give it to the worker and return; the rest
// call it with the answer below.
void ScriptingInterface::handleEvent(const QString &eventClass, const QString &eventID,
                                     ReplyHandler reply)
{
    const ScriptEvent event = classifyEvent(eventClass, eventID);
    ScriptReply answer;
    try {
        switch (event) {
        case ScriptEvent::ExportNow:
            // The log writer takes the store's lock; in a fiber it waits its turn instead of
            // skipping the write when the lock is taken.
            runInFiber(
                [] {
                    exportWeather::exportWeatherToFile();
                    return ScriptReply::none();
                },
                std::move(reply));
            return;
        case ScriptEvent::Time:
        case ScriptEvent::Forecast:
        case ScriptEvent::GetWeather:
            // The event loop never waits: should a fiber ever hold the store's lock, the copy is
            // taken in a fiber that waits for it.
            if (!inFiber() && weatherMod::arrayInUse().available() == 0) {
                runInFiber([this, event] { return replyFromNewest(event); }, std::move(reply));
                return;
            }
            answer = replyFromNewest(event);
            break;
        // Commands and refreshes start their work and answer at once from a snapshot without the
        // newest reading. Quit lands here too: startWork does nothing for it, and replyFor answers
        // nothing.
        default:
            startWork(event);
            answer = replyFor(event, currentState(false));
            break;
        }
    } catch (const std::exception &e) {
        qCWarning(lcScripting) << "event failed:" << e.what();
        answer = ScriptReply::ofText(errorText());
    }
    reply(answer);

    // Quit runs only after the reply has been sent, so the caller gets its answer first; without a
    // handler, the Qt application quits.
    if (event == ScriptEvent::Quit) {
        if (m_quitHandler)
            m_quitHandler();
        else
            QCoreApplication::quit();
    }
}

// Starts the work without waiting for it. Wake refreshes everything, like RefreshAll, and events
// with no work fall to default.
void ScriptingInterface::startWork(ScriptEvent event)
{
    switch (event) {
    case ScriptEvent::RefreshAll:
    case ScriptEvent::Wake:
        weatherMod::refreshAllWeather();
        break;
    case ScriptEvent::RefreshHighLows:
        weatherMod::refreshHighLows();
        break;
    case ScriptEvent::RefreshWeather:
        weatherMod::refreshJustWeather();
        break;
    case ScriptEvent::LightOn:
        // The lamp command queues in its own fiber and waits there for the line.
        weatherMod::controlLight(1);
        break;
    case ScriptEvent::LightOff:
        weatherMod::controlLight(0);
        break;
    case ScriptEvent::UploadNow:
        exportWeather::uploadWeatherToServices();
        break;
    default:
        break;
    }
}

namespace {

// The bus library stops reading a connection once the messages it has handed out and not yet
// freed pass 63 MiB, and reads again when enough are freed. QtDBus frees a call's message on the
// thread that answered it, though, while reading may only be turned back on from the bus's own
// thread: after one call of more than 63 MiB the connection would stay deaf for good, however
// quickly the call is refused. So this connection reads without that limit; the bus daemon
// already bounds what it queues for us, and a call too long to be an event is dropped at once.
// libdbus comes with QtDBus, but without headers here, so the setter is looked up by name.
void liftReceiveLimit(const QDBusConnection &bus)
{
    using SetMaxReceivedSize = void (*)(void *connection, long size);
    // Looked up once per process. RTLD_NOLOAD only finds the library when QtDBus has already
    // loaded it and never loads a copy of its own; otherwise the setter stays null.
    static const auto setMaxReceivedSize = [] {
        void *library = ::dlopen("libdbus-1.so.3", RTLD_LAZY | RTLD_NOLOAD);
        return library ? reinterpret_cast<SetMaxReceivedSize>(
                   ::dlsym(library, "dbus_connection_set_max_received_size"))
                       : nullptr;
    }();
    // internalPointer is the libdbus connection under the QDBusConnection. Without it or the
    // setter, only a warning is logged and registration goes on.
    if (setMaxReceivedSize && bus.internalPointer())
        setMaxReceivedSize(bus.internalPointer(), LONG_MAX);
    else
        qCWarning(lcScripting) << "The bus connection keeps its receive limit: a scripting call of "
                                  "more than 63 MiB may stop the scripting interface";
}

} // namespace

// Repeated calls after a success return true at once. The object is registered before the name is
// taken, and each failure undoes the steps before it and deletes the adaptor. m_adaptor is set
// only once every step has succeeded, which is what the destructor checks.
bool ScriptingInterface::registerOnSessionBus()
{
    if (m_adaptor)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcScripting).noquote()
            << QStringLiteral("No session bus: the scripting interface is not available (%1)")
                   .arg(bus.lastError().message());
        return false;
    }
    liftReceiveLimit(bus);
    // Made with this object as parent, so it is deleted with it unless registration fails first.
    auto *adaptor = new DBusScriptingAdaptor(this, this);
    // ExportScriptableSlots exports only the adaptor's slots marked Q_SCRIPTABLE.
    if (!bus.registerObject(kObjectPath, adaptor, QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcScripting).noquote()
            << "The scripting interface is not available: the object" << kObjectPath
            << "is already registered on this connection";
        delete adaptor;
        return false;
    }
    if (!bus.registerService(kBusName)) {
        qCWarning(lcScripting).noquote()
            << "The name" << kBusName
            << "could not be taken on the session bus:" << bus.lastError().message();
        bus.unregisterObject(kObjectPath);
        delete adaptor;
        return false;
    }
    m_adaptor = adaptor;
    return true;
}
