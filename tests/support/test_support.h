#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs the event loop until the condition holds or the bound passes. Tests wait on conditions,
// never on sleeps.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Block in the event loop between checks: processEvents with a time limit never sleeps.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline QString dataPath(const QString &name)
{
    return qEnvironmentVariable("CIRRULON_TEST_DATA") + QLatin1Char('/') + name;
}

inline QString binPath(const QString &name)
{
    return qEnvironmentVariable("CIRRULON_BIN_DIR") + QLatin1Char('/') + name;
}

// A host name that no resolver can put into a query, as it is longer than the 253 characters DNS
// allows: its look-up fails on this machine, without a packet sent to a name server (a name under
// .invalid alone would still be asked about).
inline QString unresolvableHost()
{
    return QStringList(4, QString(63, QLatin1Char('x'))).join(QLatin1Char('.'))
        + QStringLiteral(".invalid");
}

} // namespace testsupport
