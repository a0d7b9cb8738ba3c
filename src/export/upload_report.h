#pragma once

#include <QString>

#include <cstddef>

class TcpSocket;

namespace exportWeather {

// How the uploads tell that they failed. The trace gets every failure, with its detail; standard
// error gets a warning that names the service as Settings does and the cause, once for each
// service and cause, and again only after an upload to that service has succeeded in between.
// Causes and details are made of fixed words and numbers: neither ever holds an address, a URL or
// a password. An empty cause traces the failure without a warning, for a cause that has been said
// once for the whole program.
void reportUploadFailure(std::size_t service, const QString &cause, const QString &detail);
void reportUploadSuccess(std::size_t service);
// Forgets what was said, as at the program's start.
void resetUploadReports();

// The words a TCP upload's causes use for its other end and for what it sends, as in "the server
// closed the connection before the weather packet went out".
struct TcpPeer
{
    QString name;
    QString payload;
};

// Why the connection could not be made, read from the socket after a waitConnected that failed.
QString connectFailureCause(const TcpSocket &socket);
// Why sending failed, read from the socket after a Flush that failed.
QString sendFailureCause(const TcpSocket &socket, const TcpPeer &peer);

} // namespace exportWeather
