#pragma once

#include "shown_values.h"
#include "weather_item.h"

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DBusScriptingAdaptor;
class HighLowItem;
class Thread;

// The events other programs send, by class and ID code.
enum class ScriptEvent {
    Ping,
    RefreshAll,
    RefreshHighLows,
    RefreshWeather,
    Time,
    LightOn,
    LightOff,
    Forecast,
    Moon,
    ExportNow,
    UploadNow,
    GetUnits,
    GetWeather,
    GetHighLows,
    Wake,
    Quit,
    // Any other code, empty, over-long and non-ASCII codes included.
    Unknown
};

// Codes are compared whole and with their letter case, as senders write them.
ScriptEvent classifyEvent(const QString &eventClass, const QString &eventID);

// One reply to a sender: nothing, a text, a Boolean, or a record of keywords and texts in order.
struct ScriptReply
{
    enum class Kind { None, Text, Boolean, Record };
    Kind kind = Kind::None;
    QString text;
    bool boolean = false;
    QList<std::pair<QString, QString>> record;

    static ScriptReply none() { return {}; }
    static ScriptReply ofText(const QString &text);
    static ScriptReply ofBoolean(bool value);
    static ScriptReply ofRecord(QList<std::pair<QString, QString>> entries);

    bool operator==(const ScriptReply &other) const = default;
};

// Everything a reply is made from, taken at one moment: the replies themselves are pure.
struct ScriptState
{
    bool haveSerialPort = false;
    // A copy of the newest reading; none before the first good one.
    std::optional<WeatherItem> newest;
    // The newest highs and lows, held so that a record published meanwhile changes nothing.
    std::shared_ptr<const HighLowItem> highLows;
    DisplayUnits units;
    // Today's moon phase.
    int moonPhase = 0;
};

// The reply to an event from the state. Events that only start work ("RAll", "LiOn", "ENow"...)
// reply here what they reply once that work is started.
ScriptReply replyFor(ScriptEvent event, const ScriptState &state);
// The records, entries in the order senders rely on; values converted into the user's units as the
// monitors show them, without the labels, and empty where the console marks a value missing.
QList<std::pair<QString, QString>> unitsRecord(const DisplayUnits &units);
QList<std::pair<QString, QString>> weatherRecord(const WeatherItem &reading,
                                                 const DisplayUnits &units);
QList<std::pair<QString, QString>> highLowsRecord(const HighLowItem &record,
                                                  const DisplayUnits &units);
// The text of a reading's time stamp, as the "time" event and the "updt" entries give it.
QString timeStampText(const Date &date);

// Answers the events of other programs from the application's state and starts the work they ask
// for. Runs on the event loop and never waits there: work that may wait runs in a fiber, and its
// reply is handed over when the fiber is done.
class ScriptingInterface : public QObject
{
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const ScriptReply &)>;

    explicit ScriptingInterface(QObject *parent = nullptr);
    ~ScriptingInterface() override;

    // What "aevt"/"quit" calls: the application's own quit, preferences saved on the way out.
    // Without one, the event loop is asked to end.
    void setQuitHandler(std::function<void()> handler);

    // Handles one event. `reply` is called exactly once: before this returns, or later from the
    // event loop when the event's work ran in a fiber.
    void handleEvent(const QString &eventClass, const QString &eventID, ReplyHandler reply);

    // Offers the interface on the session bus. False, with one line in the log, when there is no
    // session bus or the name or object cannot be registered; the application runs on without it.
    bool registerOnSessionBus();

    // Events whose work waits and whose replies are still to come.
    int pendingCount() const;

private:
    class Worker;

    ScriptState currentState(bool withNewest) const;
    // Starts what an event asks for that returns at once: polls, the lamp, the uploads.
    static void startWork(ScriptEvent event);
    // The events that read the newest reading: "time", "Fore" and "GetW".
    ScriptReply replyFromNewest(ScriptEvent event) const;
    void runInFiber(std::function<ScriptReply()> work, ReplyHandler reply);

    std::function<void()> m_quitHandler;
    std::unique_ptr<Worker> m_worker;
    DBusScriptingAdaptor *m_adaptor = nullptr;
};
