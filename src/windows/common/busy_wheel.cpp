#include "busy_wheel.h"

#include <QPainter>
#include <QPixmap>

BusyWheel::BusyWheel(QWidget *parent) : QWidget(parent)
{
    // The wheel turns over live labels; painting all of its square itself spares them a repaint
    // on every step.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

QPixmap BusyWheel::renderFrame(int step, const QSize &size, qreal pixelRatio, const QColor &ink,
                               const QColor &background)
{
    QPixmap frame(size * pixelRatio);
    frame.setDevicePixelRatio(pixelRatio);
    frame.fill(background);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(size.width(), size.height());
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    QPen pen(ink);
    pen.setWidthF(qMax(1.5, side / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int age = (step - i + kSpokes) % kSpokes;
        QColor color = ink;
        color.setAlphaF(1.0 - age / static_cast<double>(kSpokes));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.restore();
    }
    return frame;
}

void BusyWheel::paintEvent(QPaintEvent *)
{
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor background = palette().color(QPalette::Window);
    const qreal ratio = devicePixelRatioF();
    if (m_frames.size() != kSpokes || m_frameSize != size() || m_frameRatio != ratio
        || m_frameInk != ink || m_frameBackground != background) {
        m_frames.clear();
        for (int step = 0; step < kSpokes; ++step)
            m_frames.append(renderFrame(step, size(), ratio, ink, background));
        m_frameSize = size();
        m_frameRatio = ratio;
        m_frameInk = ink;
        m_frameBackground = background;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_frames.at(m_step));
}

void BusyWheel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void BusyWheel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
