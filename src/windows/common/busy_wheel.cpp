#include "busy_wheel.h"

#include "busy_wheel_server.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <array>

namespace {

// The longest a step waits for the wheel's own timer: a little under seven steps a second, a turn
// in 1.8 s, which the eye still follows as a turning wheel. Each such step costs a wake-up and a
// server request.
constexpr int kStepMs = 150;
// While the event loop is awake anyway (the line, a repaint, a window's event), a step that is at
// least this far from the last one is taken then and the timer counts again from it, so the
// wheel's own wake-up is spared. A poll wakes the program often enough that it turns about eight
// to twelve steps a second, most of them taken so.
constexpr int kLeastStepMs = 80;
// The server's frame past the last step: the window's background alone, shown while the wheel
// is idle.
constexpr int kBlankFrame = BusyWheel::kSpokes;

} // namespace

// One timer steps every turning wheel, so two wheels cost one wake-up per step, not two.
class BusyWheelDriver
{
public:
    static void add(BusyWheel *wheel)
    {
        if (!wheels().contains(wheel))
            wheels().append(wheel);
        QTimer *t = timer();
        if (t && !t->isActive()) {
            sinceStep().start();
            t->start();
            if (auto *dispatcher = QAbstractEventDispatcher::instance(t->thread()))
                awakeConnection() = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                                                     t, &BusyWheelDriver::stepIfDueSoon);
        }
    }

    static void remove(BusyWheel *wheel)
    {
        wheels().removeAll(wheel);
        if (wheels().isEmpty() && timerSlot()) {
            timerSlot()->stop();
            QObject::disconnect(awakeConnection());
        }
    }

    static bool contains(const BusyWheel *wheel)
    {
        return wheels().contains(const_cast<BusyWheel *>(wheel));
    }

private:
    static QList<BusyWheel *> &wheels()
    {
        static QList<BusyWheel *> list;
        return list;
    }

    static QPointer<QTimer> &timerSlot()
    {
        static QPointer<QTimer> slot;
        return slot;
    }

    static QElapsedTimer &sinceStep()
    {
        static QElapsedTimer elapsed;
        return elapsed;
    }

    static QMetaObject::Connection &awakeConnection()
    {
        static QMetaObject::Connection connection;
        return connection;
    }

    // Every turning wheel moves on by one frame, and the frames go to the server in one write.
    static void stepAll()
    {
        sinceStep().start();
        if (QTimer *t = timerSlot())
            t->start();
        const QList<BusyWheel *> turning = wheels();
        for (BusyWheel *wheel : turning)
            wheel->advance();
        BusyWheel::flushServerSteps();
    }

    static void stepIfDueSoon()
    {
        if (!wheels().isEmpty() && sinceStep().isValid() && sinceStep().elapsed() >= kLeastStepMs)
            stepAll();
    }

    static QTimer *timer()
    {
        QPointer<QTimer> &slot = timerSlot();
        if (!slot && QCoreApplication::instance()) {
            // Owned by the application, so it goes with it rather than outliving the event loop.
            slot = new QTimer(QCoreApplication::instance());
            slot->setInterval(kStepMs);
            QObject::connect(slot, &QTimer::timeout, slot, &BusyWheelDriver::stepAll);
        }
        return slot;
    }
};

BusyWheel::BusyWheel(QWidget *parent) : QWidget(parent)
{
    // The wheel turns over live labels; painting all of its square itself spares them a repaint
    // on every step. An idle wheel paints nothing and lets what lies under it show.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // It answers no click, turning or not.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusyWheel::setTurning(bool turning)
{
    if (turning == m_turning)
        return;
    m_turning = turning;
    if (!isVisible()) {
        setAttribute(Qt::WA_OpaquePaintEvent, turning);
        return;
    }
    if (turning)
        startTurning();
    else
        stopTurning();
}

void BusyWheel::startTurning()
{
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    syncServerFrames();
    if (m_server) {
        m_server->show(m_step);
        m_server->setMapped(true);
    } else {
        update();
    }
    BusyWheelDriver::add(this);
}

void BusyWheel::stopTurning()
{
    BusyWheelDriver::remove(this);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // An idle wheel stays on the server showing a blank in the window's colour. Taking its window
    // away would uncover the spot, and the server would ask the whole top-level window to paint it
    // again: at every poll, for a square that looks the same either way.
    if (m_server) {
        m_server->show(kBlankFrame);
        flushServerSteps();
    } else if (isVisible()) {
        update();
    }
}

BusyWheel::~BusyWheel()
{
    BusyWheelDriver::remove(this);
}

bool BusyWheel::isSpinning() const
{
    return BusyWheelDriver::contains(this);
}

void BusyWheel::flushServerSteps()
{
    BusyWheelServerFrames::flush();
}

bool BusyWheel::drawsOnServer() const
{
    return m_server != nullptr;
}

QImage BusyWheel::renderFrame(int step, const QSize &size, qreal pixelRatio, const QColor &ink,
                              const QColor &background)
{
    QImage frame(size * pixelRatio, QImage::Format_RGB32);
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

void BusyWheel::advance()
{
    m_step = (m_step + 1) % kSpokes;
    // A new place, size, scale or palette brings its own event; a step only looks for what comes
    // without one: a top-level window made anew, or one that has only now got its X window.
    if (!m_server || m_server->parent() != window()->internalWinId())
        syncServerFrames();
    if (m_server) {
        m_server->show(m_step);
        return;
    }
    update();
}

void BusyWheel::syncServerFrames()
{
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor background = palette().color(QPalette::Window);
    const WId parent = window()->internalWinId();
    const qreal ratio = devicePixelRatioF();
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    const QRect rect(QPoint(qRound(origin.x() * ratio), qRound(origin.y() * ratio)),
                     size() * ratio);
    // A hidden or idle wheel keeps its frames; it catches up when it turns again. Its blank stays
    // up only while it still has the window's colour and place, else the window shows through.
    if (!isVisible() || !m_turning) {
        if (m_server && (m_server->background() != background || m_server->rect() != rect)) {
            m_server->setMapped(false);
            if (isVisible())
                update();
        }
        return;
    }
    if (m_server && m_server->parent() == parent && m_server->rect().size() == rect.size()
        && m_server->ink() == ink && m_server->background() == background) {
        if (m_server->rect() != rect)
            m_server->place(rect);
        return;
    }
    // A top-level window that was made anew took our child window with it; one whose display
    // cannot take our pictures is not asked again.
    static WId refusedParent = 0;
    if (m_server && m_server->parent() != parent)
        m_server.reset();
    if (!parent || parent == refusedParent || rect.isEmpty()) {
        m_server.reset();
        return;
    }
    if (!m_server) {
        m_server = BusyWheelServerFrames::open(parent);
        if (!m_server) {
            refusedParent = parent;
            return;
        }
    }
    QList<QImage> frames;
    for (int step = 0; step < kSpokes; ++step)
        frames.append(renderFrame(step, size(), ratio, ink, background));
    QImage blank(size() * ratio, QImage::Format_RGB32);
    blank.fill(background);
    frames.append(blank);
    m_server->load(frames, rect, ink, background);
    m_server->show(m_step);
    m_server->setMapped(true);
}

void BusyWheel::paintEvent(QPaintEvent *)
{
    if (m_server || !m_turning)
        return;
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor background = palette().color(QPalette::Window);
    const qreal ratio = devicePixelRatioF();
    if (m_frames.size() != kSpokes || m_frameSize != size() || m_frameRatio != ratio
        || m_frameInk != ink || m_frameBackground != background) {
        m_frames.clear();
        for (int step = 0; step < kSpokes; ++step)
            m_frames.append(QPixmap::fromImage(renderFrame(step, size(), ratio, ink, background)));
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
    if (m_turning)
        startTurning();
}

void BusyWheel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    BusyWheelDriver::remove(this);
    if (m_server) {
        m_server->show(kBlankFrame);
        flushServerSteps();
    }
}

void BusyWheel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_server)
        syncServerFrames();
}

void BusyWheel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_server)
        syncServerFrames();
}

bool BusyWheel::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A window moved to another screen may draw at another scale.
    if (m_server && event->type() == QEvent::ScreenChangeInternal)
        syncServerFrames();
    return handled;
}

void BusyWheel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (m_server && event->type() == QEvent::PaletteChange)
        syncServerFrames();
}
