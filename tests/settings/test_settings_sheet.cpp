/*
 * Exercises the settings sheet through its widgets and through the app state it reads and writes,
 * using the SettingsSheetTest fixture's timers (m_refresh, m_upload, m_changed), preferences tree,
 * keyring map, trace and saved-key listing. Most tests open the sheet with settings::instance(),
 * which fills it from the running state. They then drive its controls or call btn_OK_Action or
 * btn_cancel_Action, and check the timers, the app fields and the sorted keys that were written.
 * Tests that open the sheet more than once flush DeferredDelete events between openings, so the
 * closed sheet is gone before the next instance() call. Layout tests show the sheet and compare
 * widget geometry; the port tests run a ConsoleSimulator and wait on the sheet's test thread.
 */
#include "settings_fixture.h"

#include "app.h"
#include "busy_wheel.h"
#include "console_simulator.h"
#include "serial_port.h"
#include "settings_values.h"
#include "upload_services.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

namespace {

using settingsvalues::kCWOP;
using settingsvalues::kRoku;
using settingsvalues::kTwitter;
using settingsvalues::kWFY;
using settingsvalues::kWUPWS;

// A control of the sheet by its name.
template<class W>
W *named(const QObject &sheet, const char *name)
{
    // findChild searches every descendant by object name and gives null when nothing matches or
    // the match is not a W, so callers that dereference the result rely on the name existing with
    // that type.
    return sheet.findChild<W *>(QLatin1String(name));
}

// Gives the tab page that holds control, or null for controls outside every page, such as the OK
// and Cancel buttons and the wait indicator on the window itself.
QWidget *tabOf(const settings &sheet, const QWidget *control)
{
    // isAncestorOf walks the whole parent chain, so controls nested inside group boxes still
    // resolve to their page.
    for (int i = 0; i < sheet.tabpanel_settings->count(); ++i) {
        QWidget *page = sheet.tabpanel_settings->widget(i);
        if (page->isAncestorOf(control))
            return page;
    }
    return nullptr;
}

// Maps a control to its tab caption, with "window" standing for any control outside the pages; the
// same key is used in the expected table of EveryControlByNameOnItsTab.
QString tabName(const settings &sheet, const QWidget *control)
{
    const QWidget *page = tabOf(sheet, control);
    return page ? sheet.tabpanel_settings->tabText(sheet.tabpanel_settings->indexOf(page))
                : QStringLiteral("window");
}

// Picks a popup's row by its caption, as a user does.
void chooseRow(QComboBox *popup, const char *caption)
{
    // findText matches the whole caption exactly and gives -1 for a missing row. ASSERT_GE in a
    // void helper returns only from the helper, so it reports the missing caption and skips
    // setCurrentIndex(-1), which would leave the popup with no row.
    const int row = popup->findText(QString::fromUtf8(caption));
    ASSERT_GE(row, 0) << caption;
    popup->setCurrentIndex(row);
}

// Lists the captions in row order, extra rows included, so a popup's whole list can be compared at
// once.
QStringList rowsOf(const QComboBox *popup)
{
    QStringList rows;
    for (int i = 0; i < popup->count(); ++i)
        rows << popup->itemText(i);
    return rows;
}

} // namespace

// Checks that each named control exists exactly once and on the expected tab, that the radio
// arrays pair their buttons with captions, and the window's fixed geometry.
TEST_F(SettingsSheetTest, EveryControlByNameOnItsTab)
{
    // Constructed directly rather than through instance(), so nothing is filled from the running
    // state; only names and layout are checked here.
    settings sheet;
    const std::map<QString, QStringList> controls{
        {"window", {"ChasingArrows1", "lbl_waitfortest", "btn_cancel", "btn_OK"}},
        {"Device",
         {"StaticText1",
          "pop_port",
          "StaticText2",
          "pop_baud",
          "btn_Test",
          "StaticText19",
          "pop_RefreshInterval",
          "GroupBox1",
          "StaticText3",
          "tbox_test",
          "StaticText7",
          "tbox_devtype",
          "StaticText6",
          "tbox_ver",
          "StaticText4",
          "tbox_diag",
          "StaticText5",
          "tbox_receivers",
          "StaticText16",
          "tbox_consoletime",
          "StaticText17",
          "tbox_latitude",
          "Canvas1",
          "StaticText18",
          "tbox_longitude",
          "Canvas2",
          "btn_coordinates"}},
        {"Units", {"GroupBox9", "GroupBox8", "GroupBox6", "GroupBox7", "StaticText14"}},
        {"Sensors",
         {"StaticText13", "GroupBox3", "GroupBox4", "GroupBox5", "cbox_leaf_temp_1",
          "cbox_leaf_temp_4", "cbox_leaf_wet_1", "cbox_leaf_wet_4", "cbox_soil_temp_1",
          "cbox_soil_temp_4", "cbox_soil_wet_1", "cbox_soil_wet_4", "cbox_uv", "cbox_solar",
          "cbox_extra_temp_1", "cbox_extra_temp_7"}},
        {"Remote", {"cbox_CWOP",         "lbl_CWOPID",         "tbox_CWOPID",
                    "lbl_CWOPlastlabel", "lbl_CWOPlasttime",   "cbox_WUPWS",
                    "lbl_WUPWSID",       "tbox_WUPWSID",       "lbl_WUPWSpass",
                    "tbox_WUPWSpass",    "lbl_WUPWSlastlabel", "lbl_WUPWSlasttime",
                    "cbox_WFY",          "lbl_WFYID",          "tbox_WFYID",
                    "lbl_WFYpass",       "tbox_WFYpass",       "lbl_WFYlastlabel",
                    "lbl_WFYlasttime",   "cbox_roku",          "lbl_RokuAddress",
                    "tbox_RokuAddress",  "cbox_twitter",       "lbl_TwitID",
                    "tbox_TwitID",       "ddown_twitter",      "lbl_TwitPass",
                    "tbox_TwitPass",     "lbl_Twitlastlabel",  "lbl_Twitlasttime",
                    "Separator1",        "StaticText9",        "pop_WebServicesRefresh"}},
        {"Local",
         {"cbox_logfile", "tbox_logfile", "btn_getLogfileName", "lbl_logFormat", "pop_logFormat",
          "cbox_CSVHeader", "cbox_SQL", "tbox_SQLdb", "btn_getSQLFileName", "cbox_SaveGraphics",
          "tbox_graphicsFolder", "btn_getGraphicsFolderName", "cbox_speakconditions",
          "pop_speakingInterval", "cbox_Growl"}},
    };
    // std::map iterates its tabs in key order, not in tab order; the tab a control sits on is
    // found through tabName for each one.
    for (const auto &[tab, names] : controls) {
        for (const QString &name : names) {
            // findChildren matches every descendant with the name, so requiring exactly one
            // catches a duplicated name, for which named() would return just one of the matches.
            const QList<QWidget *> found = sheet.findChildren<QWidget *>(name);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            EXPECT_EQ(tabName(sheet, found[0]), tab) << name.toStdString();
        }
    }
    // Each radio array shares one object name between its two buttons; the captions list is
    // indexed by each button's "index" property, so the check does not depend on the order
    // findChildren returns them in.
    const std::map<QString, QStringList> arrays{
        {"rbtn_lat", {"North", "South"}},
        {"rbtn_long", {"West", "East"}},
        {"rbtn_units_temp", {"Fahrenheit", "Celsius"}},
        {"rbtn_units_rain", {"Inches", "Millimeters"}},
        {"rbtn_units_wind", {"MPH", "KPH"}},
        {"rbtn_units_pressure", {"inches Hg", "millibars"}}};
    for (const auto &[name, captions] : arrays) {
        const QList<QRadioButton *> members = sheet.findChildren<QRadioButton *>(name);
        ASSERT_EQ(members.size(), 2) << name.toStdString();
        for (QRadioButton *member : members)
            EXPECT_EQ(member->text(), captions[member->property("index").toInt()]);
    }
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Settings"));
    // Fixed pixel layout: the tab panel ends at y 8 + 482 = 490 and the OK button starts at y 502,
    // leaving a 12-pixel gap above the button row in the 534-pixel-high window.
    EXPECT_EQ(sheet.size(), QSize(466, 534));
    EXPECT_EQ(sheet.tabpanel_settings->geometry(), QRect(5, 8, 456, 482));
    EXPECT_EQ(sheet.btn_OK->geometry(), QRect(383, 502, 69, 20));
    // A freshly built sheet opens on its first tab.
    EXPECT_EQ(sheet.tabpanel_settings->currentIndex(), 0);
}

// Each tab shows every control whole: a tab that gains rows, as the Remote tab does with each
// upload service, must still hold them all inside its page.
TEST_F(SettingsSheetTest, EveryVisibleControlLiesInsideItsPage)
{
    // Shown and exposed so every layout has run and the pages have real sizes before any geometry
    // is read.
    settings *sheet = settings::instance();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTabWidget *tabs = sheet->tabpanel_settings;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        // Making the tab current is what shows its page; a hidden page would fail isVisible and
        // would hide all its controls from the check.
        tabs->setCurrentIndex(tab);
        QWidget *page = tabs->widget(tab);
        ASSERT_TRUE(page->isVisible()) << tabs->tabText(tab).toStdString();
        const QRect inside = page->rect();
        ASSERT_FALSE(inside.isEmpty()) << tabs->tabText(tab).toStdString();
        int checked = 0;
        // The search is recursive, so controls inside group boxes are measured too, each mapped
        // into page coordinates.
        for (const QWidget *control : page->findChildren<QWidget *>()) {
            // Top-level windows owned by controls, such as a combo box's popup list, do not lie on
            // the page, and hidden controls take up no visible room, so both are skipped.
            if (control->isWindow() || !control->isVisible())
                continue;
            ++checked;
            // mapTo adds up the offsets of every parent up to the page; a control at 10,10 inside
            // a group box at 20,30 gives a frame at 30,40.
            const QRect frame(control->mapTo(page, QPoint(0, 0)), control->size());
            // QRect::contains with a rectangle needs the whole frame inside, so one pixel over any
            // edge fails and the message names the control, its class and its frame.
            EXPECT_TRUE(inside.contains(frame))
                << tabs->tabText(tab).toStdString() << " " << control->objectName().toStdString()
                << " (" << control->metaObject()->className() << ") at " << frame.x() << ","
                << frame.y() << " " << frame.width() << "x" << frame.height()
                << " outside the page's " << inside.width() << "x" << inside.height();
        }
        // Guards against a page whose controls are all hidden passing with nothing checked.
        EXPECT_GT(checked, 0) << tabs->tabText(tab).toStdString();
    }
}

// A sheet built directly, without instance(), keeps its design-time values: no ports listed,
// default popup rows, neither hemisphere chosen, the first unit of each pair, and no test thread
// yet.
TEST_F(SettingsSheetTest, DesignStateBeforeOpening)
{
    settings sheet;
    EXPECT_EQ(sheet.pop_port->count(), 0);
    EXPECT_EQ(sheet.pop_baud->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(sheet.pop_WebServicesRefresh->currentText(), QStringLiteral("15 minutes"));
    EXPECT_EQ(sheet.pop_RefreshInterval->currentText(), QStringLiteral("5 minutes"));
    EXPECT_FALSE(sheet.rbtn_lat[0]->isChecked() || sheet.rbtn_lat[1]->isChecked());
    EXPECT_FALSE(sheet.rbtn_long[0]->isChecked() || sheet.rbtn_long[1]->isChecked());
    EXPECT_TRUE(sheet.rbtn_units_temp[0]->isChecked() && sheet.rbtn_units_rain[0]->isChecked()
                && sheet.rbtn_units_wind[0]->isChecked()
                && sheet.rbtn_units_pressure[0]->isChecked());
    EXPECT_TRUE(sheet.cbox_CSVHeader->isChecked());
    // The CSV header box starts checked but disabled; ServiceAndLogToggles shows that enabling the
    // log file enables it.
    EXPECT_FALSE(sheet.cbox_CSVHeader->isEnabled());
    // Enabled yet read-only at design time; OpenFillsFromTheRunningState shows it disabled once
    // the log file is off.
    EXPECT_TRUE(sheet.tbox_logfile->isEnabled());
    EXPECT_TRUE(sheet.tbox_logfile->isReadOnly());
    EXPECT_TRUE(sheet.tbox_test->isReadOnly());
    EXPECT_TRUE(sheet.ChasingArrows1->isHidden());
    EXPECT_TRUE(sheet.lbl_waitfortest->isHidden());
    EXPECT_FALSE(named<QLineEdit>(sheet, "tbox_TwitID")->isEnabled());
    EXPECT_FALSE(sheet.ddown_twitter->isEnabled());
    EXPECT_TRUE(named<QCheckBox>(sheet, "cbox_twitter")->isEnabled());
    EXPECT_EQ(named<QLineEdit>(sheet, "tbox_WUPWSpass")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(sheet.btn_OK->isDefault());
    // mySettingsTest() is tested as a pointer: null here, while a sheet opened through instance()
    // has one that is not running.
    EXPECT_FALSE(sheet.portTestSuccess);
    EXPECT_FALSE(sheet.mySettingsTest());
}

// Sets the app state, accounts, timers and the preferences tree, then opens the sheet through
// instance() and checks that each control shows them.
TEST_F(SettingsSheetTest, OpenFillsFromTheRunningState)
{
    // A colon-separated list of ports for the port popup; with three listed, row 2 reads
    // /dev/cirrulon-c.
    qputenv("CIRRULON_SERIAL_PORTS", "/dev/cirrulon-a:/dev/cirrulon-b:/dev/cirrulon-c");
    App &a = app();
    // The master port named after the second listed port, together with haveSerialPort, is what
    // selects row 1; PortListWithoutConsoleOrPorts shows row 0 when haveSerialPort is false.
    a.masterPort = std::make_unique<SerialPort>();
    a.masterPort->setPortName(QStringLiteral("/dev/cirrulon-b"));
    a.haveSerialPort = true;
    a.sensors.uv = true;
    // Array positions carry over to the controls: leafWetness[2] appears as cbox_leaf_wet[2] and
    // extraTemp[6] as cbox_extra_temp[6].
    a.sensors.leafWetness[2] = true;
    a.sensors.extraTemp[6] = true;
    a.units.celsius = true;
    a.units.millibars = true;
    app().settings.logfileEnabled = false;
    app().settings.logfileName = m_dir.filePath(QStringLiteral("history.csv"));
    // "TSV" is expected to select row 2 of pop_logFormat; OkWritesTheWholeTreeAndApplies shows row
    // 1 saving "SSV".
    app().settings.logfileFormat = QStringLiteral("TSV");
    app().settings.csvHeader = false;
    exportWeather::account(u"WeatherUnderground").enabled = true;
    exportWeather::account(u"WeatherUnderground").ID = QStringLiteral("KXYZ1");
    exportWeather::account(u"WeatherUnderground").password = QStringLiteral("pw");
    exportWeather::account(u"WeatherUnderground").lastupdated = QStringLiteral("Never");
    exportWeather::account(u"Twitter").enabled = false;
    // Status type 3 shows as the "Alternate" row, and picking row 3 saves 3, so the popup index
    // and the stored type line up.
    app().settings.twitterStatusType = 3;
    exportWeather::account(u"Twitter").lastupdated = QStringLiteral("9:00 1/2/26");
    // Periods are in milliseconds: 7200000 is 2 hours and 1800000 is 30 minutes, and those are the
    // rows expected.
    m_upload.setPeriod(7200000);
    m_refresh.setPeriod(1800000);
    // Only Latitude and North exist under Location; North false selects rbtn_lat[1], and the
    // absent West and Longitude keys are filled in with defaults on opening.
    m_prefs->root->child(QStringLiteral("Location"))->SetString(QStringLiteral("Latitude"), "45.5");
    m_prefs->root->child(QStringLiteral("Location"))->SetBoolean(QStringLiteral("North"), false);

    settings *sheet = settings::instance();
    ASSERT_TRUE(sheet);
    // While the sheet is open, instance() keeps returning the same sheet.
    EXPECT_EQ(settings::instance(), sheet);
    EXPECT_TRUE(a.isOpen_Settings());
    // The system's own ports follow the listed ones.
    ASSERT_GE(sheet->pop_port->count(), 3);
    EXPECT_EQ(sheet->pop_port->itemText(2), QStringLiteral("/dev/cirrulon-c"));
    EXPECT_EQ(sheet->pop_port->currentIndex(), 1);
    // The fixture captures the sheet's trace output; this line names the matched row index.
    EXPECT_TRUE(m_trace.contains(QStringLiteral("settings: open: serialPort 1 matched")));
    EXPECT_FALSE(sheet->cbox_logfile->isChecked());
    EXPECT_EQ(sheet->tbox_logfile->text(), app().settings.logfileName);
    // With the log file off, its name field and format popup are disabled while still showing the
    // stored values.
    EXPECT_FALSE(sheet->tbox_logfile->isEnabled());
    EXPECT_FALSE(sheet->pop_logFormat->isEnabled());
    EXPECT_EQ(sheet->pop_logFormat->currentIndex(), 2);
    EXPECT_FALSE(sheet->cbox_CSVHeader->isChecked());
    EXPECT_EQ(sheet->pop_RefreshInterval->currentText(), QStringLiteral("30 minutes"));
    EXPECT_EQ(sheet->pop_WebServicesRefresh->currentText(), QStringLiteral("2 hours"));
    EXPECT_EQ(sheet->pop_baud->currentText(), QStringLiteral("19200"));
    EXPECT_TRUE(sheet->cbox_uv->isChecked());
    EXPECT_FALSE(sheet->cbox_solar->isChecked());
    EXPECT_TRUE(sheet->cbox_leaf_wet[2]->isChecked());
    EXPECT_TRUE(sheet->cbox_extra_temp[6]->isChecked());
    EXPECT_TRUE(sheet->rbtn_units_temp[1]->isChecked());
    EXPECT_TRUE(sheet->rbtn_units_rain[0]->isChecked());
    EXPECT_TRUE(sheet->rbtn_units_wind[0]->isChecked());
    EXPECT_TRUE(sheet->rbtn_units_pressure[1]->isChecked());
    EXPECT_TRUE(named<QCheckBox>(*sheet, "cbox_WUPWS")->isChecked());
    EXPECT_EQ(named<QLineEdit>(*sheet, "tbox_WUPWSID")->text(), QStringLiteral("KXYZ1"));
    EXPECT_EQ(named<QLineEdit>(*sheet, "tbox_WUPWSpass")->text(), QStringLiteral("pw"));
    EXPECT_EQ(named<QLabel>(*sheet, "lbl_WUPWSlasttime")->text(), QStringLiteral("Never"));
    EXPECT_TRUE(named<QLineEdit>(*sheet, "tbox_WUPWSID")->isEnabled());
    EXPECT_TRUE(named<QLabel>(*sheet, "lbl_WUPWSlasttime")->isEnabled());
    EXPECT_EQ(sheet->ddown_twitter->currentText(), QStringLiteral("Alternate"));
    EXPECT_EQ(named<QLabel>(*sheet, "lbl_Twitlasttime")->text(), QStringLiteral("9:00 1/2/26"));
    EXPECT_FALSE(sheet->ddown_twitter->isEnabled());
    EXPECT_EQ(sheet->tbox_latitude->text(), QStringLiteral("45.5"));
    EXPECT_TRUE(sheet->rbtn_lat[1]->isChecked());
    EXPECT_FALSE(sheet->rbtn_lat[0]->isChecked());
    // West was never set, yet rbtn_long[0] is checked and the longitude field is empty.
    EXPECT_TRUE(sheet->rbtn_long[0]->isChecked());
    EXPECT_TRUE(sheet->tbox_longitude->text().isEmpty());
    // The missing keys were added to the tree with their defaults.
    EXPECT_TRUE(m_prefs->root->child(QStringLiteral("Location"))->Exists(QStringLiteral("West")));
    // Opening creates the port test thread but does not start it.
    EXPECT_TRUE(sheet->mySettingsTest());
    EXPECT_EQ(sheet->mySettingsTest()->State(), Thread::NotRunning);
    EXPECT_FALSE(sheet->portTestSuccess);
}

// With haveSerialPort false, the master port's name is not matched against the list and row 0 is
// chosen instead; Cancel closes the sheet before the test ends.
TEST_F(SettingsSheetTest, PortListWithoutConsoleOrPorts)
{
    qputenv("CIRRULON_SERIAL_PORTS", "/dev/cirrulon-a:/dev/cirrulon-b");
    app().masterPort = std::make_unique<SerialPort>();
    app().masterPort->setPortName(QStringLiteral("/dev/cirrulon-b"));
    app().haveSerialPort = false;
    settings *sheet = settings::instance();
    EXPECT_EQ(sheet->pop_port->currentIndex(), 0);
    sheet->btn_cancel_Action();
}

// The cause of a failed test reads whole in the basic test's field, wrapped onto its second line;
// the rows under it and the rest of the tab keep clear of it.
TEST_F(SettingsSheetTest, ALongTestResultShowsWhole)
{
    // Shown and exposed so the test field has its real width and height before wrapping is
    // measured.
    settings *sheet = settings::instance();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    const QString cause = QStringLiteral(
        "Connection Failure: permission denied (add the user to the dialout group)");
    // The text is wider than the field's viewport, which is checked next, so the field must wrap
    // it onto a second line.
    sheet->tbox_test->setPlainText(cause);
    QCoreApplication::processEvents();
    const QFontMetrics metrics(sheet->tbox_test->font());
    // Proves the text truly needs wrapping; without this the later checks could pass on a single
    // line.
    EXPECT_GT(metrics.horizontalAdvance(cause), sheet->tbox_test->viewport()->width());
    // A scroll range of zero means the wrapped text fits without scrolling.
    EXPECT_EQ(sheet->tbox_test->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(sheet->tbox_test->viewport()->height(), 2 * metrics.lineSpacing());
    // bottom() is the last pixel row, so a strictly smaller value means the field ends above the
    // next row without touching it.
    EXPECT_LT(sheet->tbox_test->geometry().bottom(), sheet->tbox_devtype->geometry().top());
    EXPECT_LT(sheet->GroupBox1->geometry().bottom(), sheet->tbox_latitude->geometry().top());
    // The coordinates button, the tab's lowest control, must stay within its parent's height.
    EXPECT_LE(sheet->btn_coordinates->geometry().bottom(),
              sheet->btn_coordinates->parentWidget()->height());
    sheet->btn_cancel_Action();
}

// For each timer state, opens the sheet and checks the interval row shown and the popup's whole
// row list.
TEST_F(SettingsSheetTest, RefreshIntervalRowFromTheTimer)
{
    struct Case
    {
        // The refresh timer period in milliseconds.
        int period;
        bool enabled;
        const char *row;
        // A period without a row of its own gets an extra row, in its place by length.
        int extraRowAt;
    };
    // Worked cases: 720000 ms is 12 minutes, between "10 minutes" (row 1) and "15 minutes", so it
    // is inserted at 2; 10800000 is 3 hours, longer than every timed row, so it goes at 7, before
    // "No Automatic Updates". A disabled timer shows "No Automatic Updates" only at 900000; other
    // disabled periods show their own period row.
    const Case cases[]
        = {{300000, true, "5 minutes", -1},   {600000, false, "10 minutes", -1},
           {900000, true, "15 minutes", -1},  {900000, false, "No Automatic Updates", -1},
           {7200000, false, "2 hours", -1},   {5400000, true, "90 minutes", -1},
           {60000, true, "1 minute", 0},      {30000, false, "30 seconds", 0},
           {720000, true, "12 minutes", 2},   {10800000, true, "3 hours", 7},
           {15500, true, "15.500 seconds", 0}};
    // The eight fixed rows: timed rows in ascending length, then the no-updates row last.
    const QStringList listed = {"5 minutes", "10 minutes", "15 minutes", "30 minutes",
                                "1 hour",    "90 minutes", "2 hours",    "No Automatic Updates"};
    for (const Case &c : cases) {
        m_refresh.setPeriod(c.period);
        m_refresh.setEnabled(c.enabled);
        settings *sheet = settings::instance();
        EXPECT_EQ(sheet->pop_RefreshInterval->currentText(), QString(c.row)) << c.period;
        QStringList expected = listed;
        // -1 marks periods that already have a fixed row, so no row is inserted and the list stays
        // as listed.
        if (c.extraRowAt >= 0) {
            expected.insert(c.extraRowAt, QString(c.row));
            EXPECT_EQ(sheet->pop_RefreshInterval->currentIndex(), c.extraRowAt) << c.period;
        }
        EXPECT_EQ(rowsOf(sheet->pop_RefreshInterval), expected) << c.period;
        // Cancel, then flush the deferred delete, so the next case opens a new sheet filled from
        // the new timer values.
        sheet->btn_cancel_Action();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The extra row sits among the others: the keys move from it to its neighbours, and OK on any row
// applies that row's period.
TEST_F(SettingsSheetTest, ExtraIntervalRowIsInItsPlace)
{
    // One key press from the 12-minute extra row and the period and state OK must apply after it.
    struct Case
    {
        const char *name;
        // 0: no key.
        int key;
        const char *row;
        int period;
        bool enabled;
    };
    // From the extra row at index 2, Down reaches "15 minutes" and Up "10 minutes"; End reaches
    // the last row, which applies as 900000 with the timer disabled. Without a key, OK applies the
    // extra row's own 720000.
    const Case cases[] = {{"Down", Qt::Key_Down, "15 minutes", 900000, true},
                          {"Up", Qt::Key_Up, "10 minutes", 600000, true},
                          {"End", Qt::Key_End, "No Automatic Updates", 900000, false},
                          {"no key", 0, "12 minutes", 720000, true}};
    for (const Case &c : cases) {
        m_refresh.setPeriod(720000);
        m_refresh.setEnabled(true);
        settings *sheet = settings::instance();
        ASSERT_EQ(sheet->pop_RefreshInterval->currentText(), QStringLiteral("12 minutes"));
        if (c.key)
            QTest::keyClick(sheet->pop_RefreshInterval, static_cast<Qt::Key>(c.key));
        EXPECT_EQ(sheet->pop_RefreshInterval->currentText(), QString(c.row)) << c.name;
        sheet->btn_OK_Action();
        EXPECT_EQ(m_refresh.Period(), c.period) << c.name;
        EXPECT_EQ(m_refresh.Enabled(), c.enabled) << c.name;
        // Flushes the sheet OK closed, so the next case gets a new sheet opened at 720000 again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The upload popup places its extra row the same way.
    m_upload.setPeriod(300000);
    settings *sheet = settings::instance();
    EXPECT_EQ(
        rowsOf(sheet->pop_WebServicesRefresh),
        QStringList({"5 minutes", "15 minutes", "30 minutes", "1 hour", "90 minutes", "2 hours"}));
    EXPECT_EQ(sheet->pop_WebServicesRefresh->currentIndex(), 0);
    chooseRow(sheet->pop_WebServicesRefresh, "15 minutes");
    sheet->btn_OK_Action();
    // "15 minutes" applies 15 × 60000 = 900000 ms.
    EXPECT_EQ(m_upload.Period(), 900000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The running periods have no row in the popups at the start-up defaults; OK without touching the
// popups keeps them, and picking a listed row still changes them.
TEST_F(SettingsSheetTest, OkKeepsPeriodsThatHaveNoRow)
{
    // The fixture's start-up periods, 60000 ms for refresh and 300000 ms for upload by the checks
    // below, have no fixed rows, so both popups get extra rows.
    m_refresh.setEnabled(true);
    settings *sheet = settings::instance();
    EXPECT_EQ(sheet->pop_RefreshInterval->currentText(), QStringLiteral("1 minute"));
    EXPECT_EQ(sheet->pop_WebServicesRefresh->currentText(), QStringLiteral("5 minutes"));
    // Five fixed upload rows plus the extra 5-minute row.
    EXPECT_EQ(sheet->pop_WebServicesRefresh->count(), 6);
    // OK with both popups untouched reads the extra rows back as their exact periods, so nothing
    // is rounded to a neighbouring row.
    sheet->btn_OK_Action();
    EXPECT_EQ(m_refresh.Period(), 60000);
    EXPECT_TRUE(m_refresh.Enabled());
    EXPECT_EQ(m_upload.Period(), 300000);
    // Each saved key reads as "path type value"; the refresh period and its on/off state are
    // written as two keys.
    QStringList keys = savedKeys();
    EXPECT_TRUE(keys.contains("/RefreshRate integer 60000"));
    EXPECT_TRUE(keys.contains("/AutomaticUpdates boolean true"));
    EXPECT_TRUE(keys.contains("/Export/WebServicesRefreshRate integer 300000"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    sheet = settings::instance();
    chooseRow(sheet->pop_RefreshInterval, "5 minutes");
    chooseRow(sheet->pop_WebServicesRefresh, "30 minutes");
    sheet->btn_OK_Action();
    EXPECT_EQ(m_refresh.Period(), 300000);
    EXPECT_EQ(m_upload.Period(), 1800000);
    keys = savedKeys();
    EXPECT_TRUE(keys.contains("/RefreshRate integer 300000"));
    EXPECT_TRUE(keys.contains("/Export/WebServicesRefreshRate integer 1800000"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Listed periods get no extra row.
    sheet = settings::instance();
    // Both saved periods now have fixed rows, so the popups show only their fixed 8 and 5 rows.
    EXPECT_EQ(sheet->pop_RefreshInterval->count(), 8);
    EXPECT_EQ(sheet->pop_WebServicesRefresh->count(), 5);
    EXPECT_EQ(sheet->pop_WebServicesRefresh->currentText(), QStringLiteral("30 minutes"));
}

// The last-updated times are the system's short time and date, whose length differs from locale
// to locale: each fits its label, right of its caption and inside the tab.
TEST_F(SettingsSheetTest, LastUpdatedTimesFitInEveryLocale)
{
    // Every time and date field of this moment is two digits wide, so each locale's short forms
    // come out at full length.
    const QDateTime longest(QDate(2026, 12, 28), QTime(23, 59, 59));
    // Texts in a script that the machine's fonts cannot draw are left out: they show as boxes,
    // whose width says nothing about the locale.
    const QFontMetrics metrics(QApplication::font());
    // Rejects any text with a code point the application font cannot draw.
    const auto drawable = [&metrics](const QString &text) {
        for (const uint c : text.toUcs4()) {
            if (!metrics.inFontUcs4(c))
                return false;
        }
        return true;
    };
    QStringList texts;
    // With every parameter set to Any, this yields every locale Qt knows.
    const QList<QLocale> locales
        = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale &locale : locales) {
        // Time, a space, then the short date, each in the locale's own short format; the labels
        // are expected to show this text exactly as set on the accounts.
        const QString text = locale.toString(longest, locale.timeFormat(QLocale::ShortFormat))
            + QLatin1Char(' ') + locale.toString(longest.date(), QLocale::ShortFormat);
        if (drawable(text) && !texts.contains(text))
            texts << text;
    }
    // More than 20 distinct drawable texts are required, so a machine with few fonts cannot pass
    // on a handful.
    ASSERT_GT(texts.size(), 20);
    // The longest texts, the C locale's first.
    const QString cText
        = QLocale::c().toString(longest, QLocale::c().timeFormat(QLocale::ShortFormat))
        + QLatin1Char(' ') + QLocale::c().toString(longest.date(), QLocale::ShortFormat);
    // Sorted by character count, longest first; pixel width is measured only in the checks below.
    std::sort(texts.begin(), texts.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // The C locale's text and "Never" are always checked, then up to 40 of the longest texts; mid
    // clamps when there are fewer than 40.
    texts = QStringList{cText, QStringLiteral("Never")} + texts.mid(0, 40);
    for (const QString &text : texts) {
        // Every account gets the same text, so all four time labels show it at once.
        for (Account &account : app().settings.accounts)
            account.lastupdated = text;
        settings *sheet = settings::instance();
        const std::pair<QLabel *, QLabel *> pairs[] = {
            {named<QLabel>(*sheet, "lbl_CWOPlastlabel"), named<QLabel>(*sheet, "lbl_CWOPlasttime")},
            {named<QLabel>(*sheet, "lbl_WUPWSlastlabel"),
             named<QLabel>(*sheet, "lbl_WUPWSlasttime")},
            {named<QLabel>(*sheet, "lbl_WFYlastlabel"), named<QLabel>(*sheet, "lbl_WFYlasttime")},
            {named<QLabel>(*sheet, "lbl_Twitlastlabel"),
             named<QLabel>(*sheet, "lbl_Twitlasttime")}};
        for (const auto &[caption, time] : pairs) {
            SCOPED_TRACE(time->objectName().toStdString() + " " + text.toStdString());
            EXPECT_EQ(time->text(), text);
            // contentsRect leaves out the frame and margins, so the text must fit in the area the
            // label actually draws in.
            EXPECT_LE(time->fontMetrics().horizontalAdvance(text), time->contentsRect().width());
            EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()),
                      caption->contentsRect().width());
            // The time label starts past the caption's last pixel column, so the two never
            // overlap.
            EXPECT_GT(time->x(), caption->geometry().right());
            // Keeps at least 8 pixels before the tab panel's right edge, comparing the label's
            // geometry with the panel's width.
            EXPECT_LE(time->geometry().right(), sheet->tabpanel_settings->width() - 8);
        }
        // Each text needs a fresh sheet, as the labels are filled only on opening.
        sheet->btn_cancel_Action();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Changes a control in nearly every group, presses OK, then checks the applied app state, the
// accounts, the keyring and the complete list of saved keys.
TEST_F(SettingsSheetTest, OkWritesTheWholeTreeAndApplies)
{
    settings *sheet = settings::instance();
    // "1 hour" applies 3600000 ms to both timers.
    chooseRow(sheet->pop_RefreshInterval, "1 hour");
    chooseRow(sheet->pop_WebServicesRefresh, "1 hour");
    sheet->cbox_logfile->setChecked(true);
    sheet->tbox_logfile->setText(m_dir.filePath(QStringLiteral("log.txt")));
    // Row 1 of the format popup saves as "SSV".
    sheet->pop_logFormat->setCurrentIndex(1);
    sheet->cbox_CSVHeader->setChecked(false);
    // Latitude 45.5000 applies as "4530.00N": 45 degrees and 0.5 × 60 = 30.00 minutes. Longitude
    // 122.2500 East gives 122 degrees and 15.00 minutes, so "12215.00E".
    sheet->tbox_latitude->setText(QStringLiteral("45.5000"));
    sheet->tbox_longitude->setText(QStringLiteral("122.2500"));
    // rbtn_lat[0] is the "North" button and rbtn_long[1] the "East" button, by their captions.
    sheet->rbtn_lat[0]->setChecked(true);
    sheet->rbtn_long[1]->setChecked(true);
    named<QCheckBox>(*sheet, "cbox_CWOP")->setChecked(true);
    named<QLineEdit>(*sheet, "tbox_CWOPID")->setText(QStringLiteral("CW1234"));
    named<QCheckBox>(*sheet, "cbox_WUPWS")->setChecked(true);
    named<QLineEdit>(*sheet, "tbox_WUPWSID")->setText(QStringLiteral("KXYZ1"));
    named<QLineEdit>(*sheet, "tbox_WUPWSpass")->setText(QStringLiteral("secret & <pw>"));
    // Marks the password as typed; UntouchedPasswordIsNotOverwritten shows that an unmodified
    // field leaves the account's password as it was.
    named<QLineEdit>(*sheet, "tbox_WUPWSpass")->setModified(true);
    named<QCheckBox>(*sheet, "cbox_roku")->setChecked(true);
    named<QLineEdit>(*sheet, "tbox_RokuAddress")->setText(QStringLiteral("192.0.2.7"));
    // The ID is set with cbox_twitter left unchecked, so the ID is saved while the account stays
    // disabled.
    named<QLineEdit>(*sheet, "tbox_TwitID")->setText(QStringLiteral("station"));
    sheet->ddown_twitter->setCurrentIndex(3);
    sheet->cbox_solar->setChecked(true);
    sheet->cbox_soil_temp[3]->setChecked(true);
    sheet->cbox_extra_temp[0]->setChecked(true);
    sheet->rbtn_units_rain[1]->setChecked(true);
    sheet->rbtn_units_wind[1]->setChecked(true);
    // A real click goes through the button's signal to the OK handler rather than calling it
    // directly.
    QTest::mouseClick(sheet->btn_OK, Qt::LeftButton);

    // After OK the sheet no longer exists and the app no longer counts it as open.
    EXPECT_FALSE(settings::existing());
    App &a = app();
    EXPECT_FALSE(a.isOpen_Settings());
    EXPECT_EQ(m_refresh.Period(), 3600000);
    EXPECT_TRUE(m_refresh.Enabled());
    EXPECT_EQ(m_upload.Period(), 3600000);
    // OK also starts m_changed.
    EXPECT_TRUE(m_changed.Enabled());
    EXPECT_EQ(a.location.latitude, QStringLiteral("4530.00N"));
    EXPECT_EQ(a.location.longitude, QStringLiteral("12215.00E"));
    EXPECT_TRUE(a.sensors.solar);
    EXPECT_FALSE(a.sensors.uv);
    EXPECT_TRUE(a.sensors.soilTemp[3]);
    EXPECT_TRUE(a.sensors.extraTemp[0]);
    EXPECT_TRUE(a.units.millimeters && a.units.kph);
    EXPECT_FALSE(a.units.celsius || a.units.millibars);
    EXPECT_EQ(a.units.rain, QStringLiteral("mm"));
    EXPECT_EQ(a.units.speed, QStringLiteral("kph"));
    namespace ew = exportWeather;
    EXPECT_TRUE(app().settings.logfileEnabled);
    // A file name with logging on gives a count of 50; NoAutomaticUpdatesAndNoPosition shows 0
    // when the name is a folder.
    EXPECT_EQ(app().settings.logfileCount, 50);
    EXPECT_EQ(app().settings.logfileFormat, QStringLiteral("SSV"));
    EXPECT_EQ(app().settings.logfileName, m_dir.filePath(QStringLiteral("log.txt")));
    EXPECT_FALSE(app().settings.csvHeader);
    EXPECT_TRUE(exportWeather::account(u"CWOP").enabled);
    EXPECT_EQ(exportWeather::account(u"CWOP").ID, QStringLiteral("CW1234"));
    EXPECT_TRUE(exportWeather::account(u"WeatherUnderground").enabled);
    EXPECT_EQ(exportWeather::account(u"WeatherUnderground").password,
              QStringLiteral("secret & <pw>"));
    EXPECT_TRUE(exportWeather::account(u"Roku").enabled);
    EXPECT_EQ(exportWeather::account(u"Roku").ID, QStringLiteral("192.0.2.7"));
    EXPECT_FALSE(exportWeather::account(u"Twitter").enabled);
    EXPECT_EQ(app().settings.twitterStatusType, 3);
    EXPECT_EQ(ew::config.Twitter_StatusType_ToUse, 3);

    // Secrets are written in the background; this waits up to 5 seconds for that work to finish
    // before reading the keyring map.
    ASSERT_TRUE(testsupport::waitUntil([] { return ew::ServiceSecrets::instance().idle(); }, 5000));
    // The typed password went to the keyring, not into the file.
    bool inKeyring = false;
    // Keyring keys are not checked here, only that some entry holds the typed password.
    for (const auto &[key, secret] : m_keyring)
        inKeyring = inKeyring || secret == QStringLiteral("secret & <pw>");
    EXPECT_TRUE(inKeyring);

    // Every Password key is an empty string, because passwords are kept in the keyring. Latitude
    // and Longitude are stored as typed, not in the applied degrees-and-minutes form. Graphics,
    // SQL and Growl stay off, as their controls are disabled.
    const QStringList expected{
        "/AutomaticUpdates boolean true",
        "/Export/CWOP/Enabled boolean true",
        "/Export/CWOP/ID string CW1234",
        "/Export/File/CSVHeader boolean false",
        "/Export/File/Count integer 50",
        "/Export/File/Enabled boolean true",
        "/Export/File/FileName string " + m_dir.filePath(QStringLiteral("log.txt")),
        "/Export/File/Format string SSV",
        "/Export/Graphics/Enabled boolean false",
        "/Export/Graphics/FolderName string ",
        "/Export/Growl/Enabled boolean false",
        "/Export/Roku/Address string 192.0.2.7",
        "/Export/Roku/Enabled boolean true",
        "/Export/SQL/DBName string ",
        "/Export/SQL/Enabled boolean false",
        "/Export/Twitter/Enabled boolean false",
        "/Export/Twitter/ID string station",
        "/Export/Twitter/Password string ",
        "/Export/Twitter/StatusType integer 3",
        "/Export/WeatherForYou/Enabled boolean false",
        "/Export/WeatherForYou/ID string ",
        "/Export/WeatherForYou/Password string ",
        "/Export/WeatherUnderground/Enabled boolean true",
        "/Export/WeatherUnderground/ID string KXYZ1",
        "/Export/WeatherUnderground/Password string ",
        "/Export/WebServicesRefreshRate integer 3600000",
        "/Location/Latitude string 45.5000",
        "/Location/Longitude string 122.2500",
        "/Location/North boolean true",
        "/Location/West boolean false",
        "/RefreshRate integer 3600000",
        "/Sensors/Leaf/Temp1 boolean false",
        "/Sensors/Leaf/Temp2 boolean false",
        "/Sensors/Leaf/Temp3 boolean false",
        "/Sensors/Leaf/Temp4 boolean false",
        "/Sensors/Leaf/Wetness1 boolean false",
        "/Sensors/Leaf/Wetness2 boolean false",
        "/Sensors/Leaf/Wetness3 boolean false",
        "/Sensors/Leaf/Wetness4 boolean false",
        "/Sensors/Other/Temp1 boolean true",
        "/Sensors/Other/Temp2 boolean false",
        "/Sensors/Other/Temp3 boolean false",
        "/Sensors/Other/Temp4 boolean false",
        "/Sensors/Other/Temp5 boolean false",
        "/Sensors/Other/Temp6 boolean false",
        "/Sensors/Other/Temp7 boolean false",
        "/Sensors/Soil/Moisture1 boolean false",
        "/Sensors/Soil/Moisture2 boolean false",
        "/Sensors/Soil/Moisture3 boolean false",
        "/Sensors/Soil/Moisture4 boolean false",
        "/Sensors/Soil/Temp1 boolean false",
        "/Sensors/Soil/Temp2 boolean false",
        "/Sensors/Soil/Temp3 boolean false",
        "/Sensors/Soil/Temp4 boolean true",
        "/Sensors/Solar boolean true",
        "/Sensors/UV boolean false",
        "/Units/Celsius boolean false",
        "/Units/KPH boolean true",
        "/Units/Millibars boolean false",
        "/Units/Millimeters boolean true",
    };
    // The expected list is sorted to match savedKeys; comparing whole lists fails on any extra key
    // as well, such as a /Connection key written without a passed port test.
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    EXPECT_EQ(savedKeys(), sortedExpected);
}

// Chooses no automatic updates, a zero latitude, an empty longitude and a folder as the log file
// name, then checks how OK applies and saves each.
TEST_F(SettingsSheetTest, NoAutomaticUpdatesAndNoPosition)
{
    settings *sheet = settings::instance();
    // "No Automatic Updates" applies as period 900000 with the timer disabled.
    chooseRow(sheet->pop_RefreshInterval, "No Automatic Updates");
    // The CWOP box is checked, yet after OK here the account is applied and saved as disabled.
    named<QCheckBox>(*sheet, "cbox_CWOP")->setChecked(true);
    sheet->tbox_latitude->setText(QStringLiteral("0.0000"));
    sheet->tbox_longitude->setText(QString());
    sheet->cbox_logfile->setChecked(false);
    sheet->tbox_logfile->setText(m_dir.path());
    sheet->btn_OK_Action();
    EXPECT_FALSE(m_refresh.Enabled());
    EXPECT_EQ(m_refresh.Period(), 900000);
    EXPECT_FALSE(exportWeather::account(u"CWOP").enabled);
    // 0.0000 applies as "0000.00N", and the empty longitude as "00000.00W", with degrees padded to
    // four and five digits.
    EXPECT_EQ(app().location.latitude, QStringLiteral("0000.00N"));
    EXPECT_EQ(app().location.longitude, QStringLiteral("00000.00W"));
    // A folder is no log file.
    EXPECT_TRUE(app().settings.logfileName.isEmpty());
    EXPECT_EQ(app().settings.logfileCount, 0);
    const QStringList keys = savedKeys();
    EXPECT_TRUE(keys.contains("/RefreshRate integer 900000"));
    EXPECT_TRUE(keys.contains("/AutomaticUpdates boolean false"));
    EXPECT_TRUE(keys.contains("/Export/CWOP/Enabled boolean false"));
    EXPECT_TRUE(keys.contains("/Export/File/Count integer 0"));
    EXPECT_TRUE(keys.contains("/Export/File/FileName string " + m_dir.path()));
    // No port test passed, so no Connection keys are written.
    EXPECT_FALSE(keys.filter("/Connection/").size());
}

TEST_F(SettingsSheetTest, UntouchedPasswordIsNotOverwritten)
{
    // The keyring had not answered when the sheet opened, so the field showed nothing.
    exportWeather::account(u"WeatherForYou").ID = QStringLiteral("WFY1");
    // The field opens empty because the account's password is still empty at this point.
    settings *sheet = settings::instance();
    ASSERT_TRUE(named<QLineEdit>(*sheet, "tbox_WFYpass")->text().isEmpty());
    // The password arrives after the sheet has opened, as a late keyring answer would.
    exportWeather::account(u"WeatherForYou").password = QStringLiteral("loaded later");
    // The field was never modified, so OK leaves the account's password in place; the tree's
    // Password key is empty either way.
    sheet->btn_OK_Action();
    EXPECT_EQ(exportWeather::account(u"WeatherForYou").password, QStringLiteral("loaded later"));
    EXPECT_TRUE(savedKeys().contains("/Export/WeatherForYou/Password string "));
}

// A station ID changed with its password left as it was: the keyring's entry moves to the new ID
// and the old one goes, so no password is left behind under an ID nobody uses.
TEST_F(SettingsSheetTest, AChangedIdTakesItsPasswordAlong)
{
    exportWeather::account(u"WeatherForYou").ID = QStringLiteral("WFY1");
    exportWeather::account(u"WeatherForYou").password = QStringLiteral("kept pw");
    // Keyring entries are keyed by service and station ID under a fixed prefix; this puts the
    // password under the old ID.
    m_keyring[QStringLiteral("com.Pelorant.cirrulon/WeatherForYou/WFY1")]
        = QStringLiteral("kept pw");
    settings *sheet = settings::instance();
    // Only the ID changes; the password field is left untouched.
    named<QLineEdit>(*sheet, "tbox_WFYID")->setText(QStringLiteral("WFY2"));
    sheet->btn_OK_Action();
    // The keyring move happens in the background, so the checks wait for it to finish.
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return exportWeather::ServiceSecrets::instance().idle(); }, 5000));
    EXPECT_EQ(m_keyring.count(QStringLiteral("com.Pelorant.cirrulon/WeatherForYou/WFY1")), 0u);
    EXPECT_EQ(m_keyring[QStringLiteral("com.Pelorant.cirrulon/WeatherForYou/WFY2")],
              QStringLiteral("kept pw"));
    EXPECT_TRUE(savedKeys().contains("/Export/WeatherForYou/Password string "));
}

TEST_F(SettingsSheetTest, CancelAppliesNothingAndClosesAMainMonitorThatWasClosed)
{
    // Runs once with the main monitor recorded as closed before the sheet opened, and once as
    // open.
    for (bool wasOpen : {false, true}) {
        QWidget mainMonitor;
        mainMonitor.show();
        settings *sheet = settings::instance();
        // On Cancel, the monitor stays visible only when this flag is true.
        sheet->wasMainOpen = wasOpen;
        // Shows the sheet window-modal over the given monitor.
        sheet->ShowWithin(&mainMonitor);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        chooseRow(sheet->pop_RefreshInterval, "5 minutes");
        sheet->cbox_uv->setChecked(true);
        // The row and sensor changes are discarded by Cancel, so the period stays 60000 and UV
        // stays off.
        sheet->btn_cancel_Action();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(mainMonitor.isVisible(), wasOpen);
        EXPECT_FALSE(app().isOpen_Settings());
        EXPECT_FALSE(app().sensors.uv);
        EXPECT_EQ(m_refresh.Period(), 60000);
        // No file with the ".bad" suffix appears next to the preferences file.
        EXPECT_FALSE(QFile::exists(m_prefsPath + ".bad"));
    }
    // Neither Cancel wrote any key.
    EXPECT_TRUE(savedKeys().isEmpty());
}

TEST_F(SettingsSheetTest, ServiceAndLogToggles)
{
    settings *sheet = settings::instance();
    named<QLineEdit>(*sheet, "tbox_TwitID")->setText(QStringLiteral("name"));
    // click() emits clicked as well as toggled, so a handler tied to either runs.
    named<QCheckBox>(*sheet, "cbox_twitter")->click();
    for (QWidget *w : std::initializer_list<QWidget *>{
             named<QLineEdit>(*sheet, "tbox_TwitID"), sheet->ddown_twitter,
             named<QLineEdit>(*sheet, "tbox_TwitPass"), named<QLabel>(*sheet, "lbl_Twitlastlabel"),
             named<QLabel>(*sheet, "lbl_Twitlasttime")})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Unchecking disables the fields again but keeps the text typed into them.
    named<QCheckBox>(*sheet, "cbox_twitter")->click();
    EXPECT_FALSE(sheet->ddown_twitter->isEnabled());
    EXPECT_TRUE(named<QCheckBox>(*sheet, "cbox_twitter")->isEnabled());
    EXPECT_EQ(named<QLineEdit>(*sheet, "tbox_TwitID")->text(), QStringLiteral("name"));
    named<QCheckBox>(*sheet, "cbox_CWOP")->click();
    EXPECT_TRUE(named<QLineEdit>(*sheet, "tbox_CWOPID")->isEnabled()
                && named<QLabel>(*sheet, "lbl_CWOPlasttime")->isEnabled());
    sheet->cbox_logfile->click();
    EXPECT_TRUE(sheet->pop_logFormat->isEnabled() && sheet->cbox_CSVHeader->isEnabled()
                && sheet->btn_getLogfileName->isEnabled());
    sheet->cbox_logfile->click();
    EXPECT_FALSE(sheet->tbox_logfile->isEnabled());
    // These stay disabled whatever state the log file box is in.
    for (QWidget *w :
         std::initializer_list<QWidget *>{sheet->cbox_SQL, sheet->btn_getSQLFileName,
                                          sheet->btn_getGraphicsFolderName, sheet->cbox_Growl})
        EXPECT_FALSE(w->isEnabled());
    // Changing the baud clears a passed test, so a result obtained with other settings is not
    // carried into OK.
    sheet->portTestSuccess = true;
    sheet->pop_baud->setCurrentIndex(3);
    EXPECT_FALSE(sheet->portTestSuccess);
}

TEST_F(SettingsSheetTest, CoordinateFieldsFilterAndReformat)
{
    // Each key with whether it is refused: digits, the point, backspace, delete and some control
    // characters pass; signs, comma, space, letters, one other control character and the empty
    // string are refused.
    const std::pair<const char *, bool> keys[]
        = {{"4", false},    {".", false},  {"\x08", false}, {"\x7f", false}, {"\x1c", false},
           {"\x1d", false}, {"\r", false}, {"\x03", false}, {"-", true},     {"+", true},
           {",", true},     {" ", true},   {"a", true},     {"\x1e", true},  {"", true}};
    for (const auto &[key, refused] : keys)
        EXPECT_EQ(settings::coordinateKeyRefused(QString::fromLatin1(key)), refused) << key;
    // Reformatting keeps four decimals, rounding 45.123456 to 45.1235; text after a second point
    // is dropped, so "1.2.3" gives "1.2000"; empty or non-numeric text gives "0.0000".
    const std::pair<const char *, const char *> texts[]
        = {{"45.2", "45.2000"}, {"", "0.0000"},    {"1.2.3", "1.2000"}, {"45.123456", "45.1235"},
           {"123", "123.0000"}, {"abc", "0.0000"}, {"7", "7.0000"},     {"0.5", "0.5000"}};
    for (const auto &[in, out] : texts)
        EXPECT_EQ(settings::coordinateReformat(QString::fromLatin1(in)), QString::fromLatin1(out))
            << in;

    settings *sheet = settings::instance();
    sheet->show();
    sheet->tbox_latitude->setFocus();
    // Only the accepted keys land, so "4-5a.,2" becomes "45.2".
    QTest::keyClicks(sheet->tbox_latitude, QStringLiteral("4-5a.,2"));
    EXPECT_EQ(sheet->tbox_latitude->text(), QStringLiteral("45.2"));
    // Backspace leaves "45.", Left moves the cursor before the point, Up neither inserts text nor
    // moves the cursor, and "1" lands before the point.
    QTest::keyClick(sheet->tbox_latitude, Qt::Key_Backspace);
    QTest::keyClick(sheet->tbox_latitude, Qt::Key_Left);
    QTest::keyClick(sheet->tbox_latitude, Qt::Key_Up);
    QTest::keyClicks(sheet->tbox_latitude, QStringLiteral("1"));
    EXPECT_EQ(sheet->tbox_latitude->text(), QStringLiteral("451."));
    // Pasted text goes through the same filter.
    sheet->tbox_longitude->clear();
    // A pasted "-122.25 W" loses its sign, space and letter and keeps "122.25".
    QGuiApplication::clipboard()->setText(QStringLiteral("-122.25 W"));
    sheet->tbox_longitude->paste();
    EXPECT_EQ(sheet->tbox_longitude->text(), QStringLiteral("122.25"));
    // Losing focus reformats to four decimals.
    sheet->tbox_latitude_LostFocus();
    EXPECT_EQ(sheet->tbox_latitude->text(), QStringLiteral("451.0000"));
}

TEST_F(SettingsSheetTest, PortTestThroughTheSheetThenOk)
{
    // Sets the fixture's tick scale for the simulated console; it is set back to 1 at the end.
    setTickScale(10);
    ConsoleSimulator sim;
    ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
    // The simulator's line is the only listed port, so it is row 0, the port index OK saves.
    qputenv("CIRRULON_SERIAL_PORTS", sim.slavePath().toUtf8());
    App &a = app();
    a.masterPort = std::make_unique<SerialPort>();
    // The old master port cannot open, so the app holds no line while the sheet tests.
    a.masterPort->setPortName(QStringLiteral("/nonexistent/cirrulon-old"));
    ASSERT_TRUE(a.masterPort->Open() == false);

    settings *sheet = settings::instance();
    QTest::mouseClick(sheet->btn_Test, Qt::LeftButton);
    // While the test runs, OK, Cancel and the port popup are disabled and the wait indicator
    // shows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->btn_OK->isEnabled(); }, 5000));
    EXPECT_FALSE(sheet->btn_cancel->isEnabled());
    EXPECT_FALSE(sheet->pop_port->isEnabled());
    EXPECT_FALSE(sheet->ChasingArrows1->isHidden());
    EXPECT_FALSE(sheet->lbl_waitfortest->isHidden());
    // Escape does nothing while the test runs.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(settings::existing());
    // Waits up to 30 seconds for the test thread to finish.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return sheet->mySettingsTest()->State() == Thread::NotRunning; }, 30000));
    EXPECT_TRUE(sheet->btn_OK->isEnabled() && sheet->btn_cancel->isEnabled());
    EXPECT_TRUE(sheet->ChasingArrows1->isHidden());
    EXPECT_EQ(sheet->tbox_test->toPlainText(), QStringLiteral("Passed"));
    EXPECT_EQ(sheet->tbox_devtype->text(), QStringLiteral("Vantage Pro"));
    EXPECT_EQ(sheet->tbox_receivers->text(), QStringLiteral("1_______"));
    EXPECT_TRUE(sheet->portTestSuccess);
    // After the test the line is free again.
    EXPECT_EQ(a.portInUse.available(), 1);

    sheet->btn_OK_Action();
    // OK after a passed test switches the master port in the background; waits for that switch to
    // finish.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !a.isSwitchingPort(); }, 10000));
    EXPECT_EQ(a.masterPort->portName(), sim.slavePath());
    EXPECT_TRUE(a.haveSerialPort);
    const QStringList keys = savedKeys();
    // Connection keys are written only after a passed test.
    EXPECT_TRUE(keys.contains("/Connection/Baud integer 10"));
    EXPECT_TRUE(keys.contains("/Connection/Port integer 0"));
    a.masterPort->Close();
    sim.stop();
    setTickScale(1);
}

TEST_F(SettingsSheetTest, SheetDestroyedDuringATestReleasesTheLine)
{
    setTickScale(10);
    ConsoleSimulator sim;
    ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
    // With no answer from the console, the test keeps holding the line, so the sheet is deleted
    // mid-test.
    sim.setFault(ConsoleSimulator::Fault::NoAnswer);
    qputenv("CIRRULON_SERIAL_PORTS", sim.slavePath().toUtf8());
    QPointer<settings> sheet = settings::instance();
    sheet->btn_Test->click();
    // Zero available means the test holds the line.
    ASSERT_TRUE(testsupport::waitUntil([] { return app().portInUse.available() == 0; }, 5000));
    // A shared copy of the test port keeps it alive after the sheet is gone, so its state can
    // still be checked.
    std::shared_ptr<SerialPort> port = sheet->mySettingsTest()->temptestport;
    ASSERT_TRUE(port && port->isOpen());
    // Deleting the sheet directly, rather than through Cancel, must still free the line and close
    // the test port.
    delete sheet.data();
    EXPECT_EQ(app().portInUse.available(), 1);
    EXPECT_FALSE(port->isOpen());
    // After the direct delete, the test clears the Settings window mark itself.
    app().windows().markClosed(WindowKind::Settings);
    sim.stop();
    setTickScale(1);
}

// What fill shows, collect gives back, member for member, over a running state that differs in
// every one of them. The rest is shown only: the upload times and the passwords, which collect
// leaves as they are in force.
TEST_F(SettingsSheetTest, CollectGivesBackWhatFillShowed)
{
    using settingsvalues::described;
    // A value whose every member differs from the settled defaults, checked just below.
    const SettingsValue v
        = settingsvalues::everyFieldChanged(m_dir.filePath(QStringLiteral("log.txt")));
    // In force: the defaults, which differ from v in every member.
    SettingsValue settledDefaults;
    // The defaults are settled and applied so they are in force, and current() reads them back.
    settingsModel::settle(settledDefaults);
    settingsModel::apply(settledDefaults);
    const SettingsValue inForce = settingsModel::current();
    const QStringList shownValue = described(v);
    const QStringList inForceValue = described(inForce);
    // A member equal in both would make the round trip prove nothing for it, so the first equal
    // line stops the test.
    for (qsizetype i = 0; i < shownValue.size(); ++i)
        ASSERT_NE(shownValue[i], inForceValue[i]);
    settings sheet;
    // Filled with v, which differs from the state in force.
    sheet.fill(v);
    SettingsValue collected = sheet.collect();
    // Settled the same way as the defaults, so both descriptions come out in the same form.
    settingsModel::settle(collected);

    SettingsValue expected = v;
    // The upload times and passwords are shown but not collected, so the expected value takes them
    // from the state in force.
    expected.accounts[kCWOP].lastupdated = inForce.accounts[kCWOP].lastupdated;
    expected.accounts[kWUPWS].lastupdated = inForce.accounts[kWUPWS].lastupdated;
    expected.accounts[kWFY].lastupdated = inForce.accounts[kWFY].lastupdated;
    expected.accounts[kTwitter].lastupdated = inForce.accounts[kTwitter].lastupdated;
    expected.accounts[kWUPWS].password = inForce.accounts[kWUPWS].password;
    expected.accounts[kWFY].password = inForce.accounts[kWFY].password;
    expected.accounts[kTwitter].password = inForce.accounts[kTwitter].password;
    // Without a passed port test the line stays as it is; the features not offered are never
    // filled.
    settingsvalues::keepUntaken(expected, inForce);
    EXPECT_EQ(described(collected), described(expected));

    // The fields collect leaves alone still show v's values.
    EXPECT_EQ(named<QLabel>(sheet, "lbl_CWOPlasttime")->text(), v.accounts[kCWOP].lastupdated);
    EXPECT_EQ(named<QLabel>(sheet, "lbl_WUPWSlasttime")->text(), v.accounts[kWUPWS].lastupdated);
    EXPECT_EQ(named<QLabel>(sheet, "lbl_WFYlasttime")->text(), v.accounts[kWFY].lastupdated);
    EXPECT_EQ(named<QLabel>(sheet, "lbl_Twitlasttime")->text(), v.accounts[kTwitter].lastupdated);
    EXPECT_EQ(named<QLineEdit>(sheet, "tbox_WUPWSpass")->text(), v.accounts[kWUPWS].password);
    EXPECT_EQ(named<QLineEdit>(sheet, "tbox_WFYpass")->text(), v.accounts[kWFY].password);
    EXPECT_EQ(named<QLineEdit>(sheet, "tbox_TwitPass")->text(), v.accounts[kTwitter].password);
}
