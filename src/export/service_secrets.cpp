#include "service_secrets.h"

#include "debug_log.h"

#include "app.h"
#include "export_weather.h"
#include "plist.h"
#include "thread.h"
#include "upload_services.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTimer>

#include "keychain_jobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

#include <algorithm>
#include <functional>

namespace exportWeather {

namespace {

// The settings a service's password belongs to: its account in the settings in force.
struct ServiceProperties
{
    QString *id;
    QString *password;
    const char *name;
};

ServiceProperties propertiesOf(std::size_t service)
{
    Account &settings = account(service);
    return {&settings.ID, &settings.password, uploadServices()[service].name};
}

int indexOf(std::size_t service)
{
    return static_cast<int>(service);
}

// The service's node in the preferences, or null while no preferences are loaded.
plistDict *serviceNode(SecretService service)
{
    App &a = app();
    if (!a.myPrefs || !a.myPrefs->root)
        return nullptr;
    return a.myPrefs->root->child(QStringLiteral("Export"))
        ->child(ServiceSecrets::prefsNode(service));
}

// A password the keyring would not take stays where it is safe until a start moves it.
QString refusedLine(SecretService service)
{
    return QStringLiteral("Secrets: the keyring refused the %1 password; it stays in the "
                          "preferences file")
        .arg(QLatin1String(propertiesOf(service).name));
}

QString lockedKeepsLine(SecretService service)
{
    return QStringLiteral("Secrets: the keyring is locked; the %1 password stays in the "
                          "preferences file until a start finds it unlocked")
        .arg(QLatin1String(propertiesOf(service).name));
}

void savePreferences()
{
    App &a = app();
    if (a.myPrefs)
        a.myPrefs->Save();
}

using Answer = ServiceSecrets::Keyring::Answer;

Answer answerOf(KeychainJobs::Result result)
{
    switch (result) {
    case KeychainJobs::Result::Done:
        return Answer::Done;
    case KeychainJobs::Result::NotFound:
        return Answer::NotFound;
    case KeychainJobs::Result::Refused:
        return Answer::Refused;
    case KeychainJobs::Result::NoService:
        break;
    }
    return Answer::NoService;
}

// The keyring module, loaded at the first password read or write of the run: installed beside the
// program's folder, as in the build tree. Null, said once, where it cannot be loaded; the
// passwords then stay in the preferences file, as without a Secret Service.
KeychainJobs *keychainJobs()
{
    static KeychainJobs *const jobs = [] {
        const QDir programFolder(QCoreApplication::applicationDirPath());
        const QString path = QDir::cleanPath(programFolder.filePath(
            QStringLiteral(CIRRULON_MODULES_FROM_BINARY "/cirrulon_keychain.so")));
        QPluginLoader loader(path);
        auto *found = qobject_cast<KeychainJobs *>(loader.instance());
        if (!found)
            qCWarning(lcExport).noquote()
                << QStringLiteral("Secrets: the keyring module could not be loaded (%1); service "
                                  "passwords stay in the preferences file")
                       .arg(loader.errorString());
        return found;
    }();
    return jobs;
}

// Receives the unlock prompt's answer from the bus.
class PromptWatch : public QObject
{
    Q_OBJECT
public:
    explicit PromptWatch(std::function<void(bool)> onCompleted)
        : m_onCompleted(std::move(onCompleted))
    { }

public slots:
    void completed(bool dismissed, const QDBusVariant &) { m_onCompleted(dismissed); }

private:
    std::function<void(bool)> m_onCompleted;
};

// The desktop's Secret Service through QtKeychain.
class DesktopKeyring : public ServiceSecrets::Keyring
{
public:
    explicit DesktopKeyring(const ServiceSecrets &owner) : m_owner(owner) { }

    // QtKeychain would unlock a locked keyring itself, once per call and with its own retries, and
    // would report a refused unlock as a missing entry; so the keyring is opened here first, with
    // the Secret Service's own calls, and QtKeychain only ever meets an open one.
    Answer open(bool prompt) override
    {
        QDBusMessage reply = call(secretsCall(QStringLiteral("/org/freedesktop/secrets"),
                                              QStringLiteral("org.freedesktop.Secret.Service"),
                                              QStringLiteral("ReadAlias"))
                                  << QStringLiteral("default"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return Answer::NoService;
        const QString collection = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        // Without a default collection the first write makes one; there is nothing to unlock.
        if (collection.isEmpty() || collection == QLatin1String("/"))
            return Answer::Done;
        reply = call(secretsCall(collection, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("Get"))
                     << QStringLiteral("org.freedesktop.Secret.Collection")
                     << QStringLiteral("Locked"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return Answer::Refused;
        if (!reply.arguments().constFirst().value<QDBusVariant>().variant().toBool())
            return Answer::Done;
        if (!prompt)
            return Answer::Locked;
        reply = call(secretsCall(QStringLiteral("/org/freedesktop/secrets"),
                                 QStringLiteral("org.freedesktop.Secret.Service"),
                                 QStringLiteral("Unlock"))
                     << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)}));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return Answer::Refused;
        const QString promptPath = reply.arguments().at(1).value<QDBusObjectPath>().path();
        if (promptPath.isEmpty() || promptPath == QLatin1String("/"))
            return Answer::Done;
        return runPrompt(promptPath);
    }

    Answer read(const QString &service, const QString &key, QString &secret) override
    {
        return run(KeychainJobs::Kind::Read, service, key, QString(), &secret);
    }
    Answer write(const QString &service, const QString &key, const QString &secret) override
    {
        return run(KeychainJobs::Kind::Write, service, key, secret, nullptr);
    }
    Answer remove(const QString &service, const QString &key) override
    {
        return run(KeychainJobs::Kind::Remove, service, key, QString(), nullptr);
    }

private:
    // Runs one job and parks the fiber until it ends or the bound passes; a read's secret goes to
    // `found`. A job that outlives the bound cleans up whenever it ends.
    Answer run(KeychainJobs::Kind kind, const QString &service, const QString &key,
               const QString &secret, QString *found)
    {
        KeychainJobs *jobs = keychainJobs();
        if (!jobs)
            return Answer::NoService;
        Semaphore done(0);
        bool finished = false;
        KeychainJobs::Result result = KeychainJobs::Result::NoService;
        const auto finish = [&](KeychainJobs::Result r) {
            if (finished)
                return;
            finished = true;
            result = r;
            if (done.waiting() > 0)
                done.Release();
        };
        // Every connection ends with this object, so nothing reaches this frame after it is gone.
        QObject scope;
        jobs->start(kind, service, key, secret, &scope,
                    [&](KeychainJobs::Result r, const QString &text) {
                        if (found && r == KeychainJobs::Result::Done && !finished)
                            *found = text;
                        finish(r);
                    });
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &scope,
                         [&] { finish(KeychainJobs::Result::NoService); });
        bound.start(m_owner.keyringTimeoutMs());
        if (!finished)
            done.Signal();
        return answerOf(result);
    }

    static QDBusMessage secretsCall(const QString &path, const QString &interface,
                                    const QString &method)
    {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path,
                                              interface, method);
    }

    // Sends one call on the session bus and parks the fiber until its reply, or the bound's error.
    QDBusMessage call(const QDBusMessage &message)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return QDBusMessage::createError(QDBusError::Disconnected, QString());
        QDBusPendingCall pending = bus.asyncCall(message, m_owner.keyringTimeoutMs());
        Semaphore done(0);
        bool finished = false;
        QDBusPendingCallWatcher watcher(pending);
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &watcher, [&] {
            finished = true;
            if (done.waiting() > 0)
                done.Release();
        });
        if (!pending.isFinished() && !finished)
            done.Signal();
        return pending.reply();
    }

    // Shows the unlock prompt and parks until the user answers it or the bound passes. A prompt
    // that is not answered in time stays up, so the user can still unlock the keyring with it.
    Answer runPrompt(const QString &path)
    {
        Semaphore done(0);
        std::optional<bool> dismissed;
        PromptWatch watch([&](bool wasDismissed) {
            if (dismissed)
                return;
            dismissed = wasDismissed;
            if (done.waiting() > 0)
                done.Release();
        });
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString interface = QStringLiteral("org.freedesktop.Secret.Prompt");
        if (!bus.connect(QStringLiteral("org.freedesktop.secrets"), path, interface,
                         QStringLiteral("Completed"), &watch, SLOT(completed(bool, QDBusVariant))))
            return Answer::Refused;
        const QDBusMessage reply
            = call(secretsCall(path, interface, QStringLiteral("Prompt")) << QString());
        bool timedOut = false;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            dismissed = true;
        } else if (!dismissed) {
            QTimer bound;
            bound.setSingleShot(true);
            QObject::connect(&bound, &QTimer::timeout, &watch, [&] {
                timedOut = true;
                if (done.waiting() > 0)
                    done.Release();
            });
            bound.start(m_owner.keyringTimeoutMs());
            done.Signal();
        }
        bus.disconnect(QStringLiteral("org.freedesktop.secrets"), path, interface,
                       QStringLiteral("Completed"), &watch, SLOT(completed(bool, QDBusVariant)));
        if (timedOut && !dismissed)
            return Answer::Locked;
        return *dismissed ? Answer::Refused : Answer::Done;
    }

    const ServiceSecrets &m_owner;
};

} // namespace

class ServiceSecrets::Worker : public Thread
{
public:
    explicit Worker(ServiceSecrets &owner) : m_owner(owner) { }
    ~Worker() override { stopFiber(); }

protected:
    void Event_Run() override { m_owner.runTasks(); }

private:
    ServiceSecrets &m_owner;
};

ServiceSecrets &ServiceSecrets::instance()
{
    static ServiceSecrets secrets;
    return secrets;
}

ServiceSecrets::ServiceSecrets()
    : m_worker(std::make_unique<Worker>(*this)), m_keyring(std::make_unique<DesktopKeyring>(*this))
{ }

ServiceSecrets::~ServiceSecrets() = default;

QString ServiceSecrets::keyringService(SecretService service)
{
    return QStringLiteral("com.Pelorant.cirrulon/") + prefsNode(service);
}

QString ServiceSecrets::prefsNode(SecretService service)
{
    return QString::fromLatin1(uploadServices().at(service).node);
}

void ServiceSecrets::setKeyringTimeoutMs(int ms)
{
    if (ms > 0)
        m_keyringTimeoutMs = ms;
}

ServiceSecrets::State ServiceSecrets::state(SecretService service) const
{
    return m_state[indexOf(service)];
}

bool ServiceSecrets::idle() const
{
    return m_tasks.empty() && m_worker->State() == Thread::NotRunning;
}

void ServiceSecrets::reset()
{
    m_worker->Kill();
    m_worker = std::make_unique<Worker>(*this);
    m_tasks.clear();
    m_state.fill(State::NotLoaded);
    m_cause.fill(Cause::None);
    m_typed.fill(0);
    for (QString &id : m_movedFrom)
        id.clear();
    m_fileFallback = false;
    m_prompted = false;
    m_unlockAnswer = Answer::Done;
    m_said.clear();
    m_keyring = std::make_unique<DesktopKeyring>(*this);
    while (m_loaded.waiting() > 0)
        m_loaded.Release();
}

void ServiceSecrets::setKeyring(std::unique_ptr<Keyring> keyring)
{
    if (keyring)
        m_keyring = std::move(keyring);
}

void ServiceSecrets::loadPasswords()
{
    for (SecretService s = 0; s < uploadServices().size(); ++s) {
        if (!uploadServices()[s].hasPassword)
            continue;
        // A password the file still holds is the one sent, so its uploads need not wait behind
        // an unlock prompt; the read only moves it into the keyring.
        plistDict *node = serviceNode(s);
        const QString kept
            = node ? node->GetString(QStringLiteral("Password"), QString()) : QString();
        if (!kept.isEmpty()) {
            *propertiesOf(s).password = kept;
            m_cause[indexOf(s)] = Cause::None;
        }
        // A service without a station ID has no keyring entry: the keyring is left alone (no
        // call, no unlock prompt) until the settings give it one.
        if (propertiesOf(s).id->isEmpty()) {
            setState(s, State::NotLoaded);
            continue;
        }
        setState(s, kept.isEmpty() ? State::Loading : State::Ready);
        enqueue({Task::Load, s, QString()});
    }
}

void ServiceSecrets::storePassword(SecretService service, const QString &previousId)
{
    const ServiceProperties p = propertiesOf(service);
    if (p.id->isEmpty()) {
        // No keyring entry to keep it under yet: the owner-only file keeps it, as a password left
        // from before the keyring, until the service gets its ID and the password moves.
        if (plistDict *node = serviceNode(service))
            node->SetString(QStringLiteral("Password"), *p.password);
        const int i = indexOf(service);
        m_movedFrom[i].clear();
        overtakeLoads(service);
        m_cause[i] = Cause::None;
        setState(service, State::NotLoaded);
        return;
    }
    // The file never holds a password that is meant for the keyring, also while the keyring write
    // is still under way.
    if (plistDict *node = serviceNode(service))
        node->SetString(QStringLiteral("Password"), m_fileFallback ? *p.password : QString());
    const int i = indexOf(service);
    m_movedFrom[i].clear();
    overtakeLoads(service);
    m_cause[i] = p.password->isEmpty() ? (m_fileFallback ? Cause::NoService : Cause::NoEntry)
                                       : Cause::None;
    setState(service, p.password->isEmpty() ? State::Missing : State::Ready);
    if (m_fileFallback && !p.password->isEmpty())
        noteFileFallback(true);
    enqueue({Task::Store, service, previousId == *p.id ? QString() : previousId});
}

void ServiceSecrets::moveToNewId(SecretService service, const QString &previousId)
{
    const ServiceProperties p = propertiesOf(service);
    const int i = indexOf(service);
    if (previousId == *p.id)
        return;
    if ((m_state[i] == State::Ready || m_state[i] == State::NotLoaded) && !p.password->isEmpty()) {
        storePassword(service, previousId);
        return;
    }
    if (p.id->isEmpty()) {
        // The ID was cleared: the old entry stays for an ID given back later, and the keyring is
        // not asked for anything.
        overtakeLoads(service);
        p.password->clear();
        m_cause[i] = Cause::None;
        setState(service, State::NotLoaded);
        return;
    }
    if (previousId.isEmpty()) {
        // A service set up now: its password is read as at start-up.
        m_movedFrom[i].clear();
        overtakeLoads(service);
        m_cause[i] = Cause::None;
        setState(service, State::Loading);
        enqueue({Task::Load, service, QString()});
        return;
    }
    // The password under the old ID is not known yet: the next read looks under the new ID and
    // then moves the old entry there. A read already under way would answer for the old ID.
    if (m_movedFrom[i].isEmpty())
        m_movedFrom[i] = previousId;
    overtakeLoads(service);
    p.password->clear();
    m_cause[i] = Cause::None;
    setState(service, State::Unknown);
}

bool ServiceSecrets::waitForPassword(SecretService service)
{
    const int i = indexOf(service);
    if (propertiesOf(service).id->isEmpty()) {
        // Nothing to read without a station ID; only a password the file or the settings hold is
        // sent.
        return !propertiesOf(service).password->isEmpty();
    }
    if (m_state[i] == State::Unknown && inFiber()) {
        setState(service, State::Loading);
        enqueue({Task::Load, service, QString()});
    }
    while (m_state[i] == State::Loading) {
        if (!inFiber())
            return false;
        m_loaded.Signal();
    }
    const ServiceProperties p = propertiesOf(service);
    if ((m_state[i] == State::Ready || m_state[i] == State::NotLoaded) && !p.password->isEmpty())
        return true;
    const QLatin1String name(p.name);
    switch (m_cause[i]) {
    case Cause::NoService:
        sayOnce(QStringLiteral("Secrets: no Secret Service answered and the preferences file holds "
                               "no %1 password; its uploads send nothing until a keyring answers")
                    .arg(name));
        break;
    case Cause::Unanswered:
        sayOnce(QStringLiteral("Secrets: the keyring is locked and its unlock prompt was not "
                               "answered; uploads send nothing until it is unlocked"));
        break;
    case Cause::UnlockRefused:
        sayOnce(QStringLiteral("Secrets: the keyring is locked and its unlock was refused; uploads "
                               "send nothing until it is unlocked"));
        break;
    case Cause::Locked:
        sayOnce(QStringLiteral(
            "Secrets: the keyring is locked; uploads send nothing until it is unlocked"));
        break;
    case Cause::None:
        // Not read yet: the next upload asks the keyring.
        break;
    case Cause::NoEntry:
        sayOnce(QStringLiteral("Secrets: the keyring holds no password for the %1 station; its "
                               "uploads send nothing")
                    .arg(name));
        break;
    }
    return false;
}

void ServiceSecrets::enqueue(Task task)
{
    m_tasks.push_back(std::move(task));
    if (m_worker->State() == Thread::NotRunning)
        m_worker->Run();
}

void ServiceSecrets::overtakeLoads(SecretService service)
{
    ++m_typed[indexOf(service)];
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(),
                                 [service](const Task &t) {
                                     return t.kind == Task::Load && t.service == service;
                                 }),
                  m_tasks.end());
}

void ServiceSecrets::runTasks()
{
    while (!m_tasks.empty()) {
        const Task task = m_tasks.front();
        m_tasks.pop_front();
        if (task.kind == Task::Load)
            load(task.service);
        else
            store(task.service, task.previousId);
    }
}

void ServiceSecrets::setState(SecretService service, State state)
{
    m_state[indexOf(service)] = state;
    if (state == State::Loading)
        return;
    // Every waiter looks at its own service again; those still loading park again.
    for (int n = m_loaded.waiting(); n > 0; --n)
        m_loaded.Release();
}

void ServiceSecrets::sayOnce(const QString &line)
{
    if (m_said.contains(line))
        return;
    m_said.insert(line);
    // A warning shows also with the debug categories off, so it does not go to the debug log too.
    qCWarning(lcExport).noquote() << line;
}

void ServiceSecrets::noteFileFallback(bool passwordToKeep)
{
    m_fileFallback = true;
    // Without a password to keep, the missing keyring changes nothing the user needs to know.
    if (passwordToKeep)
        sayOnce(QStringLiteral("Secrets: no Secret Service answered; service passwords stay in the "
                               "preferences file"));
}

// Asks the keyring to unlock only on the run's first call: the uploads that come later follow that
// prompt's answer, and find the keyring open once the user has unlocked it.
ServiceSecrets::Keyring::Answer ServiceSecrets::openKeyring()
{
    const bool prompt = !m_prompted;
    const Answer answer = m_keyring->open(prompt);
    m_fileFallback = answer == Answer::NoService;
    if (answer == Answer::NoService)
        return answer;
    if (prompt) {
        m_prompted = true;
        m_unlockAnswer = answer;
    }
    return answer;
}

// The keyring did not tell the password: the service sends nothing, and its next upload asks
// again.
void ServiceSecrets::noteUnknown(SecretService service, Answer answer)
{
    const int i = indexOf(service);
    propertiesOf(service).password->clear();
    if (answer == Answer::NoService)
        m_cause[i] = Cause::NoService;
    else if (m_unlockAnswer == Answer::Locked)
        m_cause[i] = Cause::Unanswered;
    else if (m_unlockAnswer == Answer::Refused)
        m_cause[i] = Cause::UnlockRefused;
    else
        m_cause[i] = Cause::Locked;
    setState(service, State::Unknown);
}

void ServiceSecrets::load(SecretService service)
{
    const ServiceProperties p = propertiesOf(service);
    const int i = indexOf(service);
    const int typed = m_typed[i];
    // A password typed while the keyring answered is newer than anything this read finds.
    const auto overtaken = [&] { return m_typed[i] != typed; };
    plistDict *node = serviceNode(service);
    const QString legacy
        = node ? node->GetString(QStringLiteral("Password"), QString()) : QString();

    if (!legacy.isEmpty()) {
        // The file holds the password, so the service sends it whatever the keyring answers.
        *p.password = legacy;
        m_cause[i] = Cause::None;
        setState(service, State::Ready);
        const Answer access = openKeyring();
        if (overtaken())
            return;
        const Answer answer = access == Answer::Done
            ? m_keyring->write(keyringService(service), *p.id, legacy)
            : access;
        if (overtaken())
            return;
        switch (answer) {
        case Answer::Done:
            node->SetString(QStringLiteral("Password"), QString());
            savePreferences();
            qCDebug(lcExport).noquote()
                << QStringLiteral("Secrets: moved the %1 password into the keyring")
                       .arg(QLatin1String(p.name));
            break;
        case Answer::NoService:
            noteFileFallback(true);
            break;
        case Answer::Locked:
        case Answer::NotFound:
        case Answer::Refused:
            if (access == Answer::Done)
                sayOnce(refusedLine(service));
            else
                sayOnce(lockedKeepsLine(service));
            break;
        }
        return;
    }

    QString secret;
    Answer answer = openKeyring();
    if (overtaken())
        return;
    if (answer == Answer::Done)
        answer = m_keyring->read(keyringService(service), *p.id, secret);
    if (overtaken())
        return;
    if (answer == Answer::NotFound && !m_movedFrom[i].isEmpty() && readMovedEntry(service, secret))
        answer = Answer::Done;
    if (overtaken())
        return;
    switch (answer) {
    case Answer::Done:
        *p.password = secret;
        m_cause[i] = secret.isEmpty() ? Cause::NoEntry : Cause::None;
        setState(service, secret.isEmpty() ? State::Missing : State::Ready);
        return;
    case Answer::NotFound:
        p.password->clear();
        m_cause[i] = Cause::NoEntry;
        setState(service, State::Missing);
        return;
    case Answer::Refused:
    case Answer::Locked:
    case Answer::NoService:
        noteUnknown(service, answer);
        return;
    }
}

// An ID changed before its password was known: the entry under the old ID moves to the new one.
bool ServiceSecrets::readMovedEntry(SecretService service, QString &secret)
{
    const int i = indexOf(service);
    const QString previousId = m_movedFrom[i];
    const QString id = *propertiesOf(service).id;
    const QString name = keyringService(service);
    if (m_keyring->read(name, previousId, secret) != Answer::Done)
        return false;
    if (m_keyring->write(name, id, secret) == Answer::Done) {
        m_keyring->remove(name, previousId);
        m_movedFrom[i].clear();
    }
    return true;
}

void ServiceSecrets::store(SecretService service, const QString &previousId)
{
    const ServiceProperties p = propertiesOf(service);
    const QString password = *p.password;
    const QString name = keyringService(service);
    const Answer access = openKeyring();
    Answer answer = access;
    if (access == Answer::Done)
        answer = password.isEmpty() ? m_keyring->remove(name, *p.id)
                                    : m_keyring->write(name, *p.id, password);
    if (answer == Answer::Done || (password.isEmpty() && answer == Answer::NotFound)) {
        if (!previousId.isEmpty())
            m_keyring->remove(name, previousId);
        // A password the file kept while the keyring was away leaves it now.
        plistDict *node = serviceNode(service);
        if (node && !node->GetString(QStringLiteral("Password"), QString()).isEmpty()) {
            node->SetString(QStringLiteral("Password"), QString());
            savePreferences();
        }
        return;
    }
    if (password.isEmpty())
        return;
    // The password would otherwise live only until the program ends; a start that finds the
    // keyring open moves it there.
    if (answer == Answer::NoService)
        noteFileFallback(true);
    else if (access != Answer::Done)
        sayOnce(lockedKeepsLine(service));
    else
        sayOnce(refusedLine(service));
    if (plistDict *node = serviceNode(service)) {
        node->SetString(QStringLiteral("Password"), password);
        savePreferences();
    }
}

} // namespace exportWeather

#include "service_secrets.moc"
