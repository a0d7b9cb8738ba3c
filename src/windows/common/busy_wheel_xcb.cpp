/*
 * Keeps a busy wheel's frames on the X server for the application's own display connection. open()
 * passes the top-level window to XcbFrames::make, which returns null for a missing connection or
 * an unsuitable depth or visual, and the wheel then paints itself. load() uploads every frame as a
 * pixmap and creates or moves a child window whose background is the current frame. show() only
 * queues the switch, and flush() sends the queued steps of every wheel in one write. Destruction
 * frees the pixmaps and the window unless the application has already gone.
 */
#include "busy_wheel_server.h"

#include "busy_wheel.h"

#include <QGuiApplication>

#include <array>
#include <cstdlib>

#include <xcb/xcb.h>

namespace {

// The frames as pixmaps on the X server and a child window of the wheel's top-level window whose
// background is the current frame: the server repaints it on every step and every exposure by
// itself. Only a plain 24- or 32-bit true-colour visual in the little-endian byte order of our
// pictures is used; any other display falls back to painting.
class XcbFrames final : public BusyWheelServerFrames
{
public:
    static std::unique_ptr<BusyWheelServerFrames> make(WId parent)
    {
        xcb_connection_t *connection = displayConnection();
        if (!connection || xcb_connection_has_error(connection))
            return nullptr;
        const auto window = static_cast<xcb_window_t>(parent);
        // The xcb replies are malloc'd, hence std::free. A failed request gives a null reply,
        // which leaves depth or visual at zero and is refused by the test below.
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
        // The constructor is private, so every instance passes these checks first.
        return std::unique_ptr<BusyWheelServerFrames>(new XcbFrames(connection, window, depth));
    }

    // The checked destroy with a discarded reply drops a BadWindow error instead of letting it
    // reach the application's event handling.
    ~XcbFrames() override
    {
        // A wheel that outlives the application finds the display connection closed.
        if (!qGuiApp)
            return;
        // A zero slot is a pixmap that was never created.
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

    WId parent() const override { return m_parent; }
    const QRect &rect() const override { return m_rect; }
    const QColor &ink() const override { return m_ink; }
    const QColor &background() const override { return m_background; }

    void load(const QList<QImage> &frames, const QRect &rect, const QColor &ink,
              const QColor &background) override
    {
        m_ink = ink;
        m_background = background;
        // One graphics context serves every upload. It is created from the first pixmap because a
        // GC needs a drawable of the same depth, and it is freed after the loop.
        const xcb_gcontext_t gc = xcb_generate_id(m_connection);
        // There are kSpokes + 1 slots: the twelve steps, then the idle blank, so `frames` must
        // hold at least that many images. Each slot's old pixmap is freed before it is replaced,
        // so reloading at a new size keeps the count at thirteen.
        for (int step = 0; step < int(m_pixmaps.size()); ++step) {
            xcb_pixmap_t &pixmap = m_pixmaps[size_t(step)];
            if (pixmap)
                xcb_free_pixmap(m_connection, pixmap);
            pixmap = xcb_generate_id(m_connection);
            xcb_create_pixmap(m_connection, m_depth, pixmap, m_parent, uint16_t(rect.width()),
                              uint16_t(rect.height()));
            if (step == 0)
                xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
            // Format_RGB32 holds each pixel as a 32-bit 0xffRRGGBB word. Sent little-endian at 32
            // bits per pixel, those bytes match what plainTrueColour checked the server to expect.
            const QImage image = frames.at(step).convertToFormat(QImage::Format_RGB32);
            xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                          uint16_t(image.width()), uint16_t(image.height()), 0, 0, 0, m_depth,
                          uint32_t(image.sizeInBytes()), image.constBits());
        }
        xcb_free_gc(m_connection, gc);
        // The window is made once, showing the first frame, and later loads only move and resize
        // it. It stays unmapped until the caller's setMapped(true).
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

    void place(const QRect &rect) override
    {
        // The request is only queued and goes out with the next flush on the connection.
        const uint32_t values[] = {uint32_t(rect.x()), uint32_t(rect.y()), uint32_t(rect.width()),
                                   uint32_t(rect.height())};
        xcb_configure_window(m_connection, m_window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        m_rect = rect;
    }

    // Leaves the requests queued: the steps of every turning wheel go to the server in one write.
    void show(int frame) override
    {
        // `frame` runs from 0 to kSpokes; show(12) picks the blank.
        const uint32_t background = m_pixmaps[size_t(frame)];
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_BACK_PIXMAP, &background);
        // A new background does not repaint by itself. A zero width and height clear the whole
        // window to it, and with exposures off no Expose events follow.
        xcb_clear_area(m_connection, 0, m_window, 0, 0, 0, 0);
    }

    static void flushConnection()
    {
        if (xcb_connection_t *connection = displayConnection())
            xcb_flush(connection);
    }

    void setMapped(bool mapped) override
    {
        // Mapping is flushed at once rather than waiting for the shared flush.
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
#if QT_CONFIG(xcb)
        auto *x11
            = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->connection() : nullptr;
#else
        // A Qt without its X platform has no connection to lend.
        return nullptr;
#endif
    }

    XcbFrames(xcb_connection_t *connection, xcb_window_t parent, uint8_t depth)
        : m_connection(connection), m_parent(parent), m_depth(depth)
    { }

    // A visual qualifies only if three things hold: the server takes images least significant byte
    // first, the depth's pixmap format uses 32 bits per pixel, and the visual is TrueColor with
    // 8-bit red, green and blue masks from high byte to low.
    static bool plainTrueColour(xcb_connection_t *connection, uint8_t depth, xcb_visualid_t visual)
    {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
            return false;
        bool thirtyTwoBits = false;
        for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem;
             xcb_format_next(&format)) {
            // The last format listed for this depth decides.
            if (format.data->depth == depth)
                thirtyTwoBits = format.data->bits_per_pixel == 32;
        }
        if (!thirtyTwoBits)
            return false;
        // Every screen's allowed depths are searched for the window's visual; one not found is
        // refused.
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
    std::array<xcb_pixmap_t, BusyWheel::kSpokes + 1> m_pixmaps{};
    QRect m_rect;
    QColor m_ink;
    QColor m_background;
};

} // namespace

std::unique_ptr<BusyWheelServerFrames> BusyWheelServerFrames::open(WId parent)
{
    return XcbFrames::make(parent);
}

void BusyWheelServerFrames::flush()
{
    XcbFrames::flushConnection();
}
