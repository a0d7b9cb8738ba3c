#pragma once

#include "settings_value.h"

#include <QString>

class plistDict;

namespace settingsModel {

// Reads the value from the root of the preferences tree in the fixed start-up order, with each
// key's default and range check. Reading creates each missing key with its default, so the next
// save writes the whole table; "Export" → "CWOP" → "Enabled" is read only for a placed station.
SettingsValue read(plistDict &root);

// The value of the settings in force as the sheet shows it: the App's value, with the timers'
// periods, the position as the preferences tree stores it and the unit choices without their
// labels. The log file text is the absolute path of the file in use; a timer not yet made reads as
// period 0; the line settings and the features the sheet only writes read as their defaults.
SettingsValue current();

// Works out the derived members from the stored ones: the usable log file, the position texts,
// CWOP switched off for a station that was never placed or stands nowhere, and the line rate.
void settle(SettingsValue &value);

// Writes every key the sheet owns, in the sheet's order; "Connection" only when withConnection
// (a port test passed). "LastUpdated" is never written, and a "Password" key is only created,
// empty: the passwords themselves belong to the keyring.
void write(plistDict &root, const SettingsValue &value, bool withConnection);

// Puts a settled value in force: the App's value whole (the units gain their labels) and the
// refresh and upload timers' periods. The serial port is not touched.
void apply(const SettingsValue &value);

// The program's own state, kept at the root of the preferences beside the settings as "FirstRun":
// whether the splash's start-up step shows the welcome window. It is no setting the sheet shows or
// writes, and nothing holds it but the preferences.

// True until the user turns the welcome window off; false without preferences. Asking creates the
// key, true, in preferences without it, so the file holds it from the first start-up step on.
bool firstRun();
// Turns the welcome window off or on for later starts; the file keeps it with its next save.
void setFirstRun(bool on);

// The log file the writer can create or append to: an absolute path, not a folder, in a folder
// that exists; empty otherwise.
QString usableLogFile(const QString &path);

} // namespace settingsModel
