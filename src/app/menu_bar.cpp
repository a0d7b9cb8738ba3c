#include "menu_bar.h"

#include "app.h"
#include "bundle_pictures.h"
#include "compact_window.h"
#include "display_window.h"
#include "extended_window.h"
#include "float_inside.h"
#include "float_outside.h"
#include "high_low_window.h"
#include "history_window.h"
#include "light_control_thread.h"
#include "light_window.h"
#include "main_window.h"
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

namespace {

MenuBar1 *s_instance = nullptr;

struct HandlerRow
{
    const char *name;
    bool (MenuBar1::*handler)();
};

// In the order the application registers them.
const HandlerRow kHandlers[] = {
    {"Preferences", &MenuBar1::_Preferences_Action},
    {"menu_window_showMain", &MenuBar1::_menu_window_showMain_Action},
    {"menu_about", &MenuBar1::_menu_about_Action},
    {"FileQuit", &MenuBar1::_FileQuit_Action},
    {"menu_window_inside", &MenuBar1::_menu_window_inside_Action},
    {"menu_window_outside", &MenuBar1::_menu_window_outside_Action},
    {"menu_Window_Light", &MenuBar1::_menu_Window_Light_Action},
    {"menu_control_light_on", &MenuBar1::_menu_control_light_on_Action},
    {"menu_control_light_off", &MenuBar1::_menu_control_light_off_Action},
    {"menu_control_refresh", &MenuBar1::_menu_control_refresh_Action},
    {"menu_window_extended", &MenuBar1::_menu_window_extended_Action},
    {"menu_window_showHistory", &MenuBar1::_menu_window_showHistory_Action},
    {"menu_window_highlows", &MenuBar1::_menu_window_highlows_Action},
    {"menu_window_alltofront", &MenuBar1::_menu_window_alltofront_Action},
    {"menu_window_showCompact", &MenuBar1::_menu_window_showCompact_Action},
    // No item bears this name, so no menu choice reaches it.
    {"Minimize", &MenuBar1::_Minimize_Action},
};

// The Window-menu items whose texts follow their windows.
const char *const kWindowItems[] = {
    "menu_window_showMain",    "menu_window_extended", "menu_window_showCompact",
    "menu_window_showHistory", "menu_window_highlows", "menu_window_inside",
    "menu_window_outside",     "menu_Window_Light",
};

QHash<QString, MenuBar1::WindowAccessor> &windowAccessors()
{
    static QHash<QString, MenuBar1::WindowAccessor> accessors{
        {QStringLiteral("mainWindow"),
         [] { return static_cast<QWidget *>(mainWindow::instance()); }},
        {QStringLiteral("highlowWindow"),
         [] { return static_cast<QWidget *>(highlowWindow::instance()); }},
        {QStringLiteral("extendedWindow"),
         [] { return static_cast<QWidget *>(extendedWindow::instance()); }},
        {QStringLiteral("compactWindow"),
         [] { return static_cast<QWidget *>(compactWindow::instance()); }},
        {QStringLiteral("historyWindow"),
         [] { return static_cast<QWidget *>(historyWindow::instance()); }},
        {QStringLiteral("float_inside"),
         [] { return static_cast<QWidget *>(float_inside::instance()); }},
        {QStringLiteral("float_outside"),
         [] { return static_cast<QWidget *>(float_outside::instance()); }},
        {QStringLiteral("lightWindow"),
         [] { return static_cast<QWidget *>(lightWindow::instance()); }},
    };
    return accessors;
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
    for (const HandlerRow &row : kHandlers)
        m_handlers.insert(QString::fromLatin1(row.name), row.handler);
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
    const QString caption = QString::fromUtf8(entry.caption);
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
    addItem(menu, {"WindowMinimize", "Minimize", "Cmd+M"});
    addItem(menu, {"menu_window_alltofront", "Bring All to Front", ""});
    addItem(menu, {"UntitledSeparator2", "-", ""});
    addItem(menu, {"menu_window_showMain", "Show Main Monitor", "Cmd+1"});
    addItem(menu, {"menu_window_extended", "Show Extended Monitor", "Cmd+2"});
    addItem(menu, {"menu_window_showCompact", "Show Compact Monitor", "Cmd+3"});
    addItem(menu, {"UntitledSeparator1", "-", ""});
    addItem(menu, {"menu_window_alarms", "Show Alarms", "Cmd+Option+A"});
    addItem(menu, {"menu_window_showHistory", "Show History", "Cmd+H"});
    addItem(menu, {"menu_window_highlows", "Show Highs/Lows", "Cmd+L"});
    addItem(menu, {"UntitledSeparator0", "-", ""});
    addItem(menu, {"menu_window_inside", "Show Indoor Info", "Cmd+I"});
    addItem(menu, {"menu_window_outside", "Show Outdoor Info", "Cmd+Option+I"});
    addItem(menu, {"menu_Window_Light", "Show Light Control", ""});
    addItem(menu, {"UntitledSeparator", "-", ""});
    addItem(menu, {"menu_about", "About Cirrulon...", ""})->setMenuRole(QAction::AboutRole);
}

void MenuBar1::followWindowMenuTexts()
{
    WindowMenu &texts = WindowMenu::instance();
    for (const char *name : kWindowItems) {
        const QString text = texts.text(QString::fromLatin1(name));
        if (QAction *action = item(QString::fromLatin1(name)); action && !text.isEmpty())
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

QWidget *MenuBar1::windowFor(const QString &windowClass)
{
    const auto accessor = windowAccessors().constFind(windowClass);
    if (accessor == windowAccessors().constEnd() || !*accessor)
        return nullptr;
    return (*accessor)();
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
    for (const HandlerRow &row : kHandlers)
        names << QString::fromLatin1(row.name);
    return names;
}

bool MenuBar1::runHandler(const QString &name)
{
    const auto handler = m_handlers.constFind(name);
    if (handler == m_handlers.constEnd())
        return false;
    return (this->**handler)();
}

bool MenuBar1::toggleWindow(const QString &debugText, WindowKind kind, const QString &windowClass)
{
    App &a = app();
    a.dbgOut(lcApp, debugText);
    if (!a.windows().isOpen(kind)) {
        Show(windowFor(windowClass));
        return false;
    }
    // A busy window refuses and stays open; choosing the item again tries again.
    if (QWidget *window = windowFor(windowClass))
        window->close();
    return false;
}

bool MenuBar1::_Preferences_Action()
{
    App &a = app();
    a.dbgOut(lcApp, QStringLiteral("Menu Item: Preferences"));
    if (!a.isOpen_Settings())
        showPreferencesSheet();
    return false;
}

void MenuBar1::showPreferencesSheet()
{
    const App &a = app();
    if (a.isOpen_Settings()) {
        Show(mainWindow::existing());
        return;
    }
    if (!preferencesOpener())
        return;
    const bool wasMainOpen = a.isOpen_mainMonitor();
    preferencesOpener()(windowFor(QStringLiteral("mainWindow")), wasMainOpen);
}

bool MenuBar1::_menu_window_showMain_Action()
{
    return toggleWindow(QStringLiteral("Menu Item: Main monitor"), WindowKind::mainMonitor,
                        QStringLiteral("mainWindow"));
}

bool MenuBar1::_menu_about_Action()
{
    App &a = app();
    a.dbgOut(lcApp, QStringLiteral("Menu Item: About"));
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
    app().dbgOut(lcApp, QStringLiteral("Menu Item: Quit"));
    return false;
}

bool MenuBar1::_menu_window_inside_Action()
{
    return toggleWindow(QStringLiteral("Menu Item: Inside floater"), WindowKind::floatInside,
                        QStringLiteral("float_inside"));
}

bool MenuBar1::_menu_window_outside_Action()
{
    return toggleWindow(QStringLiteral("Menu Item: Outside floater"), WindowKind::floatOutside,
                        QStringLiteral("float_outside"));
}

bool MenuBar1::_menu_Window_Light_Action()
{
    return toggleWindow(QStringLiteral("Menu Item: Light control"), WindowKind::LightControl,
                        QStringLiteral("lightWindow"));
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
    a.dbgOut(lcApp, QStringLiteral("menu: control: refresh"));
    a.updateOpenWindows();
    return false;
}

bool MenuBar1::_menu_window_extended_Action()
{
    return toggleWindow(QStringLiteral("Menu Item: Extended monitor"), WindowKind::extendedMonitor,
                        QStringLiteral("extendedWindow"));
}

bool MenuBar1::_menu_window_showHistory_Action()
{
    return toggleWindow(QStringLiteral("Menu Item: history window"), WindowKind::historyWindow,
                        QStringLiteral("historyWindow"));
}

bool MenuBar1::_menu_window_highlows_Action()
{
    return toggleWindow(QStringLiteral("Menu Item: High Lows"), WindowKind::HighLows,
                        QStringLiteral("highlowWindow"));
}

bool MenuBar1::_menu_window_alltofront_Action()
{
    App &a = app();
    a.dbgOut(lcApp, QStringLiteral("Menu Item: Bring All To Front"));
    // Each brings its window to the front, so the main monitor ends in front of the others.
    const std::pair<WindowKind, const char *> order[] = {
        {WindowKind::HighLows, "highlowWindow"},
        {WindowKind::historyWindow, "historyWindow"},
        {WindowKind::extendedMonitor, "extendedWindow"},
        {WindowKind::mainMonitor, "mainWindow"},
    };
    for (const auto &[kind, windowClass] : order) {
        if (a.windows().isOpen(kind))
            Show(windowFor(QString::fromLatin1(windowClass)));
    }
    return false;
}

bool MenuBar1::_menu_window_showCompact_Action()
{
    return toggleWindow(QStringLiteral("Menu Item: compact window"), WindowKind::CompactDisplay,
                        QStringLiteral("compactWindow"));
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
        Show(windowFor(QStringLiteral("mainWindow")));
}
