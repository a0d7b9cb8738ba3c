#include "upload_services.h"

#include "app.h"
#include "cwop_upload_thread.h"
#include "roku_upload_thread.h"
#include "twitter_thread.h"
#include "wfy_upload_thread.h"
#include "wupws_upload_thread.h"

#include <cstdlib>

namespace exportWeather {

namespace {

template<typename T>
std::unique_ptr<UploadThread> make()
{
    return std::make_unique<T>();
}

} // namespace

const std::array<UploadService, kUploadServiceCount> &uploadServices()
{
    static const std::array<UploadService, kUploadServiceCount> table{{
        {.node = "CWOP",
         .name = "CWOP",
         .needsPosition = true,
         .uploadTurn = 0,
         .writeTurn = 0,
         .startedTrace = "exportCWOP: 1",
         .runningTrace = "exportCWOP: 2",
         .makeThread = make<CWOPUploadThread>},
        {.node = "WeatherUnderground",
         .name = "Weather Underground",
         .hasPassword = true,
         .uploadTurn = 2,
         .writeTurn = 1,
         .startedTrace = "exportWUPWS: 1",
         .runningTrace = "exportWUPWS: 2",
         .makeThread = make<WUPWSUploadThread>},
        {.node = "WeatherForYou",
         .name = "PWSweather",
         .hasPassword = true,
         .uploadTurn = 1,
         .writeTurn = 3,
         .startedTrace = "exportWFY: 1",
         .runningTrace = "exportWFY: 2",
         .makeThread = make<WFYUploadThread>},
        {.node = "Roku",
         .name = "SoundBridge",
         .idKey = "Address",
         .idDefault = "127.0.0.1",
         .keepsLastUpdated = false,
         .uploadTurn = 3,
         .writeTurn = 2,
         .makeThread = make<RokuUploadThread>},
        {.node = "Twitter",
         .name = "status posts",
         .hasPassword = true,
         .uploadTurn = 4,
         .writeTurn = 4,
         .makeThread = make<TwitterThread>},
    }};
    return table;
}

std::size_t serviceIndex(QStringView node)
{
    const auto &table = uploadServices();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (node == QLatin1String(table[i].node))
            return i;
    }
    // A node no row names is a slip in the program itself.
    std::abort();
}

Account &account(std::size_t service)
{
    return app().settings.accounts.at(service);
}

Account &account(QStringView node)
{
    return account(serviceIndex(node));
}

} // namespace exportWeather
