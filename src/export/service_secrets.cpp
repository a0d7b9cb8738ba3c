#include "service_secrets.h"

#include "app.h"
#include "export_weather.h"
#include "plist.h"
#include "thread.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <functional>

namespace exportWeather {

namespace {

// The settings a service's password belongs to.
struct ServiceProperties
{
    QString *id;
    QString *password;
    const char *name;
};

ServiceProperties propertiesOf(SecretService service)
{
    switch (service) {
    case SecretService::WeatherUnderground:
        return {&config.WUPWS.ID, &config.WUPWS.password, "Weather Underground"};
    case SecretService::WeatherForYou:
        return {&config.WFY.ID, &config.WFY.password, "PWSweather"};
    case SecretService::Twitter:
        break;
    }
    return {&config.Twitter.ID, &config.Twitter.password, "status posts"};
}

int indexOf(SecretService service)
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

void savePreferences()
{
    App &a = app();
    if (a.myPrefs)
        a.myPrefs->Save();
}

using Answer = ServiceSecrets::Keyring::Answer;

Answer answerOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Answer::Done;
    case QKeychain::EntryNotFound:
        return Answer::NotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return Answer::Refused;
    default:
        // QtKeychain reports a missing Secret Service as "Other" or "No backend": either way
        // nobody answered.
        return Answer::NoService;
    }
}

// The desktop's Secret Service through QtKeychain.
class DesktopKeyring : public ServiceSecrets::Keyring
{
public:
    explicit DesktopKeyring(const ServiceSecrets &owner) : m_owner(owner) { }

    Answer read(const QString &service, const QString &key, QString &secret) override
    {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        return run(job, [&secret](QKeychain::Job *j) {
            secret = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
        });
    }
    Answer write(const QString &service, const QString &key, const QString &secret) override
    {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(secret);
        return run(job, {});
    }
    Answer remove(const QString &service, const QString &key) override
    {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        return run(job, {});
    }

private:
    // Runs one job and parks the fiber until it ends or the bound passes. `onDone` reads the
    // job's result before the job deletes itself; a job that outlives the bound deletes itself
    // whenever it ends.
    Answer run(QKeychain::Job *job, const std::function<void(QKeychain::Job *)> &onDone)
    {
        Semaphore done(0);
        bool finished = false;
        QKeychain::Error error = QKeychain::OtherError;
        const auto finish = [&](QKeychain::Error e) {
            if (finished)
                return;
            finished = true;
            error = e;
            if (done.waiting() > 0)
                done.Release();
        };
        // Every connection ends with this object, so nothing reaches this frame after it is gone.
        QObject scope;
        QObject::connect(job, &QKeychain::Job::finished, &scope, [&](QKeychain::Job *j) {
            if (onDone && j->error() == QKeychain::NoError)
                onDone(j);
            finish(j->error());
        });
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &scope, [&] { finish(QKeychain::OtherError); });
        job->setAutoDelete(true);
        job->start();
        bound.start(m_owner.keyringTimeoutMs());
        if (!finished)
            done.Signal();
        return answerOf(error);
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
    switch (service) {
    case SecretService::WeatherUnderground:
        return QStringLiteral("WeatherUnderground");
    case SecretService::WeatherForYou:
        return QStringLiteral("WeatherForYou");
    case SecretService::Twitter:
        break;
    }
    return QStringLiteral("Twitter");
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
    m_saidMissing.fill(false);
    m_typed.fill(0);
    m_fileFallback = false;
    m_saidFileFallback = false;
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
    for (SecretService s : {SecretService::WeatherUnderground, SecretService::WeatherForYou,
                            SecretService::Twitter}) {
        setState(s, State::Loading);
        enqueue({Task::Load, s});
    }
}

void ServiceSecrets::storePassword(SecretService service)
{
    const ServiceProperties p = propertiesOf(service);
    // The file never holds a password that is meant for the keyring, also while the keyring write
    // is still under way.
    if (plistDict *node = serviceNode(service))
        node->SetString(QStringLiteral("Password"), m_fileFallback ? *p.password : QString());
    const int i = indexOf(service);
    ++m_typed[i];
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(),
                                 [service](const Task &t) {
                                     return t.kind == Task::Load && t.service == service;
                                 }),
                  m_tasks.end());
    setState(service, p.password->isEmpty() && !m_fileFallback ? State::Missing : State::Ready);
    m_saidMissing[i] = false;
    if (m_fileFallback && !p.password->isEmpty())
        noteFileFallback(true);
    if (!m_fileFallback)
        enqueue({Task::Store, service});
}

bool ServiceSecrets::waitForPassword(SecretService service)
{
    const int i = indexOf(service);
    while (m_state[i] == State::Loading) {
        if (!inFiber())
            return false;
        m_loaded.Signal();
    }
    if (m_state[i] != State::Missing)
        return true;
    if (!m_saidMissing[i]) {
        m_saidMissing[i] = true;
        const QString line = QStringLiteral("Secrets: the keyring holds no password for the %1 "
                                            "station; its uploads send nothing")
                                 .arg(QLatin1String(propertiesOf(service).name));
        app().dbgOut(lcExport, line);
        qCWarning(lcExport).noquote() << line;
    }
    return false;
}

void ServiceSecrets::enqueue(Task task)
{
    m_tasks.push_back(task);
    if (m_worker->State() == Thread::NotRunning)
        m_worker->Run();
}

void ServiceSecrets::runTasks()
{
    while (!m_tasks.empty()) {
        const Task task = m_tasks.front();
        m_tasks.pop_front();
        if (task.kind == Task::Load)
            load(task.service);
        else
            store(task.service);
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

void ServiceSecrets::noteFileFallback(bool passwordToKeep)
{
    m_fileFallback = true;
    // Without a password to keep, the missing keyring changes nothing the user needs to know.
    if (m_saidFileFallback || !passwordToKeep)
        return;
    m_saidFileFallback = true;
    const QString line = QStringLiteral(
        "Secrets: no Secret Service answered; service passwords stay in the preferences file");
    app().dbgOut(lcExport, line);
    qCWarning(lcExport).noquote() << line;
}

void ServiceSecrets::load(SecretService service)
{
    const ServiceProperties p = propertiesOf(service);
    const int typed = m_typed[indexOf(service)];
    // A password typed while the keyring answered is newer than anything this read finds.
    const auto overtaken = [&] { return m_typed[indexOf(service)] != typed; };
    plistDict *node = serviceNode(service);
    const QString legacy
        = node ? node->GetString(QStringLiteral("Password"), QString()) : QString();

    if (!legacy.isEmpty()) {
        *p.password = legacy;
        if (m_fileFallback)
            noteFileFallback(true);
        if (!m_fileFallback) {
            const Answer answer = m_keyring->write(keyringService(service), *p.id, legacy);
            if (overtaken())
                return;
            switch (answer) {
            case Answer::Done:
                node->SetString(QStringLiteral("Password"), QString());
                savePreferences();
                app().dbgOut(lcExport,
                             QStringLiteral("Secrets: moved the %1 password into the keyring")
                                 .arg(QLatin1String(p.name)));
                break;
            case Answer::NotFound:
            case Answer::Refused:
                app().dbgOut(lcExport,
                             QStringLiteral("Secrets: the keyring refused the %1 password; it "
                                            "stays in the preferences file")
                                 .arg(QLatin1String(p.name)));
                break;
            case Answer::NoService:
                noteFileFallback(true);
                break;
            }
        }
        setState(service, State::Ready);
        return;
    }

    if (m_fileFallback) {
        setState(service, State::Ready);
        return;
    }
    QString secret;
    const Answer answer = m_keyring->read(keyringService(service), *p.id, secret);
    if (overtaken())
        return;
    switch (answer) {
    case Answer::Done:
        *p.password = secret;
        setState(service, secret.isEmpty() ? State::Missing : State::Ready);
        return;
    case Answer::NotFound:
    case Answer::Refused:
        p.password->clear();
        setState(service, State::Missing);
        return;
    case Answer::NoService:
        noteFileFallback(false);
        setState(service, State::Ready);
        return;
    }
}

void ServiceSecrets::store(SecretService service)
{
    const ServiceProperties p = propertiesOf(service);
    const QString password = *p.password;
    const Answer answer = password.isEmpty()
        ? m_keyring->remove(keyringService(service), *p.id)
        : m_keyring->write(keyringService(service), *p.id, password);
    if (answer == Answer::Done || password.isEmpty())
        return;
    // The password would otherwise live only until the program ends.
    if (answer == Answer::NoService)
        noteFileFallback(true);
    else
        app().dbgOut(lcExport,
                     QStringLiteral("Secrets: the keyring refused the %1 password; it stays in "
                                    "the preferences file")
                         .arg(QLatin1String(p.name)));
    if (plistDict *node = serviceNode(service)) {
        node->SetString(QStringLiteral("Password"), password);
        savePreferences();
    }
    setState(service, State::Ready);
}

} // namespace exportWeather
