/*
 * Builds and runs the settings sheet, a fixed-size dialog of five tabs (Device, Units, Sensors,
 * Remote, Local) shown window-modal over a parent window. instance() keeps one open sheet. A new
 * sheet is filled by Event_Open from settingsModel::current(), after the port popup is listed with
 * the port in use selected. A port test runs on a SettingsTestThread that reports back through
 * setTesting, setFieldText and setTestOutcome, and any change of port or baud row voids a passed
 * test. OK runs collect, then settle, write, apply, the keyring and port hand-off, a save and
 * closeSheet; Cancel and Escape stop any test and close without storing.
 */
#include "settings.h"

#include "debug_log.h"

#include "app.h"
#include "busy_wheel.h"
#include "export_weather.h"
#include "log_writer.h"
#include "number_format.h"
#include "plist.h"
#include "plist_dict.h"
#include "serial_port.h"
#include "service_secrets.h"
#include "settings_model.h"
#include "timer.h"
#include "upload_services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace {

// A QPointer, so it reads null once the sheet that closeSheet hands to deleteLater is destroyed.
// existing() also treats a closed sheet that is still waiting for deletion as gone.
QPointer<settings> &sharedSheet()
{
    static QPointer<settings> sheet;
    return sheet;
}

// Console refresh periods of the rows "5 minutes" to "2 hours"; the row after them is
// "No Automatic Updates".
constexpr std::array<int, 7> kRefreshPeriods{300000,  600000,  900000, 1800000,
                                             3600000, 5400000, 7200000};
// Equals kRefreshPeriods.size(): the row index one past the listed periods, before any extra row
// is inserted.
constexpr int kNoAutomaticUpdatesRow = 7;
// Stored as the refresh period when automatic updates are off. fill reads this period with
// automaticUpdates false as the "No Automatic Updates" row, not as the listed row 2.
constexpr int kDefaultRefreshPeriod = 900000;
// The rows of pop_WebServicesRefresh, in order; that popup has no row for turning uploads off.
constexpr std::array<int, 5> kUploadPeriods{900000, 1800000, 3600000, 5400000, 7200000};
// Written as logfileCount while logging is on; the count is 0 when logging is off.
constexpr int kLogBatch = 50;
// The height the basic test's result field takes beyond one line's, for a second line.
constexpr int kTestResultExtra = 16;
// The right edge of the "Remote" tab's content, where the last-updated times end.
constexpr int kRemoteRight = 446;
// The loop in showLastUpdated stops shrinking at this size, so a text still too wide here stays
// wider than its label.
constexpr int kSmallestLastUpdatedPixels = 7;

const QUrl &locationHelpPage()
{
    // Opened by btn_coordinates through QDesktopServices.
    static const QUrl url(QStringLiteral("https://www.pelorant.com/support/latitude-longitude"));
    return url;
}

// The caption of an extra interval row: the period in whole hours or minutes where it is one, as
// the listed rows name theirs, else in seconds.
QString periodRowText(int ms)
{
    // Examples: 5400000 is no whole hour but is 90 whole minutes, giving "90 minutes"; 3600000
    // gives "1 hour"; 45500 fits no unit and gives "45.500 seconds".
    const auto unit = [](int count, const char *one, const char *many) {
        return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
    };
    if (ms % 3600000 == 0)
        return unit(ms / 3600000, "hour", "hours");
    if (ms % 60000 == 0)
        return unit(ms / 60000, "minute", "minutes");
    if (ms % 1000 == 0)
        return unit(ms / 1000, "second", "seconds");
    return QString::number(ms / 1000.0, 'f', 3) + QStringLiteral(" seconds");
}

// Where a running period without a row of its own goes among the listed periods, shortest
// first, so that the popup still reads in order of length and keys move through it in that order.
template<std::size_t N>
int rowByLength(const std::array<int, N> &listed, int period)
{
    // upper_bound gives the first listed period longer than this one. A 20-minute refresh period
    // (1200000) lands before 1800000 at row 3, between "15 minutes" and "30 minutes". A period
    // longer than every listed one, such as 10800000, gets row 7 and pushes "No Automatic Updates"
    // down to row 8. This only holds while the arrays stay sorted ascending.
    return static_cast<int>(std::upper_bound(listed.begin(), listed.end(), period)
                            - listed.begin());
}

// Both values are negative, so they never collide with a real row index.
constexpr int kExtraRow = -1;
constexpr int kNoRow = -2;

// The row of the listed periods (or of "No Automatic Updates" just after them) that a popup row
// stands for once the extra row, if any, is taken out; kExtraRow for the extra row itself, kNoRow
// when nothing is chosen.
int listedRowOf(int row, int extraRow)
{
    // Example with an extra row at 3: popup rows 0 to 2 map to themselves, row 3 maps to
    // kExtraRow, and row 8 maps to 7, the "No Automatic Updates" row. A currentIndex of -1 gives
    // kNoRow.
    if (row < 0)
        return kNoRow;
    if (extraRow < 0 || row < extraRow)
        return row;
    return row == extraRow ? kExtraRow : row - 1;
}

template<class W>
W *make(QWidget *parent, const char *name, const QRect &rect)
{
    // The parent takes ownership through Qt's object tree, so no caller deletes these widgets.
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(rect);
    return widget;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &rect)
{
    auto *widget = make<QLabel>(parent, name, rect);
    // Set to plain text, so captions and the service times shown later are never read as rich
    // text.
    widget->setTextFormat(Qt::PlainText);
    widget->setText(text);
    return widget;
}

QLineEdit *field(QWidget *parent, const char *name, const QRect &rect, bool readOnly = false)
{
    auto *widget = make<QLineEdit>(parent, name, rect);
    widget->setReadOnly(readOnly);
    return widget;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, const QRect &rect)
{
    auto *widget = make<QCheckBox>(parent, name, rect);
    widget->setText(caption);
    return widget;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &rect)
{
    auto *widget = make<QPushButton>(parent, name, rect);
    widget->setText(caption);
    // Without auto-default, a focused button does not become the dialog's default. Return
    // therefore goes to btn_OK, which _CreateControls0 sets back to auto-default and default.
    widget->setAutoDefault(false);
    return widget;
}

QComboBox *popup(QWidget *parent, const char *name, const QStringList &rows, const QRect &rect)
{
    auto *widget = make<QComboBox>(parent, name, rect);
    widget->addItems(rows);
    return widget;
}

// A two-member radio array in a container of its own; members share the array's name.
std::array<QRadioButton *, 2> radioPair(QWidget *container, const char *name, const QString &first,
                                        const QString &second, const QRect &firstRect,
                                        const QRect &secondRect)
{
    // Radio buttons are auto-exclusive among their siblings, so each pair needs a parent of its
    // own to act apart from other pairs. Because both members share one object name, the "index"
    // property is what tells them apart.
    std::array<QRadioButton *, 2> pair{make<QRadioButton>(container, name, firstRect),
                                       make<QRadioButton>(container, name, secondRect)};
    pair[0]->setText(first);
    pair[1]->setText(second);
    for (int i = 0; i < 2; ++i)
        pair[static_cast<std::size_t>(i)]->setProperty("index", i);
    return pair;
}

// A last-updated time beside its caption, which takes only the width of its own text: the time
// gets the rest of the line, and a text still too wide for that (a long date and time in some
// locales) is set in a smaller font until it fits.
void showLastUpdated(QLabel *caption, QLabel *time, const QString &text)
{
    const QRect captionFrame = caption->geometry();
    // The caption shrinks to the width of its text plus 2 pixels, and the time starts 4 pixels
    // after it. Example: a caption at x 235 with an 80-pixel text gets width 82; the time then
    // starts at 321 and is 125 wide, up to kRemoteRight.
    const int captionWidth = caption->fontMetrics().horizontalAdvance(caption->text()) + 2;
    caption->setGeometry(captionFrame.x(), captionFrame.y(), captionWidth, captionFrame.height());
    const int left = captionFrame.x() + captionWidth + 4;
    time->setGeometry(left, time->y(), kRemoteRight - left, time->height());
    time->setText(text);

    QFont font = caption->font();
    // The search starts at the caption's actual pixel size and drops one pixel per pass; the time
    // keeps the caption's font family either way.
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > kSmallestLastUpdatedPixels
           && QFontMetrics(font).horizontalAdvance(text) > time->width()) {
        --pixels;
        font.setPixelSize(pixels);
    }
    time->setFont(font);
}

void setControlsEnabled(std::initializer_list<QWidget *> controls, bool enabled)
{
    for (QWidget *control : controls)
        control->setEnabled(enabled);
}

// Selects row `row` of a radio pair, clearing the other member too: a pair that starts with
// neither member selected must end with exactly one.
void selectPair(const std::array<QRadioButton *, 2> &pair, int row)
{
    // Auto-exclusivity is off while the states are set, so a checked member can be cleared. Row
    // -1, as _CreateControls0 passes, leaves both members unchecked.
    pair[0]->setAutoExclusive(false);
    pair[1]->setAutoExclusive(false);
    pair[0]->setChecked(row == 0);
    pair[1]->setChecked(row == 1);
    pair[0]->setAutoExclusive(true);
    pair[1]->setAutoExclusive(true);
}

// How the Remote tab shows an upload service, by its node: its controls' names and captions.
struct ServiceLayout
{
    // Compared with the upload table's node; findLayout and serviceSwitchName look rows up by it.
    const char *node;
    const char *switchName;
    const char *caption;
    const char *tip;
    const char *idLabelName;
    const char *idCaption;
    const char *idName;
    // The pixel width of the ID field.
    int idWidth;
    // Read only for a service that the upload table marks as having a password; null otherwise.
    const char *passwordLabelName;
    const char *passwordName;
    // Read only for a service that the upload table marks as keeping its last update.
    const char *lastLabelName;
    const char *lastTimeName;
    // The status posts' choice of what to post, beside the ID.
    bool statusTypes;
};

// The Remote tab's rows, one for each service of the upload table: a service added there needs
// its row here too, or the sheet could not show it.
constexpr auto kServiceLayouts = std::to_array<ServiceLayout>({
    {"CWOP", "cbox_CWOP", "Upload to Citizen Weather Observer Program (CWOP)",
     "You must set your device's Latitude and Longitude for CWOP to work.", "lbl_CWOPID",
     "CWOP ID:", "tbox_CWOPID", 110, nullptr, nullptr, "lbl_CWOPlastlabel", "lbl_CWOPlasttime",
     false},
    {"WeatherUnderground", "cbox_WUPWS", "Upload to Weather Underground PWS", nullptr,
     "lbl_WUPWSID", "WU PWS ID:", "tbox_WUPWSID", 110, "lbl_WUPWSpass", "tbox_WUPWSpass",
     "lbl_WUPWSlastlabel", "lbl_WUPWSlasttime", false},
    {"WeatherForYou", "cbox_WFY", "Upload to Weather For You", nullptr, "lbl_WFYID",
     "WFY ID:", "tbox_WFYID", 110, "lbl_WFYpass", "tbox_WFYpass", "lbl_WFYlastlabel",
     "lbl_WFYlasttime", false},
    {"Roku", "cbox_roku", "Display forecast on Roku Soundbridge", nullptr, "lbl_RokuAddress",
     "IP Address:", "tbox_RokuAddress", 150, nullptr, nullptr, nullptr, nullptr, false},
    {"Twitter", "cbox_twitter", "Tweet to Twitter", nullptr, "lbl_TwitID", "Name:", "tbox_TwitID",
     110, "lbl_TwitPass", "tbox_TwitPass", "lbl_Twitlastlabel", "lbl_Twitlasttime", true},
});
// The counts alone do not prove the rows match the table's nodes. eachNodeOnce rules out a
// repeated row, and layoutOf aborts at run time on a service that has no row.
static_assert(kServiceLayouts.size() == kUploadServiceCount,
              "the Remote tab has one row for each upload service");

// Compares every pair once at compile time. string_view makes the test compare the text; comparing
// the two char pointers would compare addresses.
constexpr bool eachNodeOnce()
{
    for (std::size_t i = 0; i < kServiceLayouts.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (std::string_view(kServiceLayouts[i].node) == kServiceLayouts[j].node)
                return false;
        }
    }
    return true;
}
static_assert(eachNodeOnce(), "each upload service has one row on the Remote tab");

// A linear search by node text; returns nullptr when no row has that node.
const ServiceLayout *findLayout(std::string_view node)
{
    for (const ServiceLayout &layout : kServiceLayouts) {
        if (layout.node == node)
            return &layout;
    }
    return nullptr;
}

// Aborts instead of returning a reference to no row; _CreateControls2 calls it for each table
// service while building the Remote tab.
const ServiceLayout &layoutOf(const exportWeather::UploadService &service)
{
    if (const ServiceLayout *layout = findLayout(service.node))
        return *layout;
    // Every service the table holds has its place on the sheet.
    std::abort();
}

// A typed password goes to the keyring; under a changed ID the password moves to the new ID's
// entry, typed again or not, and the old entry goes.
void applyPassword(exportWeather::SecretService service, const QLineEdit *passwordField,
                   const QString &shownId, const QString &id)
{
    // shownId is the ID the field showed when the sheet opened, recorded by Event_Open. id is the
    // ID in force after acceptSettings has applied the new values. isModified comes from typing in
    // the field, and fill's setText resets it.
    exportWeather::ServiceSecrets &secrets = exportWeather::ServiceSecrets::instance();
    if (passwordField->isModified())
        secrets.storePassword(service, shownId);
    else if (id != shownId)
        secrets.moveToNewId(service, shownId);
}

} // namespace

// Gives the check box's object name for a service node, or nullptr for a node with no row.
const char *settings::serviceSwitchName(std::string_view node)
{
    const ServiceLayout *layout = findLayout(node);
    return layout ? layout->switchName : nullptr;
}

// Only builds the widgets; instance() fills them through Event_Open. With WA_DeleteOnClose set, a
// close that comes through the window system also deletes the sheet.
settings::settings() : QDialog(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("settings"));
    Layout();
    CreateControls();
}

// Undoes Event_Open's setFields(this) before the widgets go.
settings::~settings()
{
    if (m_settingsTest)
        m_settingsTest->setFields(nullptr);
}

// A sheet that closeSheet has closed, but that the event loop has not yet deleted, counts as none.
settings *settings::existing()
{
    settings *sheet = sharedSheet().data();
    return sheet && !sheet->isClosed() ? sheet : nullptr;
}

// Event_Open runs only for a new sheet, so asking again while one is open returns that sheet with
// its unsaved edits.
settings *settings::instance()
{
    if (settings *sheet = existing())
        return sheet;
    auto *sheet = new settings;
    sharedSheet() = sheet;
    sheet->Event_Open();
    return sheet;
}

// setParent resets the window flags, so the flags read first are passed back. open() returns at
// once and leaves the sheet window-modal over parentWindow, which Event_Close may later close.
void settings::ShowWithin(QWidget *parentWindow)
{
    m_mainMonitor = parentWindow;
    const Qt::WindowFlags flags = windowFlags();
    setParent(parentWindow, flags);
    setWindowModality(Qt::WindowModal);
    open();
}

// setModal(false) keeps the dialog from blocking the whole application; ShowWithin makes it
// window-modal instead.
void settings::Layout()
{
    // A sheet: no title-bar buttons, fixed size.
    setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(466, 534);
    setModal(false);
}

// The three builders add the tabs in order: Device, then Units and Sensors, then Remote and Local.
// The last builder ends by selecting the first tab.
void settings::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
}

void settings::_CreateControls0()
{
    tabpanel_settings = make<QTabWidget>(this, "tabpanel_settings", QRect(5, 8, 456, 482));
    ChasingArrows1 = make<BusyWheel>(this, "ChasingArrows1", QRect(20, 504, 16, 16));
    // The busy wheel and the wait text stay hidden until setTesting shows them during a port test.
    ChasingArrows1->hide();
    lbl_waitfortest
        = label(this, "lbl_waitfortest", QStringLiteral("Please wait while device is tested..."),
                QRect(48, 501, 250, 20));
    lbl_waitfortest->hide();
    btn_cancel = button(this, "btn_cancel", QStringLiteral("Cancel"), QRect(302, 502, 69, 20));
    btn_OK = button(this, "btn_OK", QStringLiteral("OK"), QRect(383, 502, 69, 20));
    btn_OK->setAutoDefault(true);
    btn_OK->setDefault(true);
    connect(btn_cancel, &QPushButton::clicked, this, &settings::btn_cancel_Action);
    connect(btn_OK, &QPushButton::clicked, this, &settings::btn_OK_Action);

    auto *device = new QWidget;
    device->setObjectName(QStringLiteral("Device"));
    tabpanel_settings->addTab(device, QStringLiteral("Device"));
    label(device, "StaticText1", QStringLiteral("Port:"), QRect(10, 12, 40, 20));
    pop_port = popup(device, "pop_port", {}, QRect(55, 10, 260, 22));
    label(device, "StaticText2", QStringLiteral("Baud:"), QRect(10, 42, 40, 20));
    pop_baud = popup(device, "pop_baud",
                     {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                      QStringLiteral("9600"), QStringLiteral("14400"), QStringLiteral("19200")},
                     QRect(55, 40, 100, 22));
    // Row 5 is "19200", the baud shown before any test.
    pop_baud->setCurrentIndex(5);
    btn_Test = button(device, "btn_Test", QStringLiteral("Test"), QRect(165, 40, 69, 22));
    label(device, "StaticText19", QStringLiteral("Update Interval:"), QRect(10, 72, 110, 20));
    pop_RefreshInterval = popup(device, "pop_RefreshInterval",
                                {QStringLiteral("5 minutes"), QStringLiteral("10 minutes"),
                                 QStringLiteral("15 minutes"), QStringLiteral("30 minutes"),
                                 QStringLiteral("1 hour"), QStringLiteral("90 minutes"),
                                 QStringLiteral("2 hours"), QStringLiteral("No Automatic Updates")},
                                QRect(125, 70, 190, 22));
    connect(pop_port, &QComboBox::currentIndexChanged, this, &settings::pop_port_Change);
    connect(pop_baud, &QComboBox::currentIndexChanged, this, &settings::pop_baud_Change);
    connect(btn_Test, &QPushButton::clicked, this, &settings::btn_Test_Action);

    // The basic test's result takes two lines: the cause of a port that would not open ("permission
    // denied (add the user to the dialout group)") is read there whole. The rows under it, and the
    // controls under the group, sit that much lower than their design places.
    GroupBox1 = make<QGroupBox>(device, "GroupBox1", QRect(10, 100, 430, 200 + kTestResultExtra));
    GroupBox1->setTitle(QStringLiteral("Test Results"));
    const std::array<std::pair<const char *, QString>, 6> captions{
        std::pair{"StaticText3", QStringLiteral("Basic test:")},
        std::pair{"StaticText7", QStringLiteral("Device Type:")},
        std::pair{"StaticText6", QStringLiteral("Version Info:")},
        std::pair{"StaticText4", QStringLiteral("Diagnostics:")},
        std::pair{"StaticText5", QStringLiteral("Receiver Info:")},
        std::pair{"StaticText16", QStringLiteral("Console Time:")}};
    const std::array<const char *, 6> fieldNames{"tbox_test", "tbox_devtype",   "tbox_ver",
                                                 "tbox_diag", "tbox_receivers", "tbox_consoletime"};
    std::array<QLineEdit *, 6> results{};
    // Row 0 gets only its caption here; its result is the two-line tbox_test made below, and
    // results[0] stays null. Rows 1 to 5 move down by kTestResultExtra, so row 2's caption sits at
    // 24 + 56 + 16 = 96.
    for (int i = 0; i < 6; ++i) {
        const auto row = static_cast<std::size_t>(i);
        const int below = i > 0 ? kTestResultExtra : 0;
        label(GroupBox1, captions[row].first, captions[row].second,
              QRect(10, 24 + 28 * i + below, 100, 20));
        if (i > 0) {
            results[row]
                = field(GroupBox1, fieldNames[row], QRect(115, 22 + 28 * i + below, 300, 22), true);
        }
    }
    // 38 pixels high: the 22 pixels of a one-line field plus kTestResultExtra.
    tbox_test = make<QPlainTextEdit>(GroupBox1, fieldNames[0],
                                     QRect(115, 22, 300, 22 + kTestResultExtra));
    tbox_test->setReadOnly(true);
    tbox_test->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    tbox_test->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // With both scroll bars off and wrapping allowed at any point, a long cause stays inside the
    // two lines. Tab moves focus instead of being typed into the text.
    tbox_test->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tbox_test->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tbox_test->document()->setDocumentMargin(2);
    tbox_test->setTabChangesFocus(true);
    tbox_devtype = results[1];
    tbox_ver = results[2];
    tbox_diag = results[3];
    tbox_receivers = results[4];
    tbox_consoletime = results[5];

    label(device, "StaticText17", QStringLiteral("Latitude:"),
          QRect(10, 314 + kTestResultExtra, 80, 20));
    tbox_latitude = field(device, "tbox_latitude", QRect(95, 312 + kTestResultExtra, 100, 22));
    tbox_latitude->setToolTip(QStringLiteral("Latitude in Decimal (12.1234) format"));
    auto *canvas1 = make<QWidget>(device, "Canvas1", QRect(205, 310 + kTestResultExtra, 200, 26));
    rbtn_lat = radioPair(canvas1, "rbtn_lat", QStringLiteral("North"), QStringLiteral("South"),
                         QRect(0, 2, 80, 22), QRect(90, 2, 80, 22));
    // Neither hemisphere is selected until fill sets one.
    selectPair(rbtn_lat, -1);
    label(device, "StaticText18", QStringLiteral("Longitude:"),
          QRect(10, 346 + kTestResultExtra, 80, 20));
    tbox_longitude = field(device, "tbox_longitude", QRect(95, 344 + kTestResultExtra, 100, 22));
    tbox_longitude->setToolTip(QStringLiteral(
        "Longitude in Decimal (123.1234) format (Use the W/E buttons, don't enter the negative "
        "sign)"));
    auto *canvas2 = make<QWidget>(device, "Canvas2", QRect(205, 342 + kTestResultExtra, 200, 26));
    rbtn_long = radioPair(canvas2, "rbtn_long", QStringLiteral("West"), QStringLiteral("East"),
                          QRect(0, 2, 80, 22), QRect(90, 2, 80, 22));
    selectPair(rbtn_long, -1);
    btn_coordinates
        = button(device, "btn_coordinates", QStringLiteral("Find Latitiude and Longitude"),
                 QRect(95, 380 + kTestResultExtra, 250, 24));
    connect(btn_coordinates, &QPushButton::clicked, this, &settings::btn_coordinates_Action);
    for (QLineEdit *coordinate : {tbox_latitude, tbox_longitude}) {
        // The filter refuses typed keys other than digits, '.' and the editing keys, and it
        // reformats the text when the field loses focus.
        coordinate->installEventFilter(this);
        // Pasted or dropped text goes through the same filter as typed keys.
        connect(coordinate, &QLineEdit::textEdited, this, [coordinate](const QString &text) {
            const QString filtered = coordinateFiltered(text);
            if (filtered != text) {
                // The cursor moves back by the number of characters removed. Example: "12a.5" with
                // the cursor after the a (position 3) filters to "12.5" with the cursor at 2.
                const int cursor = coordinate->cursorPosition() - (text.size() - filtered.size());
                coordinate->setText(filtered);
                coordinate->setCursorPosition(std::max(0, cursor));
                // setText clears the modified flag, so the flag is set again to keep the edit
                // counted as the user's.
                coordinate->setModified(true);
            }
        });
    }
}

void settings::_CreateControls1()
{
    auto *units = new QWidget;
    units->setObjectName(QStringLiteral("Units"));
    tabpanel_settings->addTab(units, QStringLiteral("Units"));
    // Each pair gets its own group box as its parent, so the four pairs stay exclusive apart from
    // one another. The first member starts checked until fill sets the stored unit.
    auto unitGroup = [units](const char *name, const QString &caption, int left, int top,
                             const char *array, const QString &first, const QString &second) {
        auto *box = make<QGroupBox>(units, name, QRect(left, top, 205, 85));
        box->setTitle(caption);
        auto pair
            = radioPair(box, array, first, second, QRect(15, 25, 180, 22), QRect(15, 52, 180, 22));
        pair[0]->setChecked(true);
        return pair;
    };
    rbtn_units_temp
        = unitGroup("GroupBox9", QStringLiteral("Temperature Display"), 10, 10, "rbtn_units_temp",
                    QStringLiteral("Fahrenheit"), QStringLiteral("Celsius"));
    rbtn_units_rain
        = unitGroup("GroupBox8", QStringLiteral("Rain Display"), 225, 10, "rbtn_units_rain",
                    QStringLiteral("Inches"), QStringLiteral("Millimeters"));
    rbtn_units_wind = unitGroup("GroupBox6", QStringLiteral("Speed Display"), 10, 105,
                                "rbtn_units_wind", QStringLiteral("MPH"), QStringLiteral("KPH"));
    rbtn_units_pressure = unitGroup("GroupBox7", QStringLiteral("Pressure Display"), 225, 105,
                                    "rbtn_units_pressure", QStringLiteral("inches Hg"),
                                    QStringLiteral("millibars"));
    label(units, "StaticText14", QStringLiteral("Note: Display format does not affect logging"),
          QRect(10, 205, 420, 20));

    auto *sensors = new QWidget;
    sensors->setObjectName(QStringLiteral("Sensors"));
    tabpanel_settings->addTab(sensors, QStringLiteral("Sensors"));
    label(sensors, "StaticText13", QStringLiteral("Select the optional sensors that you have."),
          QRect(10, 10, 420, 20));
    auto *leaf = make<QGroupBox>(sensors, "GroupBox3", QRect(10, 35, 430, 120));
    auto *soil = make<QGroupBox>(sensors, "GroupBox4", QRect(10, 160, 430, 120));
    auto *other = make<QGroupBox>(sensors, "GroupBox5", QRect(10, 285, 430, 150));
    auto column
        = [](QGroupBox *box, int left, int row, const QString &name, const QString &caption) {
              // Created with an empty name because make takes a C string, then given the composed
              // QString name.
              auto *widget = make<QCheckBox>(box, "", QRect(left, 12 + 26 * row, 200, 22));
              widget->setObjectName(name);
              widget->setText(caption);
              return widget;
          };
    for (int i = 0; i < 4; ++i) {
        const auto n = static_cast<std::size_t>(i);
        const QString number = QString::number(i + 1);
        cbox_leaf_temp[n] = column(leaf, 10, i, QStringLiteral("cbox_leaf_temp_") + number,
                                   QStringLiteral("Leaf Temperature ") + number);
        cbox_leaf_wet[n] = column(leaf, 220, i, QStringLiteral("cbox_leaf_wet_") + number,
                                  QStringLiteral("Leaf Wetness ") + number);
        cbox_soil_temp[n] = column(soil, 10, i, QStringLiteral("cbox_soil_temp_") + number,
                                   QStringLiteral("Soil Temperature ") + number);
        cbox_soil_wet[n] = column(soil, 220, i, QStringLiteral("cbox_soil_wet_") + number,
                                  QStringLiteral("Soil Moisture ") + number);
    }
    cbox_uv = column(other, 10, 0, QStringLiteral("cbox_uv"), QStringLiteral("UV Sensor"));
    cbox_solar = column(other, 220, 0, QStringLiteral("cbox_solar"),
                        QStringLiteral("Solar Radiation Sensor"));
    for (int i = 0; i < 7; ++i) {
        const QString number = QString::number(i + 1);
        // Odd numbers down the left column, even ones down the right.
        cbox_extra_temp[static_cast<std::size_t>(i)] = column(
            other, i % 2 == 0 ? 10 : 220, 1 + i / 2, QStringLiteral("cbox_extra_temp_") + number,
            QStringLiteral("Extra Temperature ") + number);
    }
}

void settings::_CreateControls2()
{
    auto *remote = new QWidget;
    remote->setObjectName(QStringLiteral("Remote"));
    tabpanel_settings->addTab(remote, QStringLiteral("Remote"));
    // The services stack in the table's order: the switch's line, the ID's line, and the
    // password's line where the service has one.
    int top = 8;
    // m_services[i] follows the table's order, which is also the order of the accounts that fill
    // and collect read and write.
    const auto &services = exportWeather::uploadServices();
    for (std::size_t i = 0; i < services.size(); ++i) {
        const exportWeather::UploadService &service = services[i];
        const ServiceLayout &shown = layoutOf(service);
        ServiceControls &c = m_services[i];
        c.enable = checkBox(remote, shown.switchName, QString::fromUtf8(shown.caption),
                            QRect(10, top, 420, 20));
        if (shown.tip)
            c.enable->setToolTip(QString::fromUtf8(shown.tip));
        // Each service takes 54 pixels without a password line and 80 with one. A service without
        // a password that starts at 8 puts its ID at 32 and the next service at 62.
        const int idLine = top + 24;
        const int passwordLine = top + 50;
        c.enabledBySwitch.push_back(label(remote, shown.idLabelName,
                                          QString::fromUtf8(shown.idCaption),
                                          QRect(30, idLine, 80, 20)));
        c.id = field(remote, shown.idName, QRect(115, idLine - 2, shown.idWidth, 22));
        c.enabledBySwitch.push_back(c.id);
        if (shown.statusTypes) {
            // Only a row marked statusTypes creates this popup, and the sheet keeps a single
            // pointer to it.
            ddown_twitter = popup(remote, "ddown_twitter",
                                  {QStringLiteral("Current Conditions"), QStringLiteral("Forecast"),
                                   QStringLiteral("Both"), QStringLiteral("Alternate")},
                                  QRect(235, idLine - 2, 160, 22));
            c.enabledBySwitch.push_back(ddown_twitter);
        }
        if (service.hasPassword) {
            c.enabledBySwitch.push_back(label(remote, shown.passwordLabelName,
                                              QStringLiteral("Password:"),
                                              QRect(30, passwordLine, 80, 20)));
            c.password = field(remote, shown.passwordName, QRect(115, passwordLine - 2, 110, 22));
            c.password->setEchoMode(QLineEdit::Password);
            c.enabledBySwitch.push_back(c.password);
        }
        if (service.keepsLastUpdated) {
            // Beside the ID, or on the password's line where the ID's line is taken.
            const int line = shown.statusTypes ? passwordLine : idLine;
            c.lastLabel = label(remote, shown.lastLabelName, QStringLiteral("Last Updated:"),
                                QRect(235, line, 85, 20));
            c.lastTime = label(remote, shown.lastTimeName, QString(), QRect(320, line, 125, 20));
            c.enabledBySwitch.push_back(c.lastLabel);
            c.enabledBySwitch.push_back(c.lastTime);
        }
        // Everything under the switch starts disabled; fill calls toggleService once the stored
        // state has been set.
        for (QWidget *control : c.enabledBySwitch)
            control->setEnabled(false);
        // clicked is emitted only for user clicks, not by setChecked, which is why fill calls
        // toggleService itself.
        connect(c.enable, &QCheckBox::clicked, this, [this, i] { toggleService(i); });
        top = (service.hasPassword ? passwordLine : idLine) + 30;
    }
    // The upload interval below the services.
    auto *separator = make<QFrame>(remote, "Separator1", QRect(10, top + 6, 430, 4));
    separator->setFrameShape(QFrame::HLine);
    label(remote, "StaticText9", QStringLiteral("Update Interval:"), QRect(10, top + 22, 110, 20));
    pop_WebServicesRefresh
        = popup(remote, "pop_WebServicesRefresh",
                {QStringLiteral("15 minutes"), QStringLiteral("30 minutes"),
                 QStringLiteral("1 hour"), QStringLiteral("90 minutes"), QStringLiteral("2 hours")},
                QRect(125, top + 20, 160, 22));

    auto *local = new QWidget;
    local->setObjectName(QStringLiteral("Local"));
    tabpanel_settings->addTab(local, QStringLiteral("Local"));
    cbox_logfile = checkBox(local, "cbox_logfile", QStringLiteral("Save data to log"),
                            QRect(10, 8, 300, 20));
    tbox_logfile = field(local, "tbox_logfile", QRect(30, 32, 300, 22), true);
    btn_getLogfileName = button(local, "btn_getLogfileName", QStringLiteral("Change File"),
                                QRect(340, 32, 95, 22));
    lbl_logFormat
        = label(local, "lbl_logFormat", QStringLiteral("Log format:"), QRect(30, 62, 80, 20));
    pop_logFormat = popup(local, "pop_logFormat",
                          {QStringLiteral("CSV (Comma Separated Values)"),
                           QStringLiteral("Semicolon Separated Values"),
                           QStringLiteral("Tab Separated Values")},
                          QRect(115, 60, 250, 22));
    cbox_CSVHeader = checkBox(local, "cbox_CSVHeader",
                              QStringLiteral("Write column names at start of new files"),
                              QRect(30, 88, 400, 20));
    // Column names are on by default until fill sets the stored choice.
    cbox_CSVHeader->setChecked(true);
    // The logging controls start disabled. cbox_logfile_Action enables them to match the check
    // box, and fill runs it after setting the box.
    setControlsEnabled({btn_getLogfileName, lbl_logFormat, pop_logFormat, cbox_CSVHeader}, false);
    connect(cbox_logfile, &QCheckBox::clicked, this, &settings::cbox_logfile_Action);
    connect(btn_getLogfileName, &QPushButton::clicked, this, &settings::btn_getLogfileName_Action);

    cbox_SQL = checkBox(local, "cbox_SQL", QStringLiteral("Log to SQL Database"),
                        QRect(10, 128, 300, 20));
    tbox_SQLdb = field(local, "tbox_SQLdb", QRect(30, 152, 300, 22), true);
    btn_getSQLFileName = button(local, "btn_getSQLFileName", QStringLiteral("Change File"),
                                QRect(340, 152, 95, 22));
    cbox_SaveGraphics
        = checkBox(local, "cbox_SaveGraphics", QStringLiteral("Save graphics to folder"),
                   QRect(10, 192, 300, 20));
    tbox_graphicsFolder = field(local, "tbox_graphicsFolder", QRect(30, 216, 300, 22));
    btn_getGraphicsFolderName = button(local, "btn_getGraphicsFolderName",
                                       QStringLiteral("Change Folder"), QRect(340, 216, 95, 22));
    cbox_speakconditions
        = checkBox(local, "cbox_speakconditions", QStringLiteral("Speak weather conditions"),
                   QRect(10, 256, 250, 20));
    pop_speakingInterval = popup(local, "pop_speakingInterval", {}, QRect(265, 254, 150, 22));
    cbox_Growl = checkBox(local, "cbox_Growl", QStringLiteral("Register with Growl"),
                          QRect(10, 290, 300, 20));
    // Features not offered: shown greyed for the sheet's whole life.
    setControlsEnabled({cbox_SQL, tbox_SQLdb, btn_getSQLFileName, cbox_SaveGraphics,
                        tbox_graphicsFolder, btn_getGraphicsFolderName, cbox_speakconditions,
                        pop_speakingInterval, cbox_Growl},
                       false);
    connect(btn_getSQLFileName, &QPushButton::clicked, this, &settings::btn_getSQLFileName_Action);
    connect(btn_getGraphicsFolderName, &QPushButton::clicked, this,
            &settings::btn_getGraphicsFolderName_Action);
    tabpanel_settings->setCurrentIndex(0);
}

void settings::Event_Open()
{
    App &a = app();
    qCDebug(lcSettings).noquote() << QStringLiteral("Settings Window Opening");
    a.windows().markOpen(WindowKind::Settings);

    // The test thread is given this sheet as its fields; the destructor sets them back to null.
    m_settingsTest = new SettingsTestThread(this);
    m_settingsTest->setFields(this);
    // A fresh port for the test and no passed test yet, so OK keeps the port in force until a test
    // passes.
    tempPort = std::make_shared<SerialPort>();
    portTestSuccess = false;

    // Reading the port's name is no exchange on the line, so it needs no hold on portInUse
    // (which the event loop never waits for).
    QString portInUseName;
    if (a.haveSerialPort && a.masterPort)
        portInUseName = a.masterPort->portName();

    pop_port->clear();
    const QStringList ports = systemSerialPorts();
    if (ports.isEmpty()) {
        qCDebug(lcSettings).noquote() << QStringLiteral("settings: open: no available ports");
        pop_port->addItem(QStringLiteral("No available ports..."));
        pop_port->setCurrentIndex(0);
    } else {
        // The port in use is selected, the last match if names repeat; with no match, row 0 is
        // selected.
        int selected = -1;
        for (int i = 0; i < ports.size(); ++i) {
            const QString prefix
                = QStringLiteral("settings: open: serialPort ") + QString::number(i);
            qCDebug(lcSettings).noquote() << prefix + QStringLiteral(": ") + ports[i];
            pop_port->addItem(ports[i]);
            if (ports[i] == portInUseName) {
                qCDebug(lcSettings).noquote() << prefix + QStringLiteral(" matched");
                selected = i;
            }
        }
        pop_port->setCurrentIndex(selected < 0 ? 0 : selected);
    }

    // The sheet is filled first, so each shownId below is the ID the sheet opened with.
    // applyPassword later compares it with the ID in force after OK.
    fill(settingsModel::current());
    for (ServiceControls &service : m_services)
        service.shownId = service.id->text();
}

void settings::fill(const SettingsValue &value)
{
    cbox_logfile->setChecked(value.logfileEnabled);
    const QString &format = value.logfileFormat;
    // "SSV" selects row 1 and "TSV" row 2. Any other text, stored CSV included, selects row 0.
    pop_logFormat->setCurrentIndex(format == QLatin1String("SSV")       ? 1
                                       : format == QLatin1String("TSV") ? 2
                                                                        : 0);
    tbox_logfile->setText(value.logfileText);
    cbox_CSVHeader->setChecked(value.csvHeader);
    // setChecked does not emit clicked, so the log controls' enabled state is set here by hand.
    cbox_logfile_Action();

    // Both interval popups open at the running period; a period without a row of its own gets
    // an extra row, which OK keeps.
    int refreshRow = 2;
    {
        const int period = value.refreshRate;
        const auto listed = std::find(kRefreshPeriods.begin(), kRefreshPeriods.end(), period);
        // Examples: 900000 with automaticUpdates false opens at row 7, and with it true at the
        // listed row 2. 1200000 inserts "20 minutes" at row 3. A period of 0 or less keeps row 2.
        if (period == kDefaultRefreshPeriod && !value.automaticUpdates) {
            refreshRow = kNoAutomaticUpdatesRow;
        } else if (listed != kRefreshPeriods.end()) {
            refreshRow = static_cast<int>(listed - kRefreshPeriods.begin());
        } else if (period > 0) {
            m_keptRefreshPeriod = period;
            m_keptRefreshRow = rowByLength(kRefreshPeriods, period);
            pop_RefreshInterval->insertItem(m_keptRefreshRow, periodRowText(period));
            refreshRow = m_keptRefreshRow;
        }
    }
    pop_RefreshInterval->setCurrentIndex(refreshRow);

    // An unlisted period of 0 or less opens at row 0; a positive unlisted one gets an extra row,
    // as in the refresh popup.
    int uploadRow = 0;
    {
        const int period = value.webServicesRefreshRate;
        const auto listed = std::find(kUploadPeriods.begin(), kUploadPeriods.end(), period);
        if (listed != kUploadPeriods.end()) {
            uploadRow = static_cast<int>(listed - kUploadPeriods.begin());
        } else if (period > 0) {
            m_keptUploadPeriod = period;
            m_keptUploadRow = rowByLength(kUploadPeriods, period);
            pop_WebServicesRefresh->insertItem(m_keptUploadRow, periodRowText(period));
            uploadRow = m_keptUploadRow;
        }
    }
    pop_WebServicesRefresh->setCurrentIndex(uploadRow);

    const FittedSensors &sensors = value.sensors;
    cbox_uv->setChecked(sensors.uv);
    cbox_solar->setChecked(sensors.solar);
    for (std::size_t i = 0; i < 4; ++i) {
        cbox_leaf_temp[i]->setChecked(sensors.leafTemp[i]);
        cbox_leaf_wet[i]->setChecked(sensors.leafWetness[i]);
        cbox_soil_temp[i]->setChecked(sensors.soilTemp[i]);
        cbox_soil_wet[i]->setChecked(sensors.soilMoisture[i]);
    }
    for (std::size_t i = 0; i < 7; ++i)
        cbox_extra_temp[i]->setChecked(sensors.extraTemp[i]);

    const DisplayUnits &units = value.units;
    // Checking one member of a pair unchecks the other through auto-exclusivity.
    rbtn_units_rain[units.millimeters ? 1 : 0]->setChecked(true);
    rbtn_units_temp[units.celsius ? 1 : 0]->setChecked(true);
    rbtn_units_wind[units.kph ? 1 : 0]->setChecked(true);
    rbtn_units_pressure[units.millibars ? 1 : 0]->setChecked(true);
    cbox_SQL->setChecked(value.sqlEnabled);

    for (std::size_t i = 0; i < m_services.size(); ++i) {
        const ServiceControls &c = m_services[i];
        const Account &account = value.accounts[i];
        c.enable->setChecked(account.enabled);
        c.id->setText(account.ID);
        if (c.password)
            c.password->setText(account.password);
        // Only services that keep their last update have these labels.
        if (c.lastLabel)
            showLastUpdated(c.lastLabel, c.lastTime, account.lastupdated);
        // The service's controls follow the stored switch here, because setChecked sends no
        // clicked signal.
        toggleService(i);
    }
    // A hand-edited status type outside the rows opens at the first row.
    const int statusType = value.twitterStatusType;
    ddown_twitter->setCurrentIndex(
        statusType >= 0 && statusType < ddown_twitter->count() ? statusType : 0);

    tbox_latitude->setText(value.latitudeText);
    // Row 0 is North and West; a false flag selects South or East.
    selectPair(rbtn_lat, value.north ? 0 : 1);
    tbox_longitude->setText(value.longitudeText);
    selectPair(rbtn_long, value.west ? 0 : 1);
}

SettingsValue settings::collect()
{
    // What the sheet does not show stays as it is in force: the services' last updates, and the
    // passwords of fields the user did not type in.
    SettingsValue value = settingsModel::current();

    // Example with an extra row at 3: popup row 8 maps to 7, which is no listed period. The period
    // then falls back to kDefaultRefreshPeriod with updates off, and the log says "disabled". With
    // nothing chosen (kNoRow) the result is the same, but the log says "<error>".
    const int refreshRow = listedRowOf(pop_RefreshInterval->currentIndex(), m_keptRefreshRow);
    value.refreshRate = kDefaultRefreshPeriod;
    value.automaticUpdates = false;
    if (refreshRow >= 0 && refreshRow < static_cast<int>(kRefreshPeriods.size())) {
        value.refreshRate = kRefreshPeriods[static_cast<std::size_t>(refreshRow)];
        value.automaticUpdates = true;
    } else if (refreshRow == kExtraRow && m_keptRefreshPeriod > 0) {
        // kExtraRow keeps the period that created the row, unchanged.
        value.refreshRate = m_keptRefreshPeriod;
        value.automaticUpdates = true;
    }
    if (value.automaticUpdates) {
        qCDebug(lcSettings).noquote()
            << QStringLiteral("Settings: Main Timer Period=") + QString::number(value.refreshRate);
    } else {
        qCDebug(lcSettings).noquote() << QStringLiteral("Settings: Main Timer Period=")
                + (refreshRow == kNoAutomaticUpdatesRow ? QStringLiteral("disabled")
                                                        : QStringLiteral("<error>"));
    }

    // Port and baud change only after a passed test, and the baud comes from the tested port
    // rather than from the popup. Otherwise the values in force stay.
    if (portTestSuccess && tempPort) {
        value.baud = tempPort->baudCode();
        value.portIndex = pop_port->currentIndex();
    }

    value.logfileText = tbox_logfile->text();
    value.csvHeader = cbox_CSVHeader->isChecked();
    const int formatRow = pop_logFormat->currentIndex();
    value.logfileFormat = formatRow == 1 ? QStringLiteral("SSV")
        : formatRow == 2                 ? QStringLiteral("TSV")
                                         : QStringLiteral("CSV");
    value.logfileEnabled = cbox_logfile->isChecked();
    value.logfileCount = value.logfileEnabled ? kLogBatch : 0;

    value.sqlEnabled = cbox_SQL->isChecked();
    value.sqlDbName = tbox_SQLdb->text();
    value.graphicsEnabled = cbox_SaveGraphics->isChecked();
    value.graphicsFolderName = tbox_graphicsFolder->text();
    value.growlEnabled = cbox_Growl->isChecked();

    const int uploadRow = listedRowOf(pop_WebServicesRefresh->currentIndex(), m_keptUploadRow);
    // Falls back to the first row's period when nothing is chosen.
    value.webServicesRefreshRate = kUploadPeriods[0];
    if (uploadRow >= 0 && uploadRow < static_cast<int>(kUploadPeriods.size()))
        value.webServicesRefreshRate = kUploadPeriods[static_cast<std::size_t>(uploadRow)];
    else if (uploadRow == kExtraRow && m_keptUploadPeriod > 0)
        value.webServicesRefreshRate = m_keptUploadPeriod;

    // A password the user typed replaces the running one; one the sheet only showed is left as
    // it is (a sheet opened before the keyring answered shows it empty).
    const auto password = [](const QLineEdit *field, QString &inForce) {
        if (field->isModified())
            inForce = field->text();
    };
    // Accounts are matched to service rows by index.
    for (std::size_t i = 0; i < m_services.size(); ++i) {
        const ServiceControls &c = m_services[i];
        Account &account = value.accounts[i];
        account.enabled = c.enable->isChecked();
        account.ID = c.id->text();
        if (c.password)
            password(c.password, account.password);
    }
    // Stored as the popup row; fill opens a row outside the list at row 0.
    value.twitterStatusType = ddown_twitter->currentIndex();

    value.latitudeText = tbox_latitude->text();
    // A checked rbtn[0] means North or West, so a pair with neither member checked reads as South
    // or East.
    value.north = rbtn_lat[0]->isChecked();
    value.longitudeText = tbox_longitude->text();
    value.west = rbtn_long[0]->isChecked();

    value.sensors.uv = cbox_uv->isChecked();
    value.sensors.solar = cbox_solar->isChecked();
    for (std::size_t i = 0; i < 4; ++i) {
        value.sensors.leafTemp[i] = cbox_leaf_temp[i]->isChecked();
        value.sensors.leafWetness[i] = cbox_leaf_wet[i]->isChecked();
        value.sensors.soilTemp[i] = cbox_soil_temp[i]->isChecked();
        value.sensors.soilMoisture[i] = cbox_soil_wet[i]->isChecked();
    }
    for (std::size_t i = 0; i < 7; ++i)
        value.sensors.extraTemp[i] = cbox_extra_temp[i]->isChecked();

    // Member 1 of each pair selects millimeters, Celsius, KPH or millibars.
    value.units.millimeters = rbtn_units_rain[1]->isChecked();
    value.units.celsius = rbtn_units_temp[1]->isChecked();
    value.units.kph = rbtn_units_wind[1]->isChecked();
    value.units.millibars = rbtn_units_pressure[1]->isChecked();

    return value;
}

void settings::acceptSettings()
{
    App &a = app();
    // Decides whether the tested port replaces the one in force; collect takes its port and baud
    // from the same test state.
    const bool newPort = portTestSuccess && tempPort;
    SettingsValue value = collect();
    // settle runs before write and apply, so both get the same settled value. write is skipped
    // when no preferences tree is loaded, and apply still runs.
    settingsModel::settle(value);
    if (a.myPrefs && a.myPrefs->root)
        settingsModel::write(*a.myPrefs->root, value, newPort);
    settingsModel::apply(value);

    for (std::size_t i = 0; i < m_services.size(); ++i) {
        const ServiceControls &c = m_services[i];
        if (c.password)
            applyPassword(i, c.password, c.shownId, a.settings.accounts[i].ID);
    }

    // The app is given the tested port's own name and baud.
    if (newPort)
        a.receiveNewPort(tempPort->portName(), tempPort->baudCode());

    if (a.myPrefs)
        a.myPrefs->Save();
    if (a.timer_SettingsChangedRefresh)
        a.timer_SettingsChangedRefresh->setEnabled(true);
    closeSheet();
}

void settings::toggleService(std::size_t service)
{
    // at() throws std::out_of_range for an index past the rows instead of reading beyond them.
    const ServiceControls &c = m_services.at(service);
    for (QWidget *control : c.enabledBySwitch)
        control->setEnabled(c.enable->isChecked());
}

void settings::toggle_WUPWS()
{
    // Finds the row for its node through the upload table's serviceIndex.
    toggleService(exportWeather::serviceIndex(u"WeatherUnderground"));
}

void settings::toggle_CWOP()
{
    toggleService(exportWeather::serviceIndex(u"CWOP"));
}

void settings::toggle_WFY()
{
    toggleService(exportWeather::serviceIndex(u"WeatherForYou"));
}

void settings::SettingsTest()
{
    // A click while a test is running does nothing; the thread is started only from the NotRunning
    // state.
    if (m_settingsTest && m_settingsTest->State() == Thread::NotRunning)
        m_settingsTest->Run();
}

void settings::toggle_Roku()
{
    toggleService(exportWeather::serviceIndex(u"Roku"));
}

void settings::toggle_Twitter()
{
    toggleService(exportWeather::serviceIndex(u"Twitter"));
}

void settings::pop_port_Change()
{
    // A different port voids a passed test, so OK keeps the port in force until the new choice is
    // tested.
    portTestSuccess = false;
}

void settings::pop_baud_Change()
{
    portTestSuccess = false;
}

void settings::btn_Test_Action()
{
    SettingsTest();
}

void settings::cbox_CWOP_Action()
{
    toggle_CWOP();
}

void settings::cbox_WUPWS_Action()
{
    toggle_WUPWS();
}

void settings::cbox_WFY_Action()
{
    toggle_WFY();
}

void settings::cbox_roku_Action()
{
    toggle_Roku();
}

void settings::cbox_twitter_Action()
{
    toggle_Twitter();
}

void settings::cbox_logfile_Action()
{
    // The log path, its button, the format and the header choice all follow the check box.
    setControlsEnabled(
        {tbox_logfile, btn_getLogfileName, lbl_logFormat, pop_logFormat, cbox_CSVHeader},
        cbox_logfile->isChecked());
}

bool settings::coordinateKeyRefused(const QString &key)
{
    // Besides digits and '.', the allowed text holds the codes that eventFilter maps Backspace,
    // Delete, Left, Right, Return and Enter to.
    static const QString allowed = QStringLiteral("0123456789.") + QChar(8) + QChar(127) + QChar(28)
        + QChar(29) + QChar(13) + QChar(3);
    // Any key whose text is not exactly one character is refused, such as Home or Up, whose text
    // is empty. '-' is refused too.
    return key.size() != 1 || !allowed.contains(key);
}

QString settings::coordinateFiltered(const QString &text)
{
    QString filtered;
    for (QChar c : text) {
        // isDigit also accepts digits of other scripts, so the code point must be ASCII as well.
        // Example: "-12,5°" gives "125"; every '.' is kept, repeats included.
        if (c.isDigit() && c.unicode() < 128)
            filtered += c;
        else if (c == u'.')
            filtered += c;
    }
    return filtered;
}

QString settings::coordinateReformat(const QString &text)
{
    // Val and Format parse and print the text with the "#0.0000" pattern; this runs each time a
    // coordinate field loses focus.
    return Format(Val(text), QStringLiteral("#0.0000"));
}

void settings::tbox_latitude_LostFocus()
{
    tbox_latitude->setText(coordinateReformat(tbox_latitude->text()));
}

void settings::tbox_longitude_LostFocus()
{
    tbox_longitude->setText(coordinateReformat(tbox_longitude->text()));
}

bool settings::eventFilter(QObject *watched, QEvent *event)
{
    // Only the two coordinate fields are filtered; events for everything else go straight to the
    // base class.
    if (watched != tbox_latitude && watched != tbox_longitude)
        return QDialog::eventFilter(watched, event);
    // Losing focus reformats the field, and the event is still passed on.
    if (event->type() == QEvent::FocusOut) {
        if (watched == tbox_latitude)
            tbox_latitude_LostFocus();
        else
            tbox_longitude_LostFocus();
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The editing keys the filter lets through, as the codes it knows them by.
        QString typed = key->text();
        switch (key->key()) {
        case Qt::Key_Backspace:
            typed = QString(QChar(8));
            break;
        case Qt::Key_Delete:
            typed = QString(QChar(127));
            break;
        case Qt::Key_Left:
            typed = QString(QChar(28));
            break;
        case Qt::Key_Right:
            typed = QString(QChar(29));
            break;
        case Qt::Key_Return:
            typed = QString(QChar(13));
            break;
        case Qt::Key_Enter:
            typed = QString(QChar(3));
            break;
        // Tab and Backtab are passed on untouched, so focus can leave the field.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return QDialog::eventFilter(watched, event);
        default:
            break;
        }
        // Shortcuts (paste, select all, undo) are not typed keys; pasted text is filtered apart.
        if (key->modifiers() & Qt::ControlModifier)
            return QDialog::eventFilter(watched, event);
        // Returning true drops the key before the field sees it.
        if (coordinateKeyRefused(typed))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void settings::btn_coordinates_Action()
{
    QDesktopServices::openUrl(locationHelpPage());
}

void settings::btn_getLogfileName_Action()
{
    // The suggested name sits in the home folder. DontConfirmOverwrite means choosing an existing
    // file raises no prompt. An empty path means the dialog was cancelled, and the field keeps its
    // text.
    const QString path = QFileDialog::getSaveFileName(
        this, QString(), QDir::home().filePath(QStringLiteral("Cirrulon History")), QString(),
        nullptr, QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        tbox_logfile->setText(QFileInfo(path).absoluteFilePath());
}

void settings::btn_getSQLFileName_Action()
{
    // Same pattern as the log file, for the database path.
    const QString path = QFileDialog::getSaveFileName(
        this, QString(), QDir::home().filePath(QStringLiteral("Cirrulon SQL")), QString(), nullptr,
        QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        tbox_SQLdb->setText(QFileInfo(path).absoluteFilePath());
}

void settings::btn_getGraphicsFolderName_Action()
{
    const QString path = QFileDialog::getExistingDirectory(this);
    if (!path.isEmpty())
        tbox_graphicsFolder->setText(QFileInfo(path).absoluteFilePath());
}

void settings::btn_OK_Action()
{
    acceptSettings();
}

void settings::btn_cancel_Action()
{
    // Kill stops a running test, and the controls that setTesting disabled are turned back on
    // before closing.
    if (m_settingsTest)
        m_settingsTest->Kill();
    setControlsEnabled({pop_port, pop_baud, btn_Test, btn_OK}, true);
    closeSheet();
}

void settings::reject()
{
    // Escape is Cancel, and like the button it does nothing while a port test runs.
    if (btn_cancel->isEnabled())
        btn_cancel_Action();
}

void settings::closeSheet()
{
    // The guard lets Event_Close run only once, however many paths call closeSheet.
    if (m_closed)
        return;
    m_closed = true;
    Event_Close();
    hide();
    // deleteLater defers deletion to the event loop, since closeSheet runs inside the sheet's own
    // button and key handlers.
    deleteLater();
}

void settings::Event_Close()
{
    // The window given to ShowWithin is closed as well unless wasMainOpen is set; markClosed pairs
    // with Event_Open's markOpen.
    if (!wasMainOpen && m_mainMonitor)
        m_mainMonitor->close();
    app().windows().markClosed(WindowKind::Settings);
}

int settings::portRow() const
{
    // Returns -1 only when the popup has no rows, and Event_Open always adds at least one.
    return pop_port->currentIndex();
}

int settings::baudRow() const
{
    return pop_baud->currentIndex();
}

void settings::setTesting(bool testing)
{
    // During a test, the port choice, Test, OK and Cancel are all disabled, so reject, which
    // checks Cancel's state, ignores Escape.
    ChasingArrows1->setVisible(testing);
    setControlsEnabled({pop_port, pop_baud, btn_Test, btn_OK, btn_cancel}, !testing);
    lbl_waitfortest->setVisible(testing);
}

QLineEdit *settings::resultField(Field field) const
{
    // Test maps to null because the basic test's result is the multi-line tbox_test, not a line
    // edit; fieldText and setFieldText read null as meaning that field.
    switch (field) {
    case Test:
        return nullptr;
    case DevType:
        return tbox_devtype;
    case Ver:
        return tbox_ver;
    case Diag:
        return tbox_diag;
    case Receivers:
        return tbox_receivers;
    case ConsoleTime:
        return tbox_consoletime;
    }
    // A value outside the enum also yields null and so reaches tbox_test.
    return nullptr;
}

QString settings::fieldText(Field field) const
{
    if (const QLineEdit *edit = resultField(field))
        return edit->text();
    return tbox_test->toPlainText();
}

void settings::setFieldText(Field field, const QString &text)
{
    QLineEdit *edit = resultField(field);
    if (!edit) {
        tbox_test->setPlainText(text);
        tbox_test->setToolTip(text);
        return;
    }
    edit->setText(text);
    // A long result shows its start and reads whole in the tool tip.
    edit->setCursorPosition(0);
    edit->setToolTip(text);
}

void settings::setTestOutcome(bool passed, const std::shared_ptr<SerialPort> &port)
{
    // A failed test clears the flag but leaves tempPort in place, and collect and acceptSettings
    // then ignore it.
    portTestSuccess = passed;
    if (passed)
        tempPort = port;
}
