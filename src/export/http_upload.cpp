#include "http_upload.h"

#include "debug_log.h"

#include "app.h"
#include "export_weather.h"
#include "http_client.h"
#include "plist.h"

namespace exportWeather {

void sendHttpUpload(const QString &serviceNode, const QString &tracePrefix,
                    const QString &defaultBase, const QString &path, const QByteArray &query,
                    const std::function<void()> &beforeSending)
{
    App &a = app();
    const QString base = serverSetting(a.myPrefs ? a.myPrefs->root.get() : nullptr, serviceNode)
                             .value_or(defaultBase);
    const std::optional<QUrl> url = uploadUrl(base, path, query);
    if (!url) {
        qCDebug(lcExport).noquote() << tracePrefix
                + QStringLiteral(": the Server setting is no http or https address; "
                                 "nothing is sent");
        return;
    }
    if (beforeSending)
        beforeSending();
    // The run ends with its request, so a server that never answers cannot pile up requests;
    // the reply itself is not looked at.
    HttpClient::shared().Get(*url);
}

} // namespace exportWeather
