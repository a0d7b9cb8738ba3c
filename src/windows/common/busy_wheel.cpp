#include "busy_wheel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <array>

#if defined(CIRRULON_HAVE_XCB) && QT_CONFIG(xcb)
#define CIRRULON_SERVER_FRAMES 1
#include <xcb/xcb.h>
#else
#define CIRRULON_SERVER_FRAMES 0
#endif

namespace {

constexpr int kStepMs = 80;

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
        if (t && !t->isActive())
            t->start();
    }

    static void remove(BusyWheel *wheel)
    {
        wheels().removeAll(wheel);
        if (wheels().isEmpty() && timerSlot())
            timerSlot()->stop();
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

    static QTimer *timer()
    {
        QPointer<QTimer> &slot = timerSlot();
        if (!slot && QCoreApplication::instance()) {
            // Owned by the application, so it goes with it rather than outliving the event loop.
            slot = new QTimer(QCoreApplication::instance());
            slot->setInterval(kStepMs);
            QObject::connect(slot, &QTimer::timeout, slot, [] {
                const QList<BusyWheel *> turning = wheels();
                for (BusyWheel *wheel : turning)
                    wheel->advance();
                BusyWheel::flushServerSteps();
            });
        }
        return slot;
    }
};

#if CIRRULON_SERVER_FRAMES

// The frames as pixmaps on the X server and a child window of the wheel's top-level window whose
// background is the current frame: the server repaints it on every step and every exposure by
// itself. Only a plain 24- or 32-bit true-colour visual in the little-endian byte order of our
// pictures is used; any other display falls back to painting.
class BusyWheel::ServerFrames
{
public:
    static std::unique_ptr<ServerFrames> open(WId parent)
    {
        xcb_connection_t *connection = displayConnection();
        if (!connection || xcb_connection_has_error(connection))
            return nullptr;
        const auto window = static_cast<xcb_window_t>(parent);
        xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr);
        const uint8_t depth = geometry ? geometry->depth : 0;
        const xcb_visualid_t visual = attributes ? attributes->visual : 0;
        std::free(geometry);
        std::free(attributes);
        if ((depth != 24 && depth != 32) || !plainTrueColour(connection, depth, visual))
            return nullptr;
        return std::unique_ptr<ServerFrames>(new ServerFrames(connection, window, depth));
    }

    ~ServerFrames()
    {
        // A wheel that outlives the application finds the display connection closed.
        if (!qGuiApp)
            return;
        for (xcb_pixmap_t pixmap : m_pixmaps) {
            if (pixmap)
                xcb_free_pixmap(m_connection, pixmap);
        }
        // The parent may already be gone, and our window with it; that error is of no interest.
        if (m_window) {
            const xcb_void_cookie_t cookie = xcb_destroy_window_checked(m_connection, m_window);
            xcb_discard_reply(m_connection, cookie.sequence);
        }
        xcb_flush(m_connection);
    }

    WId parent() const { return m_parent; }
    const QRect &rect() const { return m_rect; }
    const QColor &ink() const { return m_ink; }
    const QColor &background() const { return m_background; }

    void load(const QList<QImage> &frames, const QRect &rect, const QColor &ink,
              const QColor &background)
    {
        m_ink = ink;
        m_background = background;
        const xcb_gcontext_t gc = xcb_generate_id(m_connection);
        for (int step = 0; step < BusyWheel::kSpokes; ++step) {
            xcb_pixmap_t &pixmap = m_pixmaps[size_t(step)];
            if (pixmap)
                xcb_free_pixmap(m_connection, pixmap);
            pixmap = xcb_generate_id(m_connection);
            xcb_create_pixmap(m_connection, m_depth, pixmap, m_parent, uint16_t(rect.width()),
                              uint16_t(rect.height()));
            if (step == 0)
                xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
            const QImage image = frames.at(step).convertToFormat(QImage::Format_RGB32);
            xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                          uint16_t(image.width()), uint16_t(image.height()), 0, 0, 0, m_depth,
                          uint32_t(image.sizeInBytes()), image.constBits());
        }
        xcb_free_gc(m_connection, gc);
        if (!m_window) {
            m_window = xcb_generate_id(m_connection);
            const uint32_t background = m_pixmaps[0];
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_parent,
                              int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                              uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, &background);
            m_rect = rect;
        } else {
            place(rect);
        }
        xcb_flush(m_connection);
    }

    void place(const QRect &rect)
    {
        const uint32_t values[] = {uint32_t(rect.x()), uint32_t(rect.y()), uint32_t(rect.width()),
                                   uint32_t(rect.height())};
        xcb_configure_window(m_connection, m_window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        m_rect = rect;
    }

    // Leaves the requests queued: the steps of every turning wheel go to the server in one write.
    void show(int step)
    {
        const uint32_t background = m_pixmaps[size_t(step)];
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_BACK_PIXMAP, &background);
        xcb_clear_area(m_connection, 0, m_window, 0, 0, 0, 0);
    }

    static void flush()
    {
        if (xcb_connection_t *connection = displayConnection())
            xcb_flush(connection);
    }

    void setMapped(bool mapped)
    {
        if (mapped)
            xcb_map_window(m_connection, m_window);
        else
            xcb_unmap_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

private:
    // The application's own connection to the X display; none on any other platform.
    static xcb_connection_t *displayConnection()
    {
        auto *x11
            = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->connection() : nullptr;
    }

    ServerFrames(xcb_connection_t *connection, xcb_window_t parent, uint8_t depth)
        : m_connection(connection), m_parent(parent), m_depth(depth)
    { }

    static bool plainTrueColour(xcb_connection_t *connection, uint8_t depth, xcb_visualid_t visual)
    {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
            return false;
        bool thirtyTwoBits = false;
        for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem;
             xcb_format_next(&format)) {
            if (format.data->depth == depth)
                thirtyTwoBits = format.data->bits_per_pixel == 32;
        }
        if (!thirtyTwoBits)
            return false;
        for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
            for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem;
                 xcb_depth_next(&d)) {
                if (d.data->depth != depth)
                    continue;
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                    if (v.data->visual_id == visual)
                        return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                            && v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00
                            && v.data->blue_mask == 0xff;
                }
            }
        }
        return false;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_parent;
    uint8_t m_depth;
    xcb_window_t m_window = 0;
    std::array<xcb_pixmap_t, BusyWheel::kSpokes> m_pixmaps{};
    QRect m_rect;
    QColor m_ink;
    QColor m_background;
};

#else

class BusyWheel::ServerFrames
{
public:
    static void flush() { }
};

#endif

BusyWheel::BusyWheel(QWidget *parent) : QWidget(parent)
{
    // The wheel turns over live labels; painting all of its square itself spares them a repaint
    // on every step.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    ServerFrames::flush();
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
#if CIRRULON_SERVER_FRAMES
    // A new place, size, scale or palette brings its own event; a step only looks for what comes
    // without one: a top-level window made anew, or one that has only now got its X window.
    if (!m_server || m_server->parent() != window()->internalWinId())
        syncServerFrames();
    if (m_server) {
        m_server->show(m_step);
        return;
    }
#endif
    update();
}

void BusyWheel::syncServerFrames()
{
#if CIRRULON_SERVER_FRAMES
    // A hidden wheel keeps its frames; it catches up when it is shown again.
    if (!isVisible())
        return;
    const WId parent = window()->internalWinId();
    const qreal ratio = devicePixelRatioF();
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    const QRect rect(QPoint(qRound(origin.x() * ratio), qRound(origin.y() * ratio)),
                     size() * ratio);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor background = palette().color(QPalette::Window);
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
        m_server = ServerFrames::open(parent);
        if (!m_server) {
            refusedParent = parent;
            return;
        }
    }
    QList<QImage> frames;
    for (int step = 0; step < kSpokes; ++step)
        frames.append(renderFrame(step, size(), ratio, ink, background));
    m_server->load(frames, rect, ink, background);
    m_server->show(m_step);
    m_server->setMapped(true);
#endif
}

void BusyWheel::paintEvent(QPaintEvent *)
{
    if (m_server)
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
    syncServerFrames();
#if CIRRULON_SERVER_FRAMES
    if (m_server)
        m_server->setMapped(true);
#endif
    BusyWheelDriver::add(this);
}

void BusyWheel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    BusyWheelDriver::remove(this);
#if CIRRULON_SERVER_FRAMES
    if (m_server)
        m_server->setMapped(false);
#endif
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
