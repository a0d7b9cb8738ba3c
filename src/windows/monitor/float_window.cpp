#include "float_window.h"

#include "app.h"
#include "control_placer.h"
#include "frame_placement.h"
#include "number_format.h"
#include "shown_values.h"
#include "value_recipes.h"
#include "weather_mod.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScreen>

#include <algorithm>

FloatWindow::FloatWindow(const FloatDesign &design)
    : DisplayWindow(design.identity), m_field(design.field)
{
    // A small utility frame with a close box and no title, above the windows of every
    // application. No menu bar: these windows answer no menu command.
    useCloseBoxOnly(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowTitle(QString());
    content()->setFixedSize(design.width, 24);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    ControlPlacer p(content());
    p.label(content(), QStringLiteral("StaticText1"), design.caption, 4, 2, design.captionWidth,
            20);
    m_value = p.label(content(), design.valueName, QString(), design.valueLeft, 2, 30, 20);
    for (QLabel *label : {content()->findChild<QLabel *>(QStringLiteral("StaticText1")), m_value}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    ControlPlacer::ownBackdrop(m_value);
    placeOverFrontWindow(design.centreOnScreen);
}

void FloatWindow::placeOverFrontWindow(bool onScreen)
{
    const QWidget *front = QApplication::activeWindow();
    QRect area;
    if (front && front->screen())
        area = front->screen()->availableGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    const QPoint centre = front && !onScreen ? front->frameGeometry().center() : area.center();
    placeByFrame(this, content()->size(), front, [this, centre, area](const QSize &frameSize) {
        QRect frame(QPoint(), frameSize);
        frame.moveCenter(centre);
        // A window manager that centres the front window on the screen would otherwise have
        // both temperature windows open on the same spot, one hiding the other.
        return clearOfFloats(frame, openFloatFrames(this), area);
    });
}

QList<QRect> FloatWindow::openFloatFrames(const QWidget *except)
{
    QList<QRect> frames;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const auto *floating = qobject_cast<FloatWindow *>(window);
        if (floating && floating != except && floating->isVisible() && !floating->isClosed())
            frames.append(floating->frameGeometry());
    }
    return frames;
}

QPoint FloatWindow::clearOfFloats(QRect frame, const QList<QRect> &floats, const QRect &area)
{
    constexpr int kGap = 8;
    // Each step clears one float; a place that meets another float after as many steps as there
    // are floats is kept, since some float then covers every place tried.
    for (qsizetype step = 0; step < floats.size(); ++step) {
        const auto met = std::find_if(floats.begin(), floats.end(), [&frame](const QRect &other) {
            return other.adjusted(-kGap, -kGap, kGap, kGap).intersects(frame);
        });
        if (met == floats.end())
            break;
        QRect below = frame;
        below.moveTop(met->bottom() + 1 + kGap);
        if (area.isEmpty() || below.bottom() <= area.bottom()) {
            frame = below;
        } else {
            frame.moveBottom(met->top() - 1 - kGap);
        }
    }
    return frame.topLeft();
}

void FloatWindow::Event_Open()
{
    markOpen();
    refreshTemp();
}

QString FloatWindow::temperatureText(float storedF, const DisplayUnits &units)
{
    const std::optional<float> shown = shownValues::temperature(storedF, units);
    if (!shown)
        return {};
    return Format(*shown, QStringLiteral("-##")) + units.temp;
}

void FloatWindow::refreshTemp()
{
    // Taking the store's lock may park a fiber; the window can close meanwhile.
    QPointer<FloatWindow> self(this);
    const weatherMod::WeatherReading reading = weatherMod::newestReading();
    if (!self || !reading)
        return;
    m_value->setText(temperatureText((*reading).*m_field, DisplayUnits::fromApp()));
    ControlPlacer::fitText(m_value, content());
}
