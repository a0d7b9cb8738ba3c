#pragma once

#include "upload_requests.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace exportWeather {

// Sends one upload query over HTTP and returns when the request has ended (the reply itself is not
// looked at). The address is the "Server" setting below "Export" → serviceNode when present,
// else defaultBase, joined with path; a Server setting that is no http or https address sends
// nothing and says so in the trace under tracePrefix. beforeSending runs right before the request
// goes out, and only when it does.
void sendHttpUpload(const QString &serviceNode, const QString &tracePrefix,
                    const QString &defaultBase, const QString &path, const QByteArray &query,
                    const std::function<void()> &beforeSending = {});

} // namespace exportWeather
