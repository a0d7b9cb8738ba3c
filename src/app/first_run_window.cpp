/*
 * Builds the fixed-size welcome window from labels, separators, two buttons and a checkbox, all
 * placed at absolute positions. The constructor runs Layout and then CreateControls, which wires
 * the buttons: one asks the menu bar to open the preferences sheet, the other opens websiteAddress
 * in the desktop's browser. Nothing reads the checkbox until the window closes. closeEvent then
 * runs Event_Close once, and that turns the first-run setting off only when the box is ticked.
 */
#include "first_run_window.h"

#include "menu_bar.h"
#include "settings_model.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// Plain-text, top-left aligned label whose text is forced black through its palette; severalLines
// turns on word wrapping for the multi-line tips.
QLabel *label(QWidget *parent, const char *name, const QRect &place, const QString &text,
              bool severalLines)
{
    auto *control = new QLabel(text, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(place);
    control->setTextFormat(Qt::PlainText);
    control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    control->setWordWrap(severalLines);
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    control->setPalette(palette);
    return control;
}

QFrame *separator(QWidget *parent, const char *name, const QRect &place)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setGeometry(place);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Neither default nor auto-default, so neither button takes a default-button role.
QPushButton *button(QWidget *parent, const char *name, const QRect &place, const QString &caption)
{
    auto *control = new QPushButton(caption, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(place);
    control->setAutoDefault(false);
    control->setDefault(false);
    return control;
}

} // namespace

QUrl firstRun::websiteAddress()
{
    return QUrl(QStringLiteral("https://www.pelorant.com/"));
}

firstRun::firstRun() : QWidget(nullptr, Qt::Tool)
{
    // Qt deletes the window once it closes; m_closed marks it as closed until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("firstRun"));
    Layout();
    CreateControls();
}

void firstRun::Layout()
{
    // A floating window: above the document windows, with close and minimise buttons only.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Welcome to Cirrulon"));
    // The size fits the controls' absolute places: the lowest control, the checkbox at y 471 and
    // 20 high, ends at 491, which leaves a 20-pixel bottom margin.
    setFixedSize(600, 511);
}

void firstRun::CreateControls()
{
    // The platform's line break stands for the carriage returns between lines and paragraphs.
    StaticText1 = label(this, "StaticText1", QRect(20, 14, 560, 49),
                        QStringLiteral("Welcome to Cirrulon!\n"
                                       "Here are a few tips to help you get started."),
                        true);
    // 383 wide, so it ends at x 403 and leaves room for PushButton1 at x 422.
    StaticText2
        = label(this, "StaticText2", QRect(20, 75, 383, 250),
                QStringLiteral(
                    "First you need to connect to your weather station. Do this through the "
                    "'Device' page of the Preferences window.\n\n"
                    "Use the 'Test' button to verify your connection settings.\n\n"
                    "The latitude and longitude is only required if you are uploading to a web "
                    "service. It should be for the location of the weather sensors. If you are "
                    "uploading your data to a web service you will need to be accurate - the "
                    "general coordinates for your city won't be good enough.\n\n"
                    "While the preferences are open, explore the other pages available. When you "
                    "are done click 'Okay' in the Preferences window and you're ready to go."),
                true);
    PushButton1
        = button(this, "PushButton1", QRect(422, 190, 158, 20), QStringLiteral("Show Preferences"));
    cbox_dontshowagain = new QCheckBox(QStringLiteral("Don't show this again"), this);
    cbox_dontshowagain->setObjectName(QStringLiteral("cbox_dontshowagain"));
    cbox_dontshowagain->setGeometry(20, 471, 451, 20);
    PushButton2
        = button(this, "PushButton2", QRect(422, 417, 158, 20), QStringLiteral("Go To Website"));
    StaticText3 = label(this, "StaticText3", QRect(20, 417, 390, 20),
                        QStringLiteral("For more information visit the Pelorant website."), false);
    StaticText4 = label(this, "StaticText4", QRect(20, 337, 383, 68),
                        QStringLiteral("Be sure to check out the items in the Window menu, there "
                                       "are several different windows that you can view."),
                        true);
    Separator1 = separator(this, "Separator1", QRect(20, 58, 560, 7));
    Separator2 = separator(this, "Separator2", QRect(20, 318, 560, 7));
    Separator3 = separator(this, "Separator3", QRect(20, 398, 560, 7));
    Separator4 = separator(this, "Separator4", QRect(20, 449, 560, 7));

    // Without this the focus chain would follow creation order and put the checkbox before
    // PushButton2; labels and separators take no focus.
    setTabOrder(PushButton1, PushButton2);
    setTabOrder(PushButton2, cbox_dontshowagain);

    connect(PushButton1, &QPushButton::clicked, this, &firstRun::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &firstRun::PushButton2_Action);
}

// When the settings sheet is already open, showPreferencesSheet brings the main monitor forward
// instead of opening a second sheet.
void firstRun::PushButton1_Action()
{
    MenuBar1::showPreferencesSheet();
}

void firstRun::PushButton2_Action()
{
    QDesktopServices::openUrl(websiteAddress());
}

// An unticked box leaves the first-run setting as it was, so while it stays true the splash shows
// this window again at the next start.
void firstRun::Event_Close()
{
    if (!cbox_dontshowagain->isChecked())
        return;
    settingsModel::setFirstRun(false);
}

void firstRun::closeEvent(QCloseEvent *event)
{
    // Guards against a second close event before the deferred delete, so Event_Close runs only
    // once; the event is always accepted, so closing is never refused.
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    event->accept();
}
