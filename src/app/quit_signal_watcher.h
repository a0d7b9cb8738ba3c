#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a signal on the event loop, so that a service manager, a script or
// Ctrl+C ends the program through its normal quit, preferences saved.
class QuitSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignalWatcher(QObject *parent = nullptr);
    ~QuitSignalWatcher() override;

signals:
    void quitRequested();

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
