#pragma once

#include <QLoggingCategory>

// The program's debug-log categories, one for each part. All are off below warnings by default;
// enable them with QT_LOGGING_RULES="cirrulon.*.debug=true". The parts write their trace lines with
// qCDebug(category).noquote(), so a line reads as its text alone; no line carries a password or a
// URL that carries one. A streamed expression is only worked out while its category is on, so it
// never has an effect of its own.
Q_DECLARE_LOGGING_CATEGORY(lcFiber)
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
// The console link and polls, the application shell, the windows, the settings sheet, the uploads
// and the log, the scripting interface and the shell's pictures.
Q_DECLARE_LOGGING_CATEGORY(lcConsole)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcWindows)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcExport)
Q_DECLARE_LOGGING_CATEGORY(lcScripting)
Q_DECLARE_LOGGING_CATEGORY(lcPictures)
