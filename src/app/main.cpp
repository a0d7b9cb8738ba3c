#include "application.h"
#include "control_placer.h"
#include "menu_bar.h"
#include "quit_signal_watcher.h"
#include "scripting_interface.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cirrulon"));
    QApplication::setOrganizationDomain(QStringLiteral("Pelorant.com"));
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
