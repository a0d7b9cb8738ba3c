#pragma once

#include "fiber_semaphore.h"
#include "settings_value.h"

#include <QSet>
#include <QString>

#include <array>
#include <cstddef>
#include <deque>
#include <memory>

class Thread;

namespace exportWeather {

// A service that logs in with a password, by its row in the upload service table
// (upload_services.h).
using SecretService = std::size_t;

// The service passwords live in the desktop's Secret Service (through QtKeychain), one entry per
// service and station ID; the preferences keep their "Password" keys, written empty. A password
// still found in the preferences file is moved into the keyring. Where no Secret Service answers,
// the passwords stay in the preferences file, which only its owner can read, and the log says so
// once.
//
// The keyring answers asynchronously, so the passwords are read in a fiber of their own: start-up
// never waits, and an upload waits only for its own service's password. A service sends only a
// password it has: from the file, or from a keyring that answered. While the keyring is locked or
// absent and the file holds none, the service sends nothing and reads again at its next upload, so
// a keyring unlocked later in the run is used without a restart. The keyring is asked to unlock
// at most once per run. No password ever goes to a log line or an error text.
//
// A service without a station ID has no keyring entry: nothing asks the Secret Service anything
// (no call, no activation of the service, no unlock prompt) for it. A password typed before its
// ID stays in the preferences file until the ID is given; the settings' apply step then reads or
// stores the password.
class ServiceSecrets
{
public:
    enum class State {
        // No read was started: the password properties are used as they stand.
        NotLoaded,
        Loading,
        // The password property holds the service's password.
        Ready,
        // The service has no password (the keyring answered that it holds none, or the user
        // emptied it): the service sends nothing.
        Missing,
        // The password is not known (the keyring is locked, or absent while the file holds
        // none): the service sends nothing and reads again at its next upload.
        Unknown,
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
            // The keyring answered but would not give or take the password, or its unlock was
            // refused.
            Refused,
            // The keyring is locked: no unlock was asked for, or its prompt was not answered
            // within the bound (it stays up for the user).
            Locked,
            // No Secret Service answered within the bound.
            NoService,
        };
        virtual ~Keyring() = default;
        // Makes the keyring ready for the calls below: Done when it is open. Only with `prompt`
        // may it ask the user to unlock it. A keyring that never locks is always open.
        virtual Answer open(bool /*prompt*/) { return Answer::Done; }
        virtual Answer read(const QString &service, const QString &key, QString &secret) = 0;
        virtual Answer write(const QString &service, const QString &key, const QString &secret) = 0;
        virtual Answer remove(const QString &service, const QString &key) = 0;
    };

    static ServiceSecrets &instance();
    ServiceSecrets();
    ~ServiceSecrets();
    ServiceSecrets(const ServiceSecrets &) = delete;
    ServiceSecrets &operator=(const ServiceSecrets &) = delete;

    // Start-up, after the export settings are loaded: reads the passwords of the services that
    // have an ID in a fiber (and moves any found in the preferences into the keyring) and
    // returns at once.
    void loadPasswords();

    // In a fiber, before a service sends: reads the keyring again if the password is not known,
    // parks until the read has answered, and tells whether the service may send. False while the
    // service has no password it knows; the cause is said once in the log.
    bool waitForPassword(SecretService service);

    // The settings' apply step, after it has set the service's ID and password properties: the
    // password goes to the keyring in the fiber, and the preferences get an empty "Password" (or,
    // where the keyring does not take it, the password itself). `previousId`, when the ID was
    // changed, names the entry that is removed once the new one is written.
    void storePassword(SecretService service, const QString &previousId = QString());
    // The settings' apply step for a changed ID whose password was not typed again: the password
    // moves to an entry under the new ID, also when it is not known yet. A first ID reads the
    // password; an emptied one leaves the old entry alone.
    void moveToNewId(SecretService service, const QString &previousId);

    State state(SecretService service) const;
    // True while the last keyring call found no Secret Service.
    bool usesFileFallback() const { return m_fileFallback; }
    // True while nothing is queued and the fiber is idle.
    bool idle() const;

    // The keyring's service name for a service: the program's name and the service's node below
    // "Export".
    static QString keyringService(SecretService service);
    static QString prefsNode(SecretService service);

    // The bound on one keyring call, and on the wait for an answer to the unlock prompt; a call
    // that takes longer counts as no Secret Service, a prompt as not answered.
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
        QString previousId;
    };
    // Why a service sends nothing, for its line in the log.
    enum class Cause { None, NoService, Unanswered, UnlockRefused, Locked, NoEntry };
    class Worker;
    friend class Worker;

    void enqueue(Task task);
    // What the user typed or set overtakes the password reads queued or under way for the
    // service: the queued ones are dropped, one under way finds its answer out of date.
    void overtakeLoads(SecretService service);
    void runTasks();
    void load(SecretService service);
    bool readMovedEntry(SecretService service, QString &secret);
    void store(SecretService service, const QString &previousId);
    Keyring::Answer openKeyring();
    void noteFileFallback(bool passwordToKeep);
    void noteUnknown(SecretService service, Keyring::Answer answer);
    void sayOnce(const QString &line);
    void setState(SecretService service, State state);

    // By row of the service table (NotLoaded first); the rows without a password stay so.
    std::array<State, kUploadServiceCount> m_state{};
    std::array<Cause, kUploadServiceCount> m_cause{};
    // Counts the passwords typed per service, so a read that was under way when one was typed
    // does not bring the old password back.
    std::array<int, kUploadServiceCount> m_typed{};
    // The ID whose entry moves to the current ID once its password is read.
    std::array<QString, kUploadServiceCount> m_movedFrom;
    bool m_fileFallback = false;
    bool m_prompted = false;
    // How the one unlock prompt of the run ended: Locked (not answered) or Refused.
    Keyring::Answer m_unlockAnswer = Keyring::Answer::Done;
    QSet<QString> m_said;
    std::deque<Task> m_tasks;
    std::unique_ptr<Worker> m_worker;
    std::unique_ptr<Keyring> m_keyring;
    // Uploads park here while their service's password is loading.
    Semaphore m_loaded{0};
    int m_keyringTimeoutMs = defaultKeyringTimeoutMs;
};

} // namespace exportWeather
