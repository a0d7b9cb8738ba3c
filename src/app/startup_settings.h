#pragma once

#include "settings_model.h"

// Every setting the program reads from its preferences at start-up, after the defaults and range
// checks: the settings model's one value.
using StartupSettings = SettingsValue;

// Reads the settings in the fixed start-up order from the root of the preferences tree.
StartupSettings readStartupSettings(plistDict &root);
