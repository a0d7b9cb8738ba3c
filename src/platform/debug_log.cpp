/*
 * Gives each category declared in the header its name, the text QT_LOGGING_RULES entries match,
 * and QtWarningMsg as its lowest level enabled by default.
 */
#include "debug_log.h"

Q_LOGGING_CATEGORY(lcFiber, "cirrulon.fiber", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSerial, "cirrulon.serial", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetwork, "cirrulon.network", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConsole, "cirrulon.console", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "cirrulon.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWindows, "cirrulon.windows", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "cirrulon.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcExport, "cirrulon.export", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScripting, "cirrulon.scripting", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPictures, "cirrulon.app.pictures", QtWarningMsg)
