#pragma once

#include "shared_instance.h"

#include <QUrl>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

// "Welcome to Cirrulon": tips for a new user, a way to the settings sheet and to the maker's web
// page, and a box that turns the window off for later starts (settingsModel::setFirstRun). The
// splash shows it while settingsModel::firstRun() is true. Reach it through instance() (which
// opens it) or existing().
class firstRun : public QWidget, public SharedInstance<firstRun>
{
    Q_OBJECT
public:
    // The maker's web page that "Go To Website" opens.
    static QUrl websiteAddress();

    void Event_Open() { }
    bool isClosed() const { return m_closed; }

    void PushButton1_Action();
    void PushButton2_Action();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    friend class SharedInstance<firstRun>;
    firstRun();
    void Layout();
    void CreateControls();
    void Event_Close();

    QLabel *StaticText1 = nullptr;
    QLabel *StaticText2 = nullptr;
    QPushButton *PushButton1 = nullptr;
    QCheckBox *cbox_dontshowagain = nullptr;
    QPushButton *PushButton2 = nullptr;
    QLabel *StaticText3 = nullptr;
    QLabel *StaticText4 = nullptr;
    QFrame *Separator1 = nullptr;
    QFrame *Separator2 = nullptr;
    QFrame *Separator3 = nullptr;
    QFrame *Separator4 = nullptr;
    bool m_closed = false;
};
