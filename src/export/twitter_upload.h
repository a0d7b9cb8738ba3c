#pragma once

#include <QByteArrayList>
#include <QObject>
#include <QString>

class WeatherItem;

namespace exportWeather {

// The posting run's own object: it lives for one run, sends that run's status posts and answers
// the server's request for credentials. Each post ends with its reply before the run goes on, so
// a run never leaves a request behind.
class TwitterUpload : public QObject
{
public:
    // `base` is the service's scheme, host and optional port, already checked by uploadUrl.
    explicit TwitterUpload(QString base, QObject *parent = nullptr);

    // One posting run on the private copy of the newest reading: the texts of this run's status
    // type, each posted only when it differs from the last one of its kind.
    void TwitterPost(const WeatherItem &reading);

    // The user name and password for the server's request; true to go on with them.
    bool HTTPConnection_AuthenticationRequired(QString &user, QString &password) const;

    // The scheme answered among a 401's WWW-Authenticate challenges: Digest where offered, else
    // Basic where offered, else none of ours.
    enum class AuthScheme { Basic, Digest, Other };
    static AuthScheme challengedScheme(const QByteArrayList &challenges);

private:
    void PostConditions(const WeatherItem &reading);
    void PostForecast(const WeatherItem &reading);
    void postWhenChanged(const QString &text, QString &lastPosted, const WeatherItem &reading);
    void TwitterDoPost(const QString &text);

    QString m_base;
};

} // namespace exportWeather
