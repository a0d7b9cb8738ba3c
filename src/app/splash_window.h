#pragma once

#include "shared_instance.h"

#include <QString>
#include <QWidget>

class QLabel;
class Timer;

// The application's version as the program's bundle states it.
struct VersionRecord
{
    int MajorVersion = 0;
    int MinorVersion = 0;
    int BugVersion = 0;
    int NonReleaseVersion = 0;
    // 0 development, 1 alpha, 2 beta, 3 release.
    int StageCode = 3;
    QString LongVersion;
};

// The record of a released version given as "major.minor.bug[.nonrelease]".
VersionRecord versionRecordFor(const QString &version);

// "2.1 b": major and minor version with the stage letter.
QString shortVersionText(const VersionRecord &version);
// "Full version: 2.1.3.4 Beta".
QString fullVersionText(const VersionRecord &version);

// The splash picture with the version, first on screen at start-up and later the About box. Its
// start-up step shows the main monitor (and the first-run window while the preferences ask for
// it) and closes the splash; it runs eight seconds after the window opened, or at once on a key
// press or a click. As the About box the timer is stopped, so only a key or a click runs it.
// Reach it through instance() (which opens it) or existing() (null while closed).
class splash : public QWidget, public SharedInstance<splash>
{
    Q_OBJECT
public:
    // The default window of the start-up.
    static void showAtStartup();

    // The application's version (QCoreApplication::applicationVersion) unless set here.
    static void setVersionRecord(const VersionRecord &version);
    static VersionRecord versionRecord();

    ~splash() override;

    void Event_Open();
    bool isClosed() const { return m_closed; }

    Timer *Timer1() const { return m_timer1; }
    void Timer1_Action();
    // True: the key is consumed.
    bool Event_KeyDown(const QString &key);
    // True: the window wants the release of the button.
    bool Event_MouseDown(int x, int y);
    void Event_MouseUp(int x, int y);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class SharedInstance<splash>;
    splash();
    void Layout();
    void CreateControls();
    void startup();
    void Event_Close();

    QLabel *lbl_version = nullptr;
    Timer *m_timer1 = nullptr;
    // The picture once painted; let go of with the window, as nothing else shows it.
    const QImage *m_picture = nullptr;
    bool m_closed = false;
};
