#include "menu_bar.h"

#include "debug_log.h"

#include "app.h"
#include "bundle_pictures.h"
#include "display_window.h"
#include "light_control_thread.h"
#include "settings.h"
#include "splash_window.h"
#include "timer.h"
#include "window_menu.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

MenuBar1 *s_instance = nullptr;

// The handlers of the items that are not a window's own; each window kind's item adds the toggle
// of its window.
struct HandlerRow
{
    const char *name;
    bool (MenuBar1::*handler)();
};

const HandlerRow kHandlers[] = {
    {"Preferences", &MenuBar1::_Preferences_Action},
    {"menu_about", &MenuBar1::_menu_about_Action},
    {"FileQuit", &MenuBar1::_FileQuit_Action},
    {"menu_control_light_on", &MenuBar1::_menu_control_light_on_Action},
    {"menu_control_light_off", &MenuBar1::_menu_control_light_off_Action},
    {"menu_control_refresh", &MenuBar1::_menu_control_refresh_Action},
    {"menu_window_alltofront", &MenuBar1::_menu_window_alltofront_Action},
    // No item bears this name, so no menu choice reaches it.
    {"Minimize", &MenuBar1::_Minimize_Action},
};

// One handler of the table: a handler above, or the toggle of a window kind's item.
struct HandlerSlot
{
    const char *name;
    bool (MenuBar1::*handler)();
    const WindowItem *window;
};

QList<HandlerSlot> handlerSlots()
{
    QList<HandlerSlot> table;
    for (const HandlerRow &row : kHandlers)
        table.append({row.name, row.handler, nullptr});
    for (const WindowItem &item : WindowMenu::items())
        table.append({item.name, nullptr, &item});
    return table;
}

// The Window menu's items that are not a window's own, at their places among the window kinds'
// items (window_menu.cpp).
struct WindowMenuRow
{
    int place;
    const char *name;
    const char *caption;
    const char *shortcut;
};

const WindowMenuRow kWindowMenu[] = {
    {10, "WindowMinimize", "Minimize", "Cmd+M"},
    {20, "menu_window_alltofront", "Bring All to Front", ""},
    {30, "UntitledSeparator2", "-", ""},
    {70, "UntitledSeparator1", "-", ""},
    {80, "menu_window_alarms", "Show Alarms", "Cmd+Option+A"},
    {110, "UntitledSeparator0", "-", ""},
    {150, "UntitledSeparator", "-", ""},
    {160, "menu_about", "About Cirrulon...", ""},
};

using WindowGetter = QWidget *(*)(WindowReach);

// The shared window of each kind, from the definitions in the windows' own sources.
const std::array<WindowGetter, kWindowKindCount> &windowGetters()
{
    static const std::array<WindowGetter, kWindowKindCount> getters = [] {
        std::array<WindowGetter, kWindowKindCount> table{};
#define CIRRULON_WINDOW_KIND(kind) \
    table[static_cast<std::size_t>(WindowKind::kind)] = &sharedWindow<WindowKind::kind>;
#include "window_kinds.def"
        return table;
    }();
    return getters;
}

MenuBar1::PreferencesOpener &preferencesOpener()
{
    // The sheet fills itself from the running state when it is made, then opens window-modal
    // over the main monitor.
    static MenuBar1::PreferencesOpener opener = [](QWidget *mainMonitor, bool wasMainOpen) {
        settings *sheet = settings::instance();
        sheet->wasMainOpen = wasMainOpen;
        sheet->ShowWithin(mainMonitor);
    };
    return opener;
}

std::function<bool()> &trayAvailableCheck()
{
    static std::function<bool()> check = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return check;
}

} // namespace

MenuBar1 &MenuBar1::install(std::function<void()> quit)
{
    MenuBar1 &bar = instance();
    bar.m_quit = std::move(quit);
    DisplayWindow::setMenuBarInstaller([](QMainWindow *window) { instance().installOn(window); });
    return bar;
}

MenuBar1 &MenuBar1::instance()
{
    // Built on first use and kept to the end of the process: its menus are widgets, which must
    // not outlive the application object, so the bar is never destroyed.
    if (!s_instance)
        s_instance = new MenuBar1;
    return *s_instance;
}

MenuBar1::MenuBar1()
{
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
    followWindowMenuTexts();
    // Items that no handler answers would do nothing when chosen; they stay in the menus, greyed.
    for (const char *name : {"FileExport", "menu_window_alarms"}) {
        if (QAction *action = item(QString::fromLatin1(name)))
            action->setEnabled(false);
    }
    for (const HandlerSlot &slot : handlerSlots()) {
        std::function<bool()> handler;
        if (slot.window)
            handler = [this, row = slot.window] { return toggleWindow(*row); };
        else
            handler = [this, member = slot.handler] { return (this->*member)(); };
        m_handlers.insert(QString::fromLatin1(slot.name), std::move(handler));
    }
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

MenuBar1::~MenuBar1()
{
    qDeleteAll(m_menus);
    delete m_trayMenu;
}

QMenu *MenuBar1::addMenu(const char *name, const char *caption)
{
    auto *menu = new QMenu(QString::fromUtf8(caption));
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    m_items.insert(menu->objectName(), menu->menuAction());
    m_menus.append(menu);
    connect(menu, &QMenu::aboutToShow, this, &MenuBar1::Event_EnableMenuItems);
    return menu;
}

QAction *MenuBar1::addItem(QMenu *menu, const Entry &entry)
{
    const QString name = QString::fromLatin1(entry.name);
    const QString &caption = entry.caption;
    QAction *action = nullptr;
    if (caption == QLatin1String("-")) {
        action = menu->addSeparator();
    } else {
        action = new QAction(caption, this);
        action->setMenuRole(QAction::NoRole);
        action->setShortcut(keySequenceFor(QString::fromLatin1(entry.shortcut)));
        connect(action, &QAction::triggered, this, [this, name] { choose(name); });
        menu->addAction(action);
        if (!action->shortcut().isEmpty())
            m_shortcutItems.append(action);
    }
    action->setObjectName(name);
    m_items.insert(name, action);
    return action;
}

void MenuBar1::Untitled1()
{
    QMenu *menu = addMenu("FileMenu", "&File");
    addItem(menu, {"FileExport", "Export Weather...", ""});
    addItem(menu, {"FileClose", "Close Window", "Cmd+W"});
    addItem(menu, {"FileQuit", "Quit", "Cmd+Q"})->setMenuRole(QAction::QuitRole);
}

void MenuBar1::Untitled2()
{
    QMenu *menu = addMenu("EditMenu", "&Edit");
    addItem(menu, {"EditUndo", "Undo", "Cmd+Z"});
    addItem(menu, {"UntitledMenu0", "-", ""});
    addItem(menu, {"EditCut", "Cut", "Cmd+X"});
    addItem(menu, {"EditCopy", "Copy", "Cmd+C"});
    addItem(menu, {"EditPaste", "Paste", "Cmd+V"});
    addItem(menu, {"EditClear", "Clear", ""});
    addItem(menu, {"Preferences", "Preferences...", ""})->setMenuRole(QAction::PreferencesRole);
}

void MenuBar1::Untitled3()
{
    QMenu *menu = addMenu("ControlMenu", "Control");
    addItem(menu, {"menu_control_refresh", "Refresh Weather", "Cmd+R"});
    auto *light = new QMenu(QStringLiteral("Light"), menu);
    light->setObjectName(QStringLiteral("menu_control_light"));
    light->menuAction()->setObjectName(light->objectName());
    m_items.insert(light->objectName(), light->menuAction());
    menu->addMenu(light);
    addItem(light, {"menu_control_light_on", "Turn Light On", "Cmd+["});
    addItem(light, {"menu_control_light_off", "Turn Light Off", "Cmd+]"});
}

void MenuBar1::Untitled4()
{
    QMenu *menu = addMenu("WindowMenu", "Window");
    struct Placed
    {
        int place;
        Entry entry;
    };
    QList<Placed> items;
    for (const WindowMenuRow &row : kWindowMenu)
        items.append({row.place, {row.name, QString::fromUtf8(row.caption), row.shortcut}});
    for (const WindowItem &item : WindowMenu::items())
        items.append(
            {item.menuPlace, {item.name, WindowMenu::itemText(item, false), item.shortcut}});
    std::stable_sort(items.begin(), items.end(),
                     [](const Placed &a, const Placed &b) { return a.place < b.place; });
    for (const Placed &placed : items) {
        QAction *action = addItem(menu, placed.entry);
        if (action->objectName() == QLatin1String("menu_about"))
            action->setMenuRole(QAction::AboutRole);
    }
}

void MenuBar1::followWindowMenuTexts()
{
    WindowMenu &texts = WindowMenu::instance();
    for (const WindowItem &windowItem : WindowMenu::items()) {
        const QString name = QString::fromLatin1(windowItem.name);
        const QString text = texts.text(name);
        if (QAction *action = item(name); action && !text.isEmpty())
            action->setText(text);
    }
    connect(&texts, &WindowMenu::textChanged, this,
            [this](const QString &name, const QString &text) {
                if (QAction *action = item(name))
                    action->setText(text);
            });
}

QAction *MenuBar1::item(const QString &name) const
{
    return m_items.value(name);
}

void MenuBar1::installOn(QMainWindow *window)
{
    auto *bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar1"));
    for (QMenu *menu : m_menus)
        bar->addMenu(menu);
    window->setMenuBar(bar);
}

QWidget *MenuBar1::windowFor(WindowKind kind, WindowReach reach)
{
    const WindowGetter getter = windowGetters()[static_cast<std::size_t>(kind)];
    return getter ? getter(reach) : nullptr;
}

void MenuBar1::setPreferencesOpener(PreferencesOpener opener)
{
    preferencesOpener() = std::move(opener);
}

void MenuBar1::Show(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void MenuBar1::choose(const QString &itemName)
{
    // The front window answers first; the monitors close and minimise themselves.
    if (auto *front = qobject_cast<DisplayWindow *>(QApplication::activeWindow())) {
        if (front->handleMenuCommand(itemName))
            return;
    }
    if (runHandler(itemName))
        return;
    if (itemName == QLatin1String("FileQuit")) {
        if (m_quit)
            m_quit();
        return;
    }
    if (itemName.startsWith(QLatin1String("Edit")))
        editCommand(itemName);
}

void MenuBar1::editCommand(const QString &name)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    if (name == QLatin1String("EditClear")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &press);
        QCoreApplication::sendEvent(focus, &release);
        return;
    }
    static const QHash<QString, const char *> editSlots{
        {QStringLiteral("EditUndo"), "undo"},
        {QStringLiteral("EditCut"), "cut"},
        {QStringLiteral("EditCopy"), "copy"},
        {QStringLiteral("EditPaste"), "paste"},
    };
    const char *slot = editSlots.value(name);
    if (!slot)
        return;
    if (focus->metaObject()->indexOfMethod(QByteArray(slot).append("()").constData()) >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

void MenuBar1::Event_EnableMenuItems()
{
    const bool anyWindow = WindowCount() > 0;
    for (const char *name : {"FileClose", "WindowMinimize"}) {
        if (QAction *action = item(QString::fromLatin1(name)))
            action->setEnabled(anyWindow);
    }
}

bool MenuBar1::countsAsWindow(const QWidget *widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
        return false;
    // The tray's own window on desktops without a tray service is no window of ours.
    return !widget->inherits("QSystemTrayIconSys");
}

int MenuBar1::WindowCount()
{
    int count = 0;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && countsAsWindow(widget))
            ++count;
    }
    return count;
}

QStringList MenuBar1::handlerNames()
{
    QStringList names;
    for (const HandlerSlot &slot : handlerSlots())
        names << QString::fromLatin1(slot.name);
    return names;
}

bool MenuBar1::runHandler(const QString &name)
{
    const auto handler = m_handlers.constFind(name);
    if (handler == m_handlers.constEnd())
        return false;
    return (*handler)();
}

bool MenuBar1::toggleWindow(const WindowItem &row)
{
    App &a = app();
    qCDebug(lcApp).noquote() << QString::fromUtf8(row.debugText);
    if (!a.windows().isOpen(row.kind)) {
        Show(windowFor(row.kind));
        return false;
    }
    QWidget *window = windowFor(row.kind);
    // A minimised window is open but out of sight, and its item offers to show it: choosing the
    // item brings it back.
    if (window && window->isMinimized()) {
        Show(window);
        return false;
    }
    // A busy window refuses and stays open; choosing the item again tries again.
    if (window)
        window->close();
    return false;
}

bool MenuBar1::_Preferences_Action()
{
    App &a = app();
    qCDebug(lcApp).noquote() << QStringLiteral("Menu Item: Preferences");
    if (!a.isOpen_Settings())
        showPreferencesSheet();
    return false;
}

void MenuBar1::showPreferencesSheet()
{
    const App &a = app();
    if (a.isOpen_Settings()) {
        Show(windowFor(WindowKind::mainMonitor, WindowReach::existing));
        return;
    }
    if (!preferencesOpener())
        return;
    const bool wasMainOpen = a.isOpen_mainMonitor();
    preferencesOpener()(windowFor(WindowKind::mainMonitor), wasMainOpen);
}

bool MenuBar1::_menu_about_Action()
{
    App &a = app();
    qCDebug(lcApp).noquote() << QStringLiteral("Menu Item: About");
    if (a.isOpen_Splash())
        return false;
    splash *about = splash::instance();
    if (!about)
        return false;
    Show(about);
    // The About box stays until a key press or a click.
    about->Timer1()->setEnabled(false);
    return false;
}

bool MenuBar1::_FileQuit_Action()
{
    qCDebug(lcApp).noquote() << QStringLiteral("Menu Item: Quit");
    return false;
}

bool MenuBar1::_menu_control_light_on_Action()
{
    weatherMod::controlLight(1);
    return false;
}

bool MenuBar1::_menu_control_light_off_Action()
{
    weatherMod::controlLight(0);
    return false;
}

bool MenuBar1::_menu_control_refresh_Action()
{
    App &a = app();
    qCDebug(lcApp).noquote() << QStringLiteral("menu: control: refresh");
    a.updateOpenWindows();
    return false;
}

bool MenuBar1::_menu_window_alltofront_Action()
{
    App &a = app();
    qCDebug(lcApp).noquote() << QStringLiteral("Menu Item: Bring All To Front");
    // Each brings its window to the front, so the one of the highest place ends in front.
    QList<const WindowItem *> order;
    for (const WindowItem &row : WindowMenu::items()) {
        if (row.frontPlace > 0)
            order.append(&row);
    }
    std::stable_sort(order.begin(), order.end(), [](const WindowItem *x, const WindowItem *y) {
        return x->frontPlace < y->frontPlace;
    });
    for (const WindowItem *row : order) {
        if (a.windows().isOpen(row->kind))
            Show(windowFor(row->kind));
    }
    return false;
}

bool MenuBar1::_Minimize_Action()
{
    return true;
}

QKeySequence MenuBar1::keySequenceFor(const QString &shortcutText)
{
    if (shortcutText.isEmpty())
        return {};
    // The key is whatever follows the last joining "+", itself possibly "+".
    const int join = shortcutText.lastIndexOf(QLatin1Char('+'), shortcutText.size() - 2);
    const QString key = shortcutText.mid(join + 1);
    const QStringList modifiers
        = join < 0 ? QStringList() : shortcutText.left(join).split(QLatin1Char('+'));
    QStringList parts;
    for (const QString &modifier : modifiers) {
        if (modifier == QLatin1String("Cmd"))
            parts << QStringLiteral("Ctrl");
        else if (modifier == QLatin1String("Option"))
            parts << QStringLiteral("Alt");
        else if (modifier == QLatin1String("Shift"))
            parts << QStringLiteral("Shift");
        else if (modifier == QLatin1String("Control"))
            parts << QStringLiteral("Meta");
        else
            return {};
    }
    parts << key;
    return QKeySequence(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
}

void MenuBar1::setTrayAvailableCheck(std::function<bool()> check)
{
    trayAvailableCheck() = std::move(check);
}

bool MenuBar1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A typed shortcut finds the items enabled as they are now.
    if (type == QEvent::ShortcutOverride) {
        Event_EnableMenuItems();
        return QObject::eventFilter(watched, event);
    }
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()
        && countsAsWindow(static_cast<QWidget *>(watched))) {
        if (type == QEvent::Show)
            carryShortcuts(static_cast<QWidget *>(watched));
        if (type == QEvent::Hide)
            m_windowHidden = true;
        scheduleWindowCheck();
    }
    return QObject::eventFilter(watched, event);
}

void MenuBar1::scheduleWindowCheck()
{
    if (m_windowCheckPending)
        return;
    m_windowCheckPending = true;
    // A window that closes as another opens (the splash handing over to the main monitor) is
    // judged once both have happened.
    QTimer::singleShot(0, this, &MenuBar1::windowCheck);
}

void MenuBar1::carryShortcuts(QWidget *window)
{
    // The menu bar is the application's, so its keys work whichever window is in front: a window
    // without a bar of its own carries the items' shortcuts itself. Dialogs keep their own keys
    // (a message box copies its text).
    if (hasMenuBar(window) || qobject_cast<QDialog *>(window) || m_shortcutItems.isEmpty()
        || window->actions().contains(m_shortcutItems.first()))
        return;
    window->addActions(m_shortcutItems);
}

bool MenuBar1::hasMenuBar(const QWidget *window)
{
    return window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

int MenuBar1::MenuBarWindowCount()
{
    int count = 0;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && countsAsWindow(widget) && hasMenuBar(widget))
            ++count;
    }
    return count;
}

void MenuBar1::windowCheck()
{
    m_windowCheckPending = false;
    Event_EnableMenuItems();
    const int count = WindowCount();
    // The tray stands in for the menu bar, so it is there whenever no window shows the bar, even
    // while windows without one (the floats) stay open.
    const bool barShown = MenuBarWindowCount() > 0;
    const bool windowClosed = m_windowHidden;
    m_windowHidden = false;
    if (barShown) {
        if (m_tray)
            m_tray->hide();
        return;
    }
    if (!windowClosed || app().quitting)
        return;
    if (!trayAvailableCheck()()) {
        if (count == 0 && m_quit)
            m_quit();
        return;
    }
    if (!m_tray) {
        m_trayMenu = new QMenu;
        m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
        for (QMenu *menu : m_menus)
            m_trayMenu->addMenu(menu);
        connect(m_trayMenu, &QMenu::aboutToShow, this, &MenuBar1::Event_EnableMenuItems);
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull()) {
            if (QImage *picture = splash1())
                icon = QIcon(QPixmap::fromImage(
                    picture->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        m_tray = new QSystemTrayIcon(icon, this);
        m_tray->setToolTip(QStringLiteral("Cirrulon"));
        m_tray->setContextMenu(m_trayMenu);
        connect(m_tray, &QSystemTrayIcon::activated, this, &MenuBar1::trayActivated);
    }
    m_tray->show();
}

void MenuBar1::trayActivated(int reason)
{
    // A plain click asks for the program itself: its main monitor. The menus hang on the other
    // button.
    if (reason == QSystemTrayIcon::Trigger)
        Show(windowFor(WindowKind::mainMonitor));
}
