#include "application.h"
#include "control_placer.h"
#include "menu_bar.h"
#include "program_icon.h"
#include "program_version.h"
#include "quit_signal_watcher.h"
#include "scripting_interface.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <optional>

namespace {

// Reads the command line before any display is opened, so that asking for help or the version
// works on a machine without one and writes nothing. Gives the exit status when the program ends
// here, nothing when it runs.
std::optional<int> handleCommandLine(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    installProgramIdentity();
    QCommandLineParser parser;
    // Qt's own options are written with one dash ("-platform offscreen") and are left to Qt.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Monitors a weather-station console on a serial line: shows its readings, logs them and "
        "uploads them.\n"
        "Choose the console's serial port in Edit > Preferences > Device, press Test, then OK.\n"
        "Preferences: $XDG_CONFIG_HOME/com.Pelorant.cirrulon.plist (default ~/.config).\n"
        "Diagnostic trace on standard error: QT_LOGGING_RULES=\"cirrulon.*.debug=true\"."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    for (const char *name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style", "stylesheet"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }

    QString error;
    if (!parser.parse(QCoreApplication::arguments()))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error
            = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "cirrulon: %s\n\n%s", qPrintable(error),
                     qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("cirrulon %s\n", qPrintable(programVersion()));
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1) {
        if (const std::optional<int> status = handleCommandLine(argc, argv))
            return *status;
    }

    QApplication qtApplication(argc, argv);
    installProgramIdentity();
    QGuiApplication::setDesktopFileName(QStringLiteral("cirrulon"));
    // The tray icon takes the application's icon too.
    QApplication::setWindowIcon(programIcon());
    // Quitting always runs the quit sequence, also when the last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    ControlPlacer::useHelveticaMetrics();

    Application application;
    const auto quit = [&application] { application.quit(); };
    QuitSignalWatcher quitSignals;
    QObject::connect(&quitSignals, &QuitSignalWatcher::quitRequested, &application, quit);
    QObject::connect(&application, &Application::quitFinished, &qtApplication,
                     &QCoreApplication::quit, Qt::QueuedConnection);

    MenuBar1::install(quit);
    ScriptingInterface scripting;
    scripting.setQuitHandler(quit);

    application.makeDefaultView();
    application.Event_Open();
    // Without a session bus the program runs on without its scripting interface.
    scripting.registerOnSessionBus();
    return QApplication::exec();
}
