#pragma once

#include "settings_value.h"

#include <QStringView>

#include <array>
#include <cstddef>
#include <memory>

namespace exportWeather {

class UploadThread;

// One upload service: where its settings live, what the keyring and the log call it, and how its
// thread is made. The table's order is the order the threads are made in, the order start-up reads
// the services' keys in, and the order of the accounts in the settings value.
struct UploadService
{
    // The service's node below "Export" in the preferences; the keyring's entry for it is named
    // after it too.
    const char *node;
    // The service in messages and the trace, as the Settings sheet's check box names it.
    const char *name;
    // The key of the account's ID in its node, and its default.
    const char *idKey = "ID";
    const char *idDefault = "";
    // The service logs in with a password, which the keyring keeps.
    bool hasPassword = false;
    // The node keeps the time of the last upload, "LastUpdated".
    bool keepsLastUpdated = true;
    // The service sends the station's position, so it is on only for a placed station.
    bool needsPosition = false;
    // Places in the order the uploads start in, and in the order the settings sheet writes the
    // nodes in: each turn from 0 to kUploadServiceCount - 1 belongs to one row, which the table
    // checks as it compiles.
    int uploadTurn = 0;
    int writeTurn = 0;
    // Trace lines when an upload starts, and when a request finds it running; null writes none.
    const char *startedTrace = nullptr;
    const char *runningTrace = nullptr;
    std::unique_ptr<UploadThread> (*makeThread)() = nullptr;
};

const std::array<UploadService, kUploadServiceCount> &uploadServices();

// A service's place in the table, by its node.
std::size_t serviceIndex(QStringView node);

// A service's account in the settings in force.
Account &account(std::size_t service);
Account &account(QStringView node);

} // namespace exportWeather
