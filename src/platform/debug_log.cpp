#include "debug_log.h"

Q_LOGGING_CATEGORY(lcFiber, "cirrulon.fiber", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSerial, "cirrulon.serial", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetwork, "cirrulon.network", QtWarningMsg)
