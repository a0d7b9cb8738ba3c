#pragma once

#include "shell_hooks.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class ButtonEnablerTimer;
class FiberTask;
class Thread;
class Timer;
class plist;
class quickPortTestThread;

// The application as a whole: its start-up when the event loop is about to run, the objects that
// live for the run (preferences, timers, the console's port, the threads), and its quit.
class Application : public QObject
{
    Q_OBJECT
public:
    explicit Application(QObject *parent = nullptr);
    ~Application() override;

    // Shows the default window, the splash; the start-up glue does this just before the Open
    // event.
    void makeDefaultView();
    // The application's Open event: the whole start-up, once.
    void Event_Open();

    // Quits: no poll starts any more, the windows are asked to close (a window that refuses keeps
    // the program running until its work ends and it is asked again), then the preferences are
    // saved, a poll under way is given a moment to store its reading, the pending log is written,
    // and quitFinished is emitted. A quit that cannot finish
    // its close steps within the bound is finished anyway.
    void quit();
    bool isQuitting() const { return m_quitRequested; }

    // "com.Pelorant.cirrulon.plist" in the user's configuration folder.
    static QString preferencesFilePath();

    // How long the close steps may take before the quit is finished without them.
    static constexpr int kQuitBoundMs = 5000;

signals:
    // The quit is done; the event loop may end.
    void quitFinished();

private:
    void appStartup();
    void preparePictures();
    void loadServicePasswords();
    bool closeWindows();
    void continueQuit();
    // The application's Close event: runs in a fiber.
    void Event_Close();
    void finishQuit();

    ShellHooks m_hooks;
    std::unique_ptr<plist> m_prefs;
    std::unique_ptr<ButtonEnablerTimer> m_buttonEnabler;
    std::unique_ptr<Timer> m_refresh;
    std::unique_ptr<Timer> m_settingsChangedRefresh;
    std::unique_ptr<Timer> m_webServicesRefresh;
    std::unique_ptr<quickPortTestThread> m_portTest;
    std::unique_ptr<FiberTask> m_closeSteps;

    bool m_started = false;
    bool m_quitRequested = false;
    bool m_closing = false;
    bool m_finished = false;
    QTimer m_quitRetry;
    QTimer m_quitBound;
};
