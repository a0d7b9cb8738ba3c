#pragma once

#include "http_client.h"
#include "upload_requests.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>

namespace exportWeather {

// Sends one upload query over HTTP for the service at its row of the service table and returns when
// the request has ended; how it ended goes to reportUploadResult under the service's node. The
// address is the account's "Server" setting when present, else defaultBase, joined with path; a
// Server setting that is no http or https address sends nothing and says so in the trace under
// tracePrefix. beforeSending runs right before the request goes out, and only when it does.
void sendHttpUpload(std::size_t service, const QString &tracePrefix, const QString &defaultBase,
                    const QString &path, const QByteArray &query,
                    const std::function<void()> &beforeSending = {});

// Tells how a service's upload ended. The trace gets every failure; a failure is also said as a
// warning, once for each service and cause (TLS refused, time-out, each status code, reply too
// long, no answer), and said again only after a success of that service in between. Neither names
// the URL, which may hold a password.
void reportUploadResult(const QString &service, const HttpClient::Result &result);
// Forgets what was said, as at the program's start.
void resetUploadReports();

} // namespace exportWeather
