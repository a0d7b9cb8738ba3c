/*
 * Builds the lamp control palette. The two buttons only hand an on or off state to
 * weatherMod::controlLight, and the lamp command's busy mark comes back through Refreshing, which
 * shows the wheel and turns both buttons off until the command ends. The wheel's visibility is the
 * window's busy state: isBusy reads it and Event_CancelClose refuses to close while it shows. The
 * window opens centred over the active window and moved clear of any temperature windows shown.
 * Event_Open enables the buttons only when the app has a serial port.
 */
#include "light_window.h"

#include "app.h"
#include "busy_wheel.h"
#include "control_placer.h"
#include "float_window.h"
#include "frame_placement.h"
#include "light_control_thread.h"
#include "shared_window.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kWidth = 110;
constexpr int kHeight = 70;

} // namespace

template<>
QWidget *sharedWindow<WindowKind::LightControl>(WindowReach reach)
{
    return reachSharedInstance<lightWindow>(reach);
}

lightWindow::lightWindow() : DisplayWindow(WindowKind::LightControl)
{
    // A palette above the application's windows, with a close box only. It has no menu bar.
    useCloseBoxOnly(Qt::Tool);
    setWindowTitle(QStringLiteral("Light Control"));
    content()->setFixedSize(kWidth, kHeight);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    CreateControls();
    placeOverFrontWindow();
}

void lightWindow::placeOverFrontWindow()
{
    const QWidget *front = QApplication::activeWindow();
    // With no active window the palette keeps whatever place the window system gives it.
    if (!front)
        return;
    const QPoint centre = front->frameGeometry().center();
    const QScreen *screen = front->screen();
    // An empty area lets clearOfFloats move the frame below a float it meets without checking for
    // room at the screen's bottom.
    const QRect area = screen ? screen->availableGeometry() : QRect();
    placeByFrame(this, QSize(kWidth, kHeight), front, [centre, area](const QSize &frameSize) {
        QRect frame(QPoint(), frameSize);
        frame.moveCenter(centre);
        return FloatWindow::clearOfFloats(frame, FloatWindow::openFloatFrames(), area);
    });
}

void lightWindow::CreateControls()
{
    QWidget *w = content();
    ControlPlacer p(w);
    btn_LightOn = p.button(w, QStringLiteral("btn_LightOn"), QStringLiteral("Turn Light On"), 2, 3,
                           106, 20);
    btn_LightOff = p.button(w, QStringLiteral("btn_LightOff"), QStringLiteral("Turn Light Off"), 2,
                            47, 106, 20);
    // The wheel sits in the gap between the two buttons.
    chasingArrows_Lights = p.busyWheel(w, QStringLiteral("chasingArrows_Lights"), 47, 28);
    setTabOrder(btn_LightOn, btn_LightOff);

    connect(btn_LightOn, &QPushButton::clicked, this, &lightWindow::btn_LightOn_Action);
    connect(btn_LightOff, &QPushButton::clicked, this, &lightWindow::btn_LightOff_Action);
}

void lightWindow::Event_Open()
{
    markOpen();
    ButtonEnabler(app().haveSerialPort);
}

void lightWindow::ButtonEnabler(bool enabled)
{
    btn_LightOff->setEnabled(enabled);
    btn_LightOn->setEnabled(enabled);
}

void lightWindow::Refreshing(bool busy)
{
    if (busy) {
        chasingArrows_Lights->show();
        ButtonEnabler(false);
    } else {
        ButtonEnabler(true);
        chasingArrows_Lights->hide();
    }
}

void lightWindow::btn_LightOn_Action()
{
    // Returns at once; the busy mark arrives later through lampBusy and Refreshing.
    weatherMod::controlLight(1);
}

void lightWindow::btn_LightOff_Action()
{
    weatherMod::controlLight(0);
}

bool lightWindow::isBusy() const
{
    // isHidden rather than isVisible, so the answer follows the wheel alone and holds while the
    // window itself is hidden.
    return !chasingArrows_Lights->isHidden();
}

bool lightWindow::Event_CancelClose(bool)
{
    // The lamp command still running will call back into this window when it ends.
    return isBusy();
}
