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

// Tells how the request of the service at its row of the service table ended, as
// reportUploadFailure does: the causes are TLS refused, time-out, each status code, reply too
// long, reply cut short or malformed, and no answer. libcurl missing is only traced here, as its
// loader says it once for the program. Neither names the URL, which may hold a password.
void reportUploadResult(std::size_t service, const HttpClient::Result &result);

} // namespace exportWeather
