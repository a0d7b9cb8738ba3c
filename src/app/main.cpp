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
#include <cstdlib>
#include <optional>

#ifdef CIRRULON_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

// What the command line decides before any display is opened.
struct CommandLine
{
    // The exit status when the program ends here.
    std::optional<int> status;
    // Qt's own -platform and -display, which choose where the windows go.
    QString platform;
    QString display;
};

// Reads the command line before any display is opened, so that asking for help or the version
// works on a machine without one and writes nothing.
CommandLine handleCommandLine(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    installProgramIdentity();
    QCommandLineParser parser;
    // Qt's own options are written with one dash ("-platform offscreen") and are left to Qt.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Monitors a weather-station console on a serial line: shows its readings, logs them and "
        "uploads them.\n"
        "Choose the console's serial port in Edit > Preferences... (the Settings window), tab\n"
        "Device, press Test, then OK.\n"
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
        return {2, {}, {}};
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return {0, {}, {}};
    }
    if (parser.isSet(version)) {
        std::printf("cirrulon %s\n", qPrintable(programVersionText()));
        return {0, {}, {}};
    }
    return {std::nullopt, parser.value(QStringLiteral("platform")),
            parser.value(QStringLiteral("display"))};
}

QString environmentText(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

// Why no window could be shown, or nothing when a display is there to try. Qt itself would end
// the program with an abort and advice to reinstall it. A platform that the user or a test chose
// (QT_QPA_PLATFORM, -platform) and a Wayland session are left to Qt; an X display is opened once
// to see that it answers.
QString missingDisplay(const CommandLine &commandLine)
{
    if (!commandLine.platform.isEmpty() || !environmentText("QT_QPA_PLATFORM").isEmpty()
        || !environmentText("WAYLAND_DISPLAY").isEmpty())
        return {};
    const QString display
        = commandLine.display.isEmpty() ? environmentText("DISPLAY") : commandLine.display;
    if (display.isEmpty())
        return QStringLiteral("there is no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
#ifdef CIRRULON_HAVE_XCB
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const int failure = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (failure)
        return QStringLiteral("the display \"%1\" cannot be opened").arg(display);
#endif
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    CommandLine commandLine;
    if (argc > 1) {
        commandLine = handleCommandLine(argc, argv);
        if (commandLine.status)
            return *commandLine.status;
    }
    if (const QString missing = missingDisplay(commandLine); !missing.isEmpty()) {
        std::fprintf(
            stderr,
            "cirrulon: %s.\n"
            "Cirrulon is a desktop program and needs a graphical session to show its windows:\n"
            "start it from a desktop, or over ssh with X forwarding (ssh -X).\n"
            "To see it run without one, scripts/run-demo.sh in its source tree runs it under a\n"
            "virtual display (Xvfb) against the console simulator and saves a screenshot.\n",
            qPrintable(missing));
        return 1;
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
