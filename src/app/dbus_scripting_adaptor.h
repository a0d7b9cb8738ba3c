#pragma once

#include <QDBusArgument>
#include <QDBusContext>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QDBusConnection;
class ScriptingInterface;
struct ScriptReply;

// One entry of a record reply: a keyword and its text, sent as the structure (ss).
struct ScriptRecordEntry
{
    QString keyword;
    QString text;
};
Q_DECLARE_METATYPE(ScriptRecordEntry)

QDBusArgument &operator<<(QDBusArgument &argument, const ScriptRecordEntry &entry);
const QDBusArgument &operator>>(const QDBusArgument &argument, ScriptRecordEntry &entry);

// The scripting interface's object on the session bus. HandleEvent(s eventClass, s eventID)
// answers with an array of variants: empty for no reply, else one variant holding the text (s),
// the Boolean (b) or the record (a(ss)). Calls from another user are refused.
class DBusScriptingAdaptor : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.Pelorant.cirrulon.Scripting")
public:
    explicit DBusScriptingAdaptor(ScriptingInterface *scripting, QObject *parent = nullptr);
    ~DBusScriptingAdaptor() override;

    // The reply as the bus carries it.
    static QVariantList toVariantList(const ScriptReply &reply);
    // Registers the record entry's bus type; safe to call more than once.
    static void registerTypes();

public slots:
    Q_SCRIPTABLE QVariantList HandleEvent(const QString &eventClass, const QString &eventID);

private:
    struct Call;
    using UidHandler = std::function<void(std::optional<uint>)>;

    // Hands the call to the scripting interface; the reply goes out when it comes.
    void dispatch(const std::shared_ptr<Call> &call, const QString &eventClass,
                  const QString &eventID);
    // Asks the bus for a caller's user id without waiting on the event loop; callers that come
    // while a question is open share its answer.
    void lookUpCaller(const QDBusConnection &bus, const QString &caller, UidHandler then);

    ScriptingInterface *m_scripting;
    // The user id of each caller's unique bus name; a unique name is never given to another
    // connection while the bus runs, so one question per caller is enough.
    QHash<QString, uint> m_callerUids;
    QHash<QString, QList<UidHandler>> m_openLookups;
};
