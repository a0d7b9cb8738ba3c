#include "dbus_scripting_adaptor.h"

#include "scripting_interface.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <memory>

#include <unistd.h>

namespace {

// Callers are few (scripts, a session's tools); the cache is dropped whole when it grows past this.
constexpr int kMaxCachedCallers = 256;

// Event codes are four characters; an argument far past that is no event of ours. It is refused
// before the caller is looked up, because the call's message stays alive until its reply goes out:
// the bus library stops reading a connection that holds more than about 63 MiB of live messages,
// so a huge message held across the lookup would keep the lookup's own answer from ever being
// read, and every other call with it.
constexpr qsizetype kMaxArgumentLength = 64;

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const ScriptRecordEntry &entry)
{
    argument.beginStructure();
    argument << entry.keyword << entry.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ScriptRecordEntry &entry)
{
    argument.beginStructure();
    argument >> entry.keyword >> entry.text;
    argument.endStructure();
    return argument;
}

DBusScriptingAdaptor::DBusScriptingAdaptor(ScriptingInterface *scripting, QObject *parent)
    : QObject(parent), m_scripting(scripting)
{
    registerTypes();
}

DBusScriptingAdaptor::~DBusScriptingAdaptor() = default;

void DBusScriptingAdaptor::registerTypes()
{
    qDBusRegisterMetaType<ScriptRecordEntry>();
    qDBusRegisterMetaType<QList<ScriptRecordEntry>>();
}

QVariantList DBusScriptingAdaptor::toVariantList(const ScriptReply &reply)
{
    switch (reply.kind) {
    case ScriptReply::Kind::None:
        return {};
    case ScriptReply::Kind::Text:
        return {QVariant(reply.text)};
    case ScriptReply::Kind::Boolean:
        return {QVariant(reply.boolean)};
    case ScriptReply::Kind::Record: {
        QList<ScriptRecordEntry> entries;
        entries.reserve(reply.record.size());
        for (const auto &[keyword, text] : reply.record)
            entries.append({keyword, text});
        return {QVariant::fromValue(entries)};
    }
    }
    return {};
}

struct DBusScriptingAdaptor::Call
{
    QDBusConnection connection{QString()};
    QDBusMessage message;
    // True while the slot runs: a reply given then is the slot's return value.
    bool inSlot = true;
    bool answered = false;
    QVariantList result;

    void send(const ScriptReply &reply)
    {
        if (answered)
            return;
        answered = true;
        if (inSlot) {
            result = toVariantList(reply);
            return;
        }
        connection.send(message.createReply(QVariant(toVariantList(reply))));
    }

    void refuse()
    {
        answered = true;
        connection.send(message.createErrorReply(QDBusError::AccessDenied, refusal()));
    }

    static QString refusal()
    {
        return QStringLiteral("Only the user who runs the application may script it.");
    }
};

void DBusScriptingAdaptor::lookUpCaller(const QDBusConnection &bus, const QString &caller,
                                        UidHandler then)
{
    QList<UidHandler> &waiting = m_openLookups[caller];
    waiting.append(std::move(then));
    if (waiting.size() > 1)
        return;

    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon) {
        for (const UidHandler &handler : m_openLookups.take(caller))
            handler(std::nullopt);
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(
        daemon->asyncCall(QStringLiteral("GetConnectionUnixUser"), caller), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, caller](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                std::optional<uint> uid;
                if (!reply.isError()) {
                    uid = reply.value();
                    if (m_callerUids.size() >= kMaxCachedCallers)
                        m_callerUids.clear();
                    m_callerUids.insert(caller, *uid);
                }
                for (const UidHandler &handler : m_openLookups.take(caller))
                    handler(uid);
            });
}

void DBusScriptingAdaptor::dispatch(const std::shared_ptr<Call> &call, const QString &eventClass,
                                    const QString &eventID)
{
    m_scripting->handleEvent(eventClass, eventID,
                             [call](const ScriptReply &reply) { call->send(reply); });
}

QVariantList DBusScriptingAdaptor::HandleEvent(const QString &eventClass, const QString &eventID)
{
    if (!calledFromDBus())
        return {};
    if (eventClass.size() > kMaxArgumentLength || eventID.size() > kMaxArgumentLength) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("An event class or ID is at most %1 characters.")
                           .arg(kMaxArgumentLength));
        return {};
    }

    auto call = std::make_shared<Call>();
    call->connection = connection();
    call->message = message();
    const QString caller = call->message.service();

    const auto known = m_callerUids.constFind(caller);
    if (known != m_callerUids.constEnd()) {
        if (*known != ::getuid()) {
            sendErrorReply(QDBusError::AccessDenied, Call::refusal());
            return {};
        }
        dispatch(call, eventClass, eventID);
        call->inSlot = false;
        if (!call->answered)
            setDelayedReply(true);
        return call->result;
    }

    // A caller not seen before: its user is asked of the bus first, and the reply comes later.
    setDelayedReply(true);
    call->inSlot = false;
    lookUpCaller(call->connection, caller,
                 [this, call, eventClass, eventID](std::optional<uint> uid) {
                     if (!uid || *uid != ::getuid()) {
                         call->refuse();
                         return;
                     }
                     dispatch(call, eventClass, eventID);
                 });
    return {};
}
