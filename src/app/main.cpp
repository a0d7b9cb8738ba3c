#include "application.h"
#include "layout_font.h"
#include "menu_bar.h"
#include "program_icon.h"
#include "program_version.h"
#include "quit_signal_watcher.h"
#include "scripting_interface.h"

#include <QApplication>
#include <QCommandLineParser>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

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

// Qt's own options, which Qt reads when the application object is made. The command line is read
// before that, without a display, so Qt cannot list them itself: --help-all lists them from here.
struct QtOption
{
    const char *name;
    // The value's name, or null for an option without one.
    const char *value;
    const char *description;
};

constexpr auto kQtOptions = std::to_array<QtOption>({
    {"platform", "name[:options]",
     "Qt platform plugin. Without it, or QT_QPA_PLATFORM, the program uses xcb (the X server), "
     "also in a Wayland session."},
    {"platformpluginpath", "path", "Folder of Qt's platform plugins."},
    {"platformtheme", "theme", "Qt platform theme."},
    {"plugin", "plugin", "A further Qt plugin to load; may be given more than once."},
    {"display", "display", "X display to show the windows on, in place of $DISPLAY."},
    {"geometry", "geometry", "On X11, the same as -qwindowgeometry."},
    {"qwindowgeometry", "geometry",
     "Geometry of the first window shown, in X11 form: WIDTHxHEIGHT+X+Y."},
    {"qwindowicon", "icon", "Default window icon."},
    {"qwindowtitle", "title", "Title of the first window shown."},
    {"session", "session", "Session to restore, as the session manager names it."},
    {"style", "style", "Widget style, such as Fusion."},
    {"stylesheet", "file", "Qt style sheet file to apply to every window."},
    {"reverse", nullptr, "Lays the windows out right to left (a debugging aid)."},
    {"widgetcount", nullptr,
     "At quit, writes a debug message of how many widgets were left and the most there were "
     "at once."},
    {"nograb", nullptr, "On X11, never grabs the mouse or the keyboard."},
    {"dograb", nullptr, "On X11, grabs them even when running under a debugger."},
});

// The Qt options' part of --help-all: one option a line, the description in a column of its own,
// wrapped to 80 columns as the rest of the help is.
QString qtOptionsHelp()
{
    const auto synopsis = [](const QtOption &option) {
        QString text = QStringLiteral("  -") + QLatin1String(option.name);
        if (option.value)
            text += QStringLiteral(" <") + QLatin1String(option.value) + QLatin1Char('>');
        return text;
    };
    qsizetype column = 0;
    for (const QtOption &option : kQtOptions)
        column = std::max(column, synopsis(option).size() + 2);
    constexpr qsizetype kWidth = 79;
    QString help
        = QStringLiteral("\nQt options, written with one dash or two and passed on to Qt:\n");
    for (const QtOption &option : kQtOptions) {
        QString line = synopsis(option).leftJustified(column);
        qsizetype lineStart = 0;
        bool first = true;
        for (const QString &word : QString::fromLatin1(option.description).split(u' ')) {
            if (!first && line.size() - lineStart + 1 + word.size() > kWidth) {
                line += QLatin1Char('\n');
                lineStart = line.size();
                line += QString(column, u' ');
                first = true;
            }
            if (!first)
                line += QLatin1Char(' ');
            line += word;
            first = false;
        }
        help += line + QLatin1Char('\n');
    }
    return help;
}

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
    for (const QtOption &option : kQtOptions) {
        QCommandLineOption qtOption(QString::fromLatin1(option.name), QString(),
                                    option.value ? QString::fromLatin1(option.value) : QString());
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    // Qt 6 no longer acts on -sync; it is still taken, so that a command line that had it starts.
    QCommandLineOption sync(QStringLiteral("sync"));
    sync.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(sync);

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
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return {0, {}, {}};
    }
    if (parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText() + qtOptionsHelp()), stdout);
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

// True when the user (or a test) chose Qt's platform: QT_QPA_PLATFORM or -platform.
bool platformChosen(const CommandLine &commandLine)
{
    return !commandLine.platform.isEmpty() || !environmentText("QT_QPA_PLATFORM").isEmpty();
}

// Why no window could be shown, or nothing when an X display is there to try. Qt itself would end
// the program with an abort and advice to reinstall it. The windows rely on X (their window types,
// their placement, the busy wheel's frames on the server), so a Wayland session is used through
// its X server; a platform that the user or a test chose is left to Qt. The X display is opened
// once to see that it answers.
QString missingDisplay(const CommandLine &commandLine)
{
    if (platformChosen(commandLine))
        return {};
    const QString display
        = commandLine.display.isEmpty() ? environmentText("DISPLAY") : commandLine.display;
    if (display.isEmpty() && !environmentText("WAYLAND_DISPLAY").isEmpty())
        return QStringLiteral("there is no X display: WAYLAND_DISPLAY is set but DISPLAY is not "
                              "(the Wayland session offers no X server)");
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

    // On a Wayland desktop Qt would pick its Wayland platform; the program runs through the
    // session's X server instead. The choice goes on the command line rather than into the
    // environment, which programs started from this one would inherit.
    std::vector<char *> arguments(argv, argv + argc);
    char platformOption[] = "-platform";
    char xcb[] = "xcb";
    if (!platformChosen(commandLine)) {
        arguments.push_back(platformOption);
        arguments.push_back(xcb);
    }
    arguments.push_back(nullptr);
    int argumentCount = static_cast<int>(arguments.size()) - 1;
    // The windows' pictures go to the X server in the request stream rather than through shared
    // memory. With shared memory, Qt waits for the server to have read a window's picture before
    // it paints that window again, a round trip of the X connection's reader thread and the main
    // thread at every repaint of every window; the pictures of these small windows travel as
    // cheaply as the wait costs. Programs started from this one do not inherit the setting unless
    // the user had set it already.
    const bool sharedMemoryChosen = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!sharedMemoryChosen)
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication qtApplication(argumentCount, arguments.data());
    if (!sharedMemoryChosen)
        qunsetenv("QT_XCB_NO_MITSHM");
    installProgramIdentity();
    QGuiApplication::setDesktopFileName(QStringLiteral("cirrulon"));
    // The tray icon takes the application's icon too.
    QApplication::setWindowIcon(programIcon());
    // Quitting always runs the quit sequence, also when the last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    layoutFont::apply();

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
