#pragma once

#include "settings_model.h"
#include "settings_test_thread.h"
#include "settings_value.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class BusyWheel;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class SerialPort;

// The settings sheet: the console's port and its test, the polling interval, the station's
// position, units, optional sensors, web services and the log file. OK applies everything to the
// running program and writes the whole preferences tree; Cancel applies nothing. One sheet at a
// time; each showing makes a new one that fills itself from the running state.
class settings : public QDialog, private SettingsTestThread::Fields
{
    Q_OBJECT
public:
    settings();
    ~settings() override;

    // The open sheet, made and filled (not shown) when none is open.
    static settings *instance();
    static settings *existing();

    // Shows the sheet window-modal over its parent, the main monitor.
    void ShowWithin(QWidget *parentWindow);
    bool isClosed() const { return m_closed; }

    void Event_Open();

    bool portTestSuccess = false;
    std::shared_ptr<SerialPort> tempPort;
    bool wasMainOpen = false;

    // The coordinate fields' key filter: True consumes the key.
    static bool coordinateKeyRefused(const QString &key);
    // The coordinate fields' text after they lose the focus: the leading number, four decimals.
    static QString coordinateReformat(const QString &text);
    // The coordinate fields' filter for text that arrives other than by typing.
    static QString coordinateFiltered(const QString &text);

    // The name of the Remote tab's switch for an upload service, by the service's node; null for a
    // node the sheet has no row for.
    static const char *serviceSwitchName(std::string_view node);

    // Handlers, named after their control and event.
    void pop_port_Change();
    void pop_baud_Change();
    void btn_Test_Action();
    void cbox_CWOP_Action();
    void cbox_WUPWS_Action();
    void cbox_WFY_Action();
    void tbox_latitude_LostFocus();
    void tbox_longitude_LostFocus();
    void btn_coordinates_Action();
    void btn_getLogfileName_Action();
    void cbox_logfile_Action();
    void btn_getSQLFileName_Action();
    void btn_getGraphicsFolderName_Action();
    void cbox_roku_Action();
    void cbox_twitter_Action();
    void btn_OK_Action();
    void btn_cancel_Action();
    void Event_Close();

    SettingsTestThread *mySettingsTest() const { return m_settingsTest; }

    // Shows a value in the controls; collect reads the value the controls show back. Settings the
    // sheet does not show or take back (the upload times, a password nobody typed, the line
    // settings without a passed port test) keep their values in force.
    void fill(const SettingsValue &value);
    SettingsValue collect();

    // Controls, named as the sheet names them.
    QTabWidget *tabpanel_settings = nullptr;
    BusyWheel *ChasingArrows1 = nullptr;
    QLabel *lbl_waitfortest = nullptr;
    QPushButton *btn_cancel = nullptr;
    QPushButton *btn_OK = nullptr;

    QComboBox *pop_port = nullptr;
    QComboBox *pop_baud = nullptr;
    QPushButton *btn_Test = nullptr;
    QComboBox *pop_RefreshInterval = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    // Two lines high, so that a failed test's cause shows whole.
    QPlainTextEdit *tbox_test = nullptr;
    QLineEdit *tbox_devtype = nullptr;
    QLineEdit *tbox_ver = nullptr;
    QLineEdit *tbox_diag = nullptr;
    QLineEdit *tbox_receivers = nullptr;
    QLineEdit *tbox_consoletime = nullptr;
    QLineEdit *tbox_latitude = nullptr;
    std::array<QRadioButton *, 2> rbtn_lat{};
    QLineEdit *tbox_longitude = nullptr;
    std::array<QRadioButton *, 2> rbtn_long{};
    QPushButton *btn_coordinates = nullptr;

    std::array<QRadioButton *, 2> rbtn_units_temp{};
    std::array<QRadioButton *, 2> rbtn_units_rain{};
    std::array<QRadioButton *, 2> rbtn_units_wind{};
    std::array<QRadioButton *, 2> rbtn_units_pressure{};

    std::array<QCheckBox *, 4> cbox_leaf_temp{};
    std::array<QCheckBox *, 4> cbox_leaf_wet{};
    std::array<QCheckBox *, 4> cbox_soil_temp{};
    std::array<QCheckBox *, 4> cbox_soil_wet{};
    std::array<QCheckBox *, 7> cbox_extra_temp{};
    QCheckBox *cbox_uv = nullptr;
    QCheckBox *cbox_solar = nullptr;

    // The upload services' controls are the service rows' (m_services), found by their names.
    QComboBox *ddown_twitter = nullptr;
    QComboBox *pop_WebServicesRefresh = nullptr;

    QCheckBox *cbox_logfile = nullptr;
    QLineEdit *tbox_logfile = nullptr;
    QPushButton *btn_getLogfileName = nullptr;
    QLabel *lbl_logFormat = nullptr;
    QComboBox *pop_logFormat = nullptr;
    QCheckBox *cbox_CSVHeader = nullptr;
    QCheckBox *cbox_SQL = nullptr;
    QLineEdit *tbox_SQLdb = nullptr;
    QPushButton *btn_getSQLFileName = nullptr;
    QCheckBox *cbox_SaveGraphics = nullptr;
    QLineEdit *tbox_graphicsFolder = nullptr;
    QPushButton *btn_getGraphicsFolderName = nullptr;
    QCheckBox *cbox_speakconditions = nullptr;
    QComboBox *pop_speakingInterval = nullptr;
    QCheckBox *cbox_Growl = nullptr;

protected:
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();

    void acceptSettings();
    void toggle_WUPWS();
    void toggle_CWOP();
    void toggle_WFY();
    void SettingsTest();
    void toggle_Roku();
    void toggle_Twitter();
    // Enables the service's controls while its switch is on.
    void toggleService(std::size_t service);
    void closeSheet();

    // The port test's view of the sheet.
    int portRow() const override;
    int baudRow() const override;
    void setTesting(bool testing) override;
    QString fieldText(Field field) const override;
    void setFieldText(Field field, const QString &text) override;
    void setTestOutcome(bool passed, const std::shared_ptr<SerialPort> &port) override;
    // The one-line result fields; none for the basic test's.
    QLineEdit *resultField(Field field) const;

    SettingsTestThread *m_settingsTest = nullptr;
    QPointer<QWidget> m_mainMonitor;
    bool m_closed = false;
    // One upload service's controls on the Remote tab, at its row of the service table: its
    // switch, its ID (or address) field, its password field and its last upload's time where it
    // has them, and every control its switch enables.
    struct ServiceControls
    {
        QCheckBox *enable = nullptr;
        QLineEdit *id = nullptr;
        QLineEdit *password = nullptr;
        QLabel *lastLabel = nullptr;
        QLabel *lastTime = nullptr;
        std::vector<QWidget *> enabledBySwitch;
        // The ID as the sheet showed it, to tell a changed ID at OK.
        QString shownId;
    };
    std::array<ServiceControls, kUploadServiceCount> m_services;
    // A running period that the interval popups list in an extra row, placed by its length among
    // the listed ones; 0 and -1 when there is none.
    int m_keptRefreshPeriod = 0;
    int m_keptUploadPeriod = 0;
    int m_keptRefreshRow = -1;
    int m_keptUploadRow = -1;
};
