/*
 * Shows the splash picture with a version label and, as its start-up step, opens the main monitor
 * (and the first-run window when the preferences ask for it) before closing itself. The
 * constructor builds a one-shot eight-second timer and the label, and Event_Open places the window
 * and fills the label. The timer, a key press or a mouse release all lead to startup(), which
 * m_closed lets run at most once per window. Version texts come from a record set through
 * setVersionRecord or, failing that, parsed from the application's version string.
 */
#include "splash_window.h"

#include "app.h"
#include "bundle_pictures.h"
#include "first_run_window.h"
#include "main_window.h"
#include "menu_bar.h"
#include "program_version.h"
#include "settings_model.h"
#include "timer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVersionNumber>

#include <optional>

namespace {

// One record shared by setVersionRecord and versionRecord; while it is empty, the application's
// version string is parsed each time a record is asked for.
std::optional<VersionRecord> &versionOverride()
{
    static std::optional<VersionRecord> version;
    return version;
}

// Joins the numbers with dots: {2, 1, 3} gives "2.1.3".
QString versionNumbers(std::initializer_list<int> numbers)
{
    QStringList parts;
    for (int number : numbers)
        parts << QString::number(number);
    return parts.join(QLatin1Char('.'));
}

} // namespace

QString shortVersionText(const VersionRecord &version)
{
    QString text = versionNumbers({version.MajorVersion, version.MinorVersion});
    // Release (3) and any unknown code add no letter, so 2.1 at stage 3 reads "2.1" and at stage 2
    // reads "2.1 b".
    switch (version.StageCode) {
    case 0:
        return text + QStringLiteral(" d");
    case 1:
        return text + QStringLiteral(" a");
    case 2:
        return text + QStringLiteral(" b");
    default:
        return text;
    }
}

QString fullVersionText(const VersionRecord &version)
{
    QString text = QStringLiteral("Full version: ")
        + versionNumbers({version.MajorVersion, version.MinorVersion, version.BugVersion,
                          version.NonReleaseVersion});
    // A code outside 0 to 3 leaves the numbers without a stage word.
    switch (version.StageCode) {
    case 0:
        return text + QStringLiteral(" Development");
    case 1:
        return text + QStringLiteral(" Alpha");
    case 2:
        return text + QStringLiteral(" Beta");
    case 3:
        return text + QStringLiteral(" Release");
    default:
        return text;
    }
}

void splash::showAtStartup()
{
    instance();
}

VersionRecord versionRecordFor(const QString &version)
{
    // Segments missing from the string read as 0: "2.1" gives 2, 1 and 0, with no fourth number.
    const QVersionNumber number = QVersionNumber::fromString(version);
    VersionRecord record;
    record.MajorVersion = number.majorVersion();
    record.MinorVersion = number.minorVersion();
    record.BugVersion = number.microVersion();
    record.NonReleaseVersion = number.segmentCount() > 3 ? number.segmentAt(3) : 0;
    // Every parsed version counts as a release.
    record.StageCode = 3;
    record.LongVersion = QStringLiteral("Cirrulon ") + number.toString();
    return record;
}

void splash::setVersionRecord(const VersionRecord &version)
{
    versionOverride() = version;
}

VersionRecord splash::versionRecord()
{
    if (versionOverride())
        return *versionOverride();
    return versionRecordFor(QCoreApplication::applicationVersion());
}

splash::splash() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    // The widget is deleted once it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("splash"));
    Layout();
    CreateControls();
}

splash::~splash()
{
    releasePicture(m_picture);
}

void splash::Layout()
{
    setWindowTitle(QStringLiteral("Untitled"));
    // The label's geometry relies on this fixed 400 by 293 size: the label ends at x 396 and y
    // 289.
    setFixedSize(400, 293);
}

void splash::CreateControls()
{
    // Counts from the window's creation; fires once.
    m_timer1 = new Timer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setMode(Timer::ModeSingle);
    m_timer1->setPeriod(8000);
    m_timer1->setAction([this] { Timer1_Action(); });

    lbl_version = new QLabel(this);
    lbl_version->setObjectName(QStringLiteral("lbl_version"));
    lbl_version->setGeometry(223, 269, 173, 20);
    lbl_version->setTextFormat(Qt::PlainText);
    lbl_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = lbl_version->font();
    font.setPixelSize(12);
    lbl_version->setFont(font);
    QPalette palette = lbl_version->palette();
    palette.setColor(QPalette::WindowText, QColor(0xAF, 0xAF, 0xAF));
    lbl_version->setPalette(palette);
}

void splash::Event_Open()
{
    app().windows().markOpen(WindowKind::Splash);
    // Centred on the screen, at start-up and as the About box alike; a window manager left to
    // place a frameless window may put it in a corner.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    const VersionRecord version = versionRecord();
    lbl_version->setText(programVersionText());
    // Two lines of a tool tip; the line break is this platform's.
    lbl_version->setToolTip(version.LongVersion + QLatin1Char('\n') + fullVersionText(version));
}

void splash::startup()
{
    // A closed window, reached by a late timer or input event, does nothing.
    if (m_closed)
        return;
    // Stopped so that the pending timer does not fire on a window that is closing.
    m_timer1->setEnabled(false);
    MenuBar1::Show(mainWindow::instance());
    if (settingsModel::firstRun())
        MenuBar1::Show(firstRun::instance());
    app().windows().markClosed(WindowKind::Splash);
    close();
}

void splash::Timer1_Action()
{
    startup();
}

bool splash::Event_KeyDown(const QString &)
{
    startup();
    return true;
}

bool splash::Event_MouseDown(int, int)
{
    // Accepting the press makes the release come to this window, and the release is what runs
    // startup.
    return true;
}

void splash::Event_MouseUp(int, int)
{
    startup();
}

void splash::Event_Close()
{
    app().windows().markClosed(WindowKind::Splash);
}

void splash::keyPressEvent(QKeyEvent *event)
{
    if (Event_KeyDown(event->text()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void splash::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (Event_MouseDown(at.x(), at.y()))
        event->accept();
    else
        event->ignore();
}

void splash::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    Event_MouseUp(at.x(), at.y());
    event->accept();
}

void splash::paintEvent(QPaintEvent *)
{
    // Without a picture nothing is painted; otherwise the picture is remembered so that the
    // destructor can release it.
    QImage *picture = splash1();
    if (!picture)
        return;
    m_picture = picture;
    QPainter painter(this);
    // Drawn at the picture's own size, using a version suited to the screen's device pixel ratio.
    painter.drawImage(QRect(QPoint(0, 0), picture->size()),
                      *sharperPicture(picture, devicePixelRatioF()));
}

void splash::closeEvent(QCloseEvent *event)
{
    // m_closed makes the bookkeeping run once however many close events arrive, while every close
    // is accepted.
    if (!m_closed) {
        m_closed = true;
        m_timer1->setEnabled(false);
        Event_Close();
    }
    event->accept();
}
