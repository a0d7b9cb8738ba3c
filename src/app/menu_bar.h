#pragma once

#include "shared_window.h"
#include "window_registry.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;
class QWidget;
struct WindowItem;

// The application's one menu bar: File, Edit, Control and Window, built once from one set of
// actions that every window's bar shows. Choosing an item offers the command first to the front
// window (the monitors close and minimise themselves) and then to the application's handler
// registered under the item's name; an unhandled Quit quits.
//
// Linux has no bar of the application's own: every window without a bar of its own carries the
// items' shortcuts, so the keys work whichever window is in front; while no window shows the bar,
// the same menus hang on a tray icon where the desktop has a tray, and where it has none the
// program quits when its last window closes.
class MenuBar1 : public QObject
{
    Q_OBJECT
public:
    // The shell's start-up: builds the bar, gives it to every display window that is laid out from
    // now on, and takes the quit it asks for when Quit is chosen or the last window closes.
    static MenuBar1 &install(std::function<void()> quit);
    static MenuBar1 &instance();

    // The item of that name anywhere in the bar (menus and separators included), or null.
    QAction *item(const QString &name) const;
    QList<QMenu *> menus() const { return m_menus; }

    // A menu bar of this window showing the shared menus.
    void installOn(QMainWindow *window);

    // The window of a kind that has a Window-menu item, as sharedWindow<kind> gives it: opened
    // when none is open, or only the open one. Null for a kind without an item.
    static QWidget *windowFor(WindowKind kind, WindowReach reach = WindowReach::open);
    // Shows the settings window as a sheet over the given main monitor; wasMainOpen says whether
    // that monitor was open before the command.
    using PreferencesOpener = std::function<void(QWidget *mainMonitor, bool wasMainOpen)>;
    static void setPreferencesOpener(PreferencesOpener opener);
    // The Preferences command's sheet, also asked for by the first-run window: over the main
    // monitor (opened when closed), remembering whether that monitor was open; a sheet already
    // open comes to the front with its monitor.
    static void showPreferencesSheet();

    // Shows the window (none: nothing), restores it when minimised and brings it to the front.
    static void Show(QWidget *window);

    // Runs the command of the item as choosing it does.
    void choose(const QString &itemName);

    // The menu-enabling event, before the menus are used.
    void Event_EnableMenuItems();
    // Visible windows that the user sees as windows: no menus, tool tips or the desktop.
    static int WindowCount();
    // Those of them that show the menu bar; while there is none, the tray carries the menus.
    static int MenuBarWindowCount();
    // A left click on the tray icon (QSystemTrayIcon::ActivationReason).
    void trayActivated(int reason);

    // The names of the handler table's handlers.
    static QStringList handlerNames();
    // The handler registered under the name; false when it leaves the command to the default, or
    // when none is registered.
    bool runHandler(const QString &name);

    // The handlers of the items that are not a window's own; each Window-menu item of a window
    // kind shows or closes its window (see toggleWindow).
    bool _Preferences_Action();
    bool _menu_about_Action();
    bool _FileQuit_Action();
    bool _menu_control_light_on_Action();
    bool _menu_control_light_off_Action();
    bool _menu_control_refresh_Action();
    bool _menu_window_alltofront_Action();
    bool _Minimize_Action();

    // "Cmd+Option+A" as the key sequence of this platform (Command is Control, Option is Alt).
    static QKeySequence keySequenceFor(const QString &shortcutText);

    // The icon that carries the menus while no window is open; null until first needed.
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    // Tests stand in for the desktop's answer whether it has a tray.
    static void setTrayAvailableCheck(std::function<bool()> check);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MenuBar1();
    ~MenuBar1() override;

    struct Entry
    {
        const char *name;
        QString caption;
        const char *shortcut;
    };
    void Untitled1();
    void Untitled2();
    void Untitled3();
    void Untitled4();
    QMenu *addMenu(const char *name, const char *caption);
    QAction *addItem(QMenu *menu, const Entry &entry);
    void followWindowMenuTexts();

    // The item of a window kind: shows the window while it is closed, else closes it.
    bool toggleWindow(const WindowItem &row);
    void editCommand(const QString &name);
    static bool countsAsWindow(const QWidget *widget);
    static bool hasMenuBar(const QWidget *window);
    void carryShortcuts(QWidget *window);
    void scheduleWindowCheck();
    void windowCheck();

    QList<QMenu *> m_menus;
    QHash<QString, QAction *> m_items;
    QList<QAction *> m_shortcutItems;
    QHash<QString, std::function<bool()>> m_handlers;
    std::function<void()> m_quit;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    bool m_windowHidden = false;
    bool m_windowCheckPending = false;
};
