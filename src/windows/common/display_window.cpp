/*
 * Base for the display windows: a main window with a fixed-size central content widget, a title
 * bar with close and minimize buttons, and deletion once a close is accepted. markOpen registers
 * it with the application's window list, and its menu item then reads hide or show, following
 * whether it is open and not minimized. Menu commands reach it by name through a handler map that
 * AddMenuHandlers fills. An accepted close unregisters it once. On X11 builds with xcb, a
 * close-box-only window gets its window type and empty title set on the server before it is
 * mapped.
 */
#include "display_window.h"

#include "app.h"
#include "window_menu.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QShowEvent>

#include <array>
#include <cstdlib>
#include <cstring>

#if defined(CIRRULON_HAVE_XCB) && QT_CONFIG(xcb)
#define CIRRULON_X11_HINTS 1
#include <xcb/xcb.h>
#else
#define CIRRULON_X11_HINTS 0
#endif

namespace {

#if CIRRULON_X11_HINTS
// With only_if_exists 0 the atom is created if needed; a failed reply gives XCB_ATOM_NONE.
xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    // xcb allocates replies with malloc; free of a null reply does nothing.
    std::free(reply);
    return atom;
}

// A property of a window as bytes; empty when it is not there.
QByteArray windowProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                          xcb_atom_t type)
{
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(connection, 0, window, property, type, 0, 256);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    QByteArray value;
    // A property of another type counts as absent.
    if (reply && reply->type == type) {
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return value;
}

// The name the running window manager gives itself (_NET_SUPPORTING_WM_CHECK).
QByteArray windowManagerName(xcb_connection_t *connection, xcb_window_t root)
{
    const QByteArray check = windowProperty(
        connection, root, atomNamed(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    // The check property must hold exactly one window id; anything else means no manager name.
    if (check.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t manager = 0;
    std::memcpy(&manager, check.constData(), sizeof manager);
    return windowProperty(connection, manager, atomNamed(connection, "_NET_WM_NAME"),
                          atomNamed(connection, "UTF8_STRING"));
}

// Before the window is mapped: under Openbox, types it a toolbar (see useCloseBoxOnly); and a
// window without a title gets none, where Qt would name it after the program.
void askForCloseBoxOnly(QWidget *window)
{
    // No application, or a platform other than X11, leaves no connection and nothing is set.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection) || !window->windowHandle())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen && windowManagerName(connection, screen->root) == "Openbox") {
        // Types are listed in order of preference, normal being the fallback.
        const std::array<xcb_atom_t, 2> types{atomNamed(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                              atomNamed(connection, "_NET_WM_WINDOW_TYPE_NORMAL")};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                            atomNamed(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(types.size()), types.data());
    }
    // Zero-length names are written to both the old and the UTF-8 title properties.
    if (window->windowTitle().isEmpty()) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 0, "");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                            atomNamed(connection, "_NET_WM_NAME"),
                            atomNamed(connection, "UTF8_STRING"), 8, 0, "");
    }
    // Flushed so the properties reach the server before the window is mapped.
    xcb_flush(connection);
}
#endif

// The installer is a function-local static, built on first use and shared by every window.
DisplayWindow::MenuBarInstaller &menuBarInstaller()
{
    static DisplayWindow::MenuBarInstaller installer;
    return installer;
}

} // namespace

// A kind with no menu item keeps its kind but has empty names and texts.
WindowIdentity WindowIdentity::of(WindowKind kind)
{
    const WindowItem *item = WindowMenu::itemOf(kind);
    if (!item)
        return {kind, QString(), QString(), QString()};
    return {kind, QString::fromLatin1(item->name), WindowMenu::itemText(*item, true),
            WindowMenu::itemText(*item, false)};
}

void DisplayWindow::setMenuBarInstaller(MenuBarInstaller installer)
{
    menuBarInstaller() = std::move(installer);
}

DisplayWindow::DisplayWindow(const WindowIdentity &identity, QWidget *parent)
    : QMainWindow(parent), m_identity(identity), m_content(new QWidget(this))
{
    // An accepted close deletes the window, which runs the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    m_content->setObjectName(QStringLiteral("content"));
    setCentralWidget(m_content);
}

// The installer runs first, so the fixed size constraint covers the content plus any menu bar it
// added.
void DisplayWindow::Layout(const QString &title, int width, int height)
{
    if (menuBarInstaller())
        menuBarInstaller()(this);
    setWindowTitle(title);
    m_content->setFixedSize(width, height);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void DisplayWindow::useCloseBoxOnly(Qt::WindowFlags flags)
{
    // The flags replace the current ones, so minimize stays only if the caller passes it.
    setWindowFlags(flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    m_closeBoxOnly = true;
}

void DisplayWindow::showEvent(QShowEvent *event)
{
    // Qt sends the show before it maps the window, so the window manager reads the type when
    // it first frames the window.
#if CIRRULON_X11_HINTS
    if (m_closeBoxOnly && !event->spontaneous())
        askForCloseBoxOnly(this);
#endif
    QMainWindow::showEvent(event);
}

void DisplayWindow::AddMenuHandlers()
{
    // The handlers capture this and live in the window's own map, so they never outlive it.
    m_menuHandlers.insert(QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
    m_menuHandlers.insert(QStringLiteral("WindowMinimize"),
                          [this] { return _WindowMinimize_Action(); });
}

bool DisplayWindow::handleMenuCommand(const QString &name)
{
    const auto handler = m_menuHandlers.constFind(name);
    // An unknown command returns false, leaving it to another handler.
    if (handler == m_menuHandlers.constEnd())
        return false;
    return (*handler)();
}

bool DisplayWindow::_FileClose_Action()
{
    close();
    return true;
}

bool DisplayWindow::_WindowMinimize_Action()
{
    showMinimized();
    return true;
}

// A window destroyed without its close (at the end of a test, say) is not left registered.
DisplayWindow::~DisplayWindow()
{
    if (m_identity.kind)
        app().windows().markClosed(*m_identity.kind, this);
}

void DisplayWindow::markOpen()
{
    if (m_identity.kind)
        app().windows().markOpen(*m_identity.kind, this);
    m_markedOpen = true;
    showItemText();
}

void DisplayWindow::showItemText()
{
    // A minimized or unregistered window offers to show; otherwise the item offers to hide.
    const bool inSight = m_markedOpen && !isMinimized();
    WindowMenu::instance().setText(m_identity.menuItem,
                                   inSight ? m_identity.hideText : m_identity.showText);
}

void DisplayWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimizing and restoring flip the item text, but only once markOpen has run.
    if (event->type() == QEvent::WindowStateChange && m_markedOpen)
        showItemText();
}

bool DisplayWindow::Event_CancelClose(bool)
{
    // Returning false lets every close go ahead.
    return false;
}

void DisplayWindow::Event_Close()
{
    if (m_identity.kind)
        app().windows().markClosed(*m_identity.kind, this);
    m_markedOpen = false;
    showItemText();
}

void DisplayWindow::closeEvent(QCloseEvent *event)
{
    // Once a close has been accepted, any later close event is accepted without running
    // Event_Close again, so the window is marked closed only once.
    if (m_closed) {
        event->accept();
        return;
    }
    if (Event_CancelClose(app().quitting)) {
        event->ignore();
        return;
    }
    m_closed = true;
    Event_Close();
    event->accept();
}
