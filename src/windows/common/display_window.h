#pragma once

#include "window_registry.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <optional>

class QCloseEvent;

// What ties a window class to the application's state: its kind in the window registry and its
// item in the Window menu with the two texts that item shows.
struct WindowIdentity
{
    // The identity that the kind's Window-menu item gives (window_menu.cpp).
    static WindowIdentity of(WindowKind kind);

    std::optional<WindowKind> kind;
    QString menuItem;
    QString hideText;
    QString showText;
};

// The conventions every display window shares: its registration while it is open (it hears the
// console's news through the WindowObserver calls it overrides), and the Window-menu text follow
// the window's life, the standard "FileClose" and "WindowMinimize" commands, the application's menu
// bar, a fixed client area on which controls sit at their design positions, and destruction on
// close. A window that refuses to close says so in Event_CancelClose.
class DisplayWindow : public QMainWindow, public WindowObserver
{
    Q_OBJECT
public:
    // The shell gives each new window the application's menu bar through this; without one (in
    // tests) windows have none.
    using MenuBarInstaller = std::function<void(QMainWindow *)>;
    static void setMenuBarInstaller(MenuBarInstaller installer);

    // Runs the handler registered for a menu command; true when the window handled it, false
    // when the command's default handling should go on.
    bool handleMenuCommand(const QString &name);

    bool _FileClose_Action();
    bool _WindowMinimize_Action();

    // The area the controls are placed on, of the window's design size.
    QWidget *content() const { return m_content; }
    // True once the window has accepted its close; it is then on its way to destruction.
    bool isClosed() const { return m_closed; }

protected:
    explicit DisplayWindow(const WindowIdentity &identity, QWidget *parent = nullptr);
    explicit DisplayWindow(WindowKind kind, QWidget *parent = nullptr)
        : DisplayWindow(WindowIdentity::of(kind), parent)
    { }
    ~DisplayWindow() override;

    // Installs the menu bar, then sets the title and a fixed client size.
    void Layout(const QString &title, int width, int height);
    // A small palette with a close box only, on top of the flags given. Qt's flags give the Motif
    // hints that KWin and Mutter follow; Openbox gives every utility window a minimise and a
    // maximise button whatever those hints say, so there the window is typed a toolbar, which it
    // frames with a title and a close box alone.
    void useCloseBoxOnly(Qt::WindowFlags flags);
    void AddMenuHandlers();

    // The window registers as open and the Window-menu item offers to hide the window.
    void markOpen();

    // True refuses the close. The application's quitting state is passed along.
    virtual bool Event_CancelClose(bool appQuitting);
    // The window leaves the registry and the item offers to show the window again.
    virtual void Event_Close();

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A minimised window is out of sight although open: its item offers to show it meanwhile.
    void changeEvent(QEvent *event) override;

private:
    void showItemText();

    WindowIdentity m_identity;
    QWidget *m_content = nullptr;
    QHash<QString, std::function<bool()>> m_menuHandlers;
    bool m_closed = false;
    bool m_markedOpen = false;
    bool m_closeBoxOnly = false;
};
