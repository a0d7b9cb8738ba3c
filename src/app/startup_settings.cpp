/*
 * Hands the reading of the start-up settings entirely to the settings model.
 */
#include "startup_settings.h"

StartupSettings readStartupSettings(plistDict &root)
{
    return settingsModel::read(root);
}
