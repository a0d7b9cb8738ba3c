#include "upload_services.h"

#include "app.h"
#include "cwop_upload_thread.h"
#include "roku_upload_thread.h"
#include "twitter_thread.h"
#include "wfy_upload_thread.h"
#include "wupws_upload_thread.h"

#include <cstdlib>
#include <string_view>

namespace exportWeather {

namespace {

template<typename T>
std::unique_ptr<UploadThread> make()
{
    return std::make_unique<T>();
}

using Table = std::array<UploadService, kUploadServiceCount>;

// A turn that two rows share, or one outside 0 to N-1, would leave a service out of the uploads
// or out of the written preferences, and nothing else would notice.
constexpr bool everyPlaceTakenOnce(const Table &table, int UploadService::*turn)
{
    std::array<bool, kUploadServiceCount> taken{};
    for (const UploadService &row : table) {
        const int place = row.*turn;
        if (place < 0 || place >= static_cast<int>(taken.size()))
            return false;
        if (taken[static_cast<std::size_t>(place)])
            return false;
        taken[static_cast<std::size_t>(place)] = true;
    }
    return true;
}

// A row left at its defaults (kUploadServiceCount raised without a row for the new service) has
// no node; two rows with one node would share their preferences and their keyring entry. The
// thread's maker is left to the table's test: with the sanitizers on, GCC does not take a
// function's address as a constant.
constexpr bool everyRowComplete(const Table &table)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        const UploadService &row = table[i];
        if (!row.node || !row.name)
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (std::string_view(table[j].node) == row.node)
                return false;
        }
    }
    return true;
}

} // namespace

const std::array<UploadService, kUploadServiceCount> &uploadServices()
{
    static constexpr Table table{{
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
         .name = "Weather For You",
         .hasPassword = true,
         .uploadTurn = 1,
         .writeTurn = 3,
         .startedTrace = "exportWFY: 1",
         .runningTrace = "exportWFY: 2",
         .makeThread = make<WFYUploadThread>},
        {.node = "Roku",
         .name = "Roku Soundbridge",
         .idKey = "Address",
         .idDefault = "127.0.0.1",
         .keepsLastUpdated = false,
         .uploadTurn = 3,
         .writeTurn = 2,
         .makeThread = make<RokuUploadThread>},
        {.node = "Twitter",
         .name = "Twitter",
         .hasPassword = true,
         .uploadTurn = 4,
         .writeTurn = 4,
         .makeThread = make<TwitterThread>},
    }};
    static_assert(everyPlaceTakenOnce(table, &UploadService::uploadTurn),
                  "each upload turn from 0 to kUploadServiceCount - 1 belongs to one service");
    static_assert(everyPlaceTakenOnce(table, &UploadService::writeTurn),
                  "each write turn from 0 to kUploadServiceCount - 1 belongs to one service");
    static_assert(everyRowComplete(table), "every service has a node of its own and a name");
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
