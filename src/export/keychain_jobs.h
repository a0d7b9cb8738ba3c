#pragma once

#include <QObject>
#include <QString>
#include <QtPlugin>

#include <functional>

// The QtKeychain jobs the service passwords use, behind an interface of plain Qt types: the
// library and its dependencies live in a module of their own (cirrulon_keychain), which the
// program loads only when a service's password is first read or stored, so a program with no
// service set up never loads them.
class KeychainJobs
{
public:
    enum class Kind { Read, Write, Remove };
    enum class Result {
        Done,
        // No entry for this service and key.
        NotFound,
        // The keyring answered but would not give or take the password.
        Refused,
        // No Secret Service answered.
        NoService,
    };
    // The job's end: its result, and for a read that found the entry, the secret.
    using Finished = std::function<void(Result, const QString &)>;

    virtual ~KeychainJobs() = default;
    // Starts one job. `finished` runs once, from the event loop, unless `context` is destroyed
    // first; the job cleans up after itself either way.
    virtual void start(Kind kind, const QString &service, const QString &key, const QString &secret,
                       QObject *context, Finished finished)
        = 0;
};

#define CIRRULON_KEYCHAIN_JOBS_IID "com.Pelorant.cirrulon.KeychainJobs/1"
Q_DECLARE_INTERFACE(KeychainJobs, CIRRULON_KEYCHAIN_JOBS_IID)
