#pragma once

#include <QLoggingCategory>

// Debug-log categories of the platform layer. All are off below warnings by default; enable them
// with QT_LOGGING_RULES="cirrulon.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcFiber)
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
