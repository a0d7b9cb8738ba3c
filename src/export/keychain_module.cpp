/*
 * Implements the KeychainJobs interface over QtKeychain as a Qt plugin, so the library is reached
 * only through this module. start builds the job for the kind, sets its key, connects its finished
 * signal to a lambda bound to context, and starts it. resultOf maps QtKeychain's error to the
 * interface's four results.
 */
#include "keychain_jobs.h"

#include <qt6keychain/keychain.h>

namespace {

KeychainJobs::Result resultOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return KeychainJobs::Result::Done;
    case QKeychain::EntryNotFound:
        return KeychainJobs::Result::NotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return KeychainJobs::Result::Refused;
    default:
        // QtKeychain reports a missing Secret Service as "Other" or "No backend": either way
        // nobody answered.
        return KeychainJobs::Result::NoService;
    }
}

} // namespace

class QtKeychainJobs : public QObject, public KeychainJobs
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CIRRULON_KEYCHAIN_JOBS_IID)
    Q_INTERFACES(KeychainJobs)

public:
    void start(Kind kind, const QString &service, const QString &key, const QString &secret,
               QObject *context, Finished finished) override
    {
        QKeychain::Job *job = nullptr;
        switch (kind) {
        case Kind::Read:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case Kind::Write: {
            auto *write = new QKeychain::WritePasswordJob(service);
            write->setTextData(secret);
            job = write;
            break;
        }
        case Kind::Remove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        job->setKey(key);
        job->setAutoDelete(true);
        // With context as the receiver, the connection is dropped when context is destroyed, so
        // finished never runs after that; auto-delete frees the job either way.
        QObject::connect(job, &QKeychain::Job::finished, context,
                         [finished = std::move(finished)](QKeychain::Job *done) {
                             const Result result = resultOf(done->error());
                             QString text;
                             // Only a successful read carries text; a write, a remove or any
                             // failure passes an empty string.
                             if (result == Result::Done)
                                 if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                                     text = read->textData();
                             finished(result, text);
                         });
        job->start();
    }
};

#include "keychain_module.moc"
