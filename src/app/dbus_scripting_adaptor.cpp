#include "dbus_scripting_adaptor.h"

#include "scripting_interface.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>

#include <memory>

#include <unistd.h>

namespace {

// Callers are few (scripts, a session's tools); the cache is dropped whole when it grows past this.
constexpr int kMaxCachedCallers = 256;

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

bool DBusScriptingAdaptor::callerIsOwnUser()
{
    const QString caller = message().service();
    auto cached = m_callerUids.constFind(caller);
    if (cached != m_callerUids.constEnd())
        return *cached == ::getuid();

    QDBusConnectionInterface *bus = connection().interface();
    if (!bus)
        return false;
    const QDBusReply<uint> uid = bus->serviceUid(caller);
    if (!uid.isValid())
        return false;
    if (m_callerUids.size() >= kMaxCachedCallers)
        m_callerUids.clear();
    m_callerUids.insert(caller, uid.value());
    return uid.value() == ::getuid();
}

QVariantList DBusScriptingAdaptor::HandleEvent(const QString &eventClass, const QString &eventID)
{
    if (!calledFromDBus())
        return {};
    if (!callerIsOwnUser()) {
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("Only the user who runs the application may script it."));
        return {};
    }

    // The reply comes either before handleEvent returns, or later from the event loop; the
    // later case answers the call through a delayed reply.
    struct Call
    {
        bool inSlot = true;
        bool answered = false;
        QVariantList result;
        QDBusConnection connection{QString()};
        QDBusMessage message;
    };
    auto call = std::make_shared<Call>();
    call->connection = connection();
    call->message = message();

    m_scripting->handleEvent(eventClass, eventID, [call](const ScriptReply &reply) {
        if (call->answered)
            return;
        call->answered = true;
        if (call->inSlot) {
            call->result = toVariantList(reply);
            return;
        }
        call->connection.send(call->message.createReply(QVariant(toVariantList(reply))));
    });
    call->inSlot = false;
    if (!call->answered)
        setDelayedReply(true);
    return call->result;
}
