#include "application.h"
#include "quit_signal_watcher.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cirrulon"));
    QApplication::setOrganizationDomain(QStringLiteral("Pelorant.com"));
    // Quitting always runs the quit sequence, also when the last window closes.
    QApplication::setQuitOnLastWindowClosed(false);

    Application application;
    QuitSignalWatcher quitSignals;
    QObject::connect(&quitSignals, &QuitSignalWatcher::quitRequested, &application,
                     &Application::quit);
    QObject::connect(&application, &Application::quitFinished, &qtApplication,
                     &QCoreApplication::quit, Qt::QueuedConnection);

    application.makeDefaultView();
    application.Event_Open();
    return QApplication::exec();
}
