#pragma once

#include "fiber_semaphore.h"

#include <QString>

#include <array>
#include <deque>
#include <memory>

class Thread;

namespace exportWeather {

// The services that log in with a password.
enum class SecretService { WeatherUnderground = 0, WeatherForYou = 1, Twitter = 2 };

// The service passwords live in the desktop's Secret Service (through QtKeychain), one entry per
// service and station ID; the preferences keep their "Password" keys, written empty. A password
// still found in the preferences file is moved into the keyring. Where no Secret Service answers,
// the passwords stay in the preferences file, which only its owner can read, and the log says so
// once.
//
// The keyring answers asynchronously, so the passwords are read in a fiber of their own: start-up
// never waits, and an upload waits only for its own service's password. No password ever goes to a
// log line or an error text.
class ServiceSecrets
{
public:
    enum class State {
        // No read was started: the password properties are used as they stand.
        NotLoaded,
        Loading,
        // The password property holds the service's password (possibly empty, from the file).
        Ready,
        // The keyring holds no password for this service and ID: the service sends nothing.
        Missing,
    };

    // Where the passwords are kept: the desktop's Secret Service, unless a test puts a keyring of
    // its own in its place. Each call runs in the secrets' fiber and may park it.
    class Keyring
    {
    public:
        enum class Answer {
            Done,
            // No entry for this service and key.
            NotFound,
            // The keyring answered but would not give or take the password.
            Refused,
            // No Secret Service answered within the bound.
            NoService,
        };
        virtual ~Keyring() = default;
        virtual Answer read(const QString &service, const QString &key, QString &secret) = 0;
        virtual Answer write(const QString &service, const QString &key, const QString &secret) = 0;
        virtual Answer remove(const QString &service, const QString &key) = 0;
    };

    static ServiceSecrets &instance();
    ServiceSecrets();
    ~ServiceSecrets();
    ServiceSecrets(const ServiceSecrets &) = delete;
    ServiceSecrets &operator=(const ServiceSecrets &) = delete;

    // Start-up, after the export settings are loaded: reads the three passwords in a fiber (and
    // moves any found in the preferences into the keyring) and returns at once.
    void loadPasswords();

    // In a fiber, before a service sends: parks until the service's password is known and tells
    // whether the service may send. False when the keyring holds no password for it (said once in
    // the log).
    bool waitForPassword(SecretService service);

    // The settings' apply step, after it has set the service's ID and password properties: the
    // password goes to the keyring in the fiber, and the preferences get an empty "Password" (or,
    // without a Secret Service, the password itself). Call it also for an unchanged password, so
    // an entry under a changed ID is written.
    void storePassword(SecretService service);

    State state(SecretService service) const;
    // True once a keyring call has failed for want of a Secret Service.
    bool usesFileFallback() const { return m_fileFallback; }
    // True while nothing is queued and the fiber is idle.
    bool idle() const;

    // The keyring's service name for a service: the program's name and the service's node below
    // "Export".
    static QString keyringService(SecretService service);
    static QString prefsNode(SecretService service);

    // The bound on one keyring call; a call that takes longer counts as no Secret Service.
    int keyringTimeoutMs() const { return m_keyringTimeoutMs; }
    void setKeyringTimeoutMs(int ms);
    static constexpr int defaultKeyringTimeoutMs = 30000;

    // Forgets every state and the once-only notes, as at program start, and goes back to the
    // desktop's keyring; tests use it.
    void reset();
    void setKeyring(std::unique_ptr<Keyring> keyring);

private:
    struct Task
    {
        enum Kind { Load, Store } kind;
        SecretService service;
    };
    class Worker;
    friend class Worker;

    void enqueue(Task task);
    void runTasks();
    void load(SecretService service);
    void store(SecretService service);
    void noteFileFallback(bool passwordToKeep);
    void setState(SecretService service, State state);

    std::array<State, 3> m_state{State::NotLoaded, State::NotLoaded, State::NotLoaded};
    std::array<bool, 3> m_saidMissing{};
    // Counts the passwords typed per service, so a read that was under way when one was typed
    // does not bring the old password back.
    std::array<int, 3> m_typed{};
    bool m_fileFallback = false;
    bool m_saidFileFallback = false;
    std::deque<Task> m_tasks;
    std::unique_ptr<Worker> m_worker;
    std::unique_ptr<Keyring> m_keyring;
    // Uploads park here while their service's password is loading.
    Semaphore m_loaded{0};
    int m_keyringTimeoutMs = defaultKeyringTimeoutMs;
};

} // namespace exportWeather
