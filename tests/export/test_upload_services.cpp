#include "settings.h"
#include "upload_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

using exportWeather::UploadService;
using exportWeather::uploadServices;

namespace {

// The places a turn gives the rows, in the table's order.
std::vector<int> turns(int UploadService::*turn)
{
    std::vector<int> places;
    for (const UploadService &row : uploadServices())
        places.push_back(row.*turn);
    return places;
}

// The uploads start turn by turn, and the settings sheet writes the services' nodes turn by turn:
// a turn that two rows share, or one past the last, leaves a service out, so the turns must be
// 0 to N-1, each once.
TEST(UploadServiceTable, EachTurnGivesEveryRowOnePlace)
{
    struct Turn
    {
        const char *name;
        int UploadService::*member;
    };
    for (const Turn &turn : {Turn{"uploadTurn", &UploadService::uploadTurn},
                             Turn{"writeTurn", &UploadService::writeTurn}}) {
        SCOPED_TRACE(turn.name);
        std::vector<int> places = turns(turn.member);
        std::sort(places.begin(), places.end());
        std::vector<int> everyPlace(uploadServices().size());
        std::iota(everyPlace.begin(), everyPlace.end(), 0);
        EXPECT_EQ(places, everyPlace);
    }
}

// A service's node is its key in the preferences and its keyring entry's name, and each row is
// found by it.
TEST(UploadServiceTable, NodesAreUniqueAndFindTheirRow)
{
    std::set<std::string> nodes;
    const auto &table = uploadServices();
    for (std::size_t i = 0; i < table.size(); ++i) {
        ASSERT_NE(table[i].node, nullptr) << i;
        ASSERT_NE(table[i].name, nullptr) << table[i].node;
        EXPECT_NE(table[i].makeThread, nullptr) << table[i].node;
        EXPECT_TRUE(nodes.insert(table[i].node).second) << table[i].node;
        EXPECT_EQ(exportWeather::serviceIndex(QString::fromLatin1(table[i].node)), i);
    }
}

// The Remote tab shows every service in a row of its own, which the sheet finds by the node.
TEST(UploadServiceTable, EveryServiceHasItsRowOnTheSettingsSheet)
{
    std::set<std::string> switches;
    for (const UploadService &row : uploadServices()) {
        const char *switchName = settings::serviceSwitchName(row.node);
        ASSERT_NE(switchName, nullptr) << row.node;
        EXPECT_TRUE(switches.insert(switchName).second) << row.node << " " << switchName;
    }
    EXPECT_EQ(settings::serviceSwitchName("NoSuchService"), nullptr);
}

} // namespace
