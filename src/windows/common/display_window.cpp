#include "display_window.h"

#include "app.h"
#include "window_menu.h"

#include <QCloseEvent>
#include <QLayout>

namespace {

DisplayWindow::MenuBarInstaller &menuBarInstaller()
{
    static DisplayWindow::MenuBarInstaller installer;
    return installer;
}

} // namespace

WindowIdentity WindowIdentity::of(WindowKind kind)
{
    const WindowKindRow &row = windowKindRow(kind);
    if (!row.menuItem)
        return {kind, QString(), QString(), QString()};
    return {kind, QString::fromLatin1(row.menuItem), WindowMenu::itemText(row, true),
            WindowMenu::itemText(row, false)};
}

void DisplayWindow::setMenuBarInstaller(MenuBarInstaller installer)
{
    menuBarInstaller() = std::move(installer);
}

DisplayWindow::DisplayWindow(const WindowIdentity &identity, QWidget *parent)
    : QMainWindow(parent), m_identity(identity), m_content(new QWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    m_content->setObjectName(QStringLiteral("content"));
    setCentralWidget(m_content);
}

void DisplayWindow::Layout(const QString &title, int width, int height)
{
    if (menuBarInstaller())
        menuBarInstaller()(this);
    setWindowTitle(title);
    m_content->setFixedSize(width, height);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void DisplayWindow::AddMenuHandlers()
{
    m_menuHandlers.insert(QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
    m_menuHandlers.insert(QStringLiteral("WindowMinimize"),
                          [this] { return _WindowMinimize_Action(); });
}

bool DisplayWindow::handleMenuCommand(const QString &name)
{
    const auto handler = m_menuHandlers.constFind(name);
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
    WindowMenu::instance().setText(m_identity.menuItem, m_identity.hideText);
}

bool DisplayWindow::Event_CancelClose(bool)
{
    return false;
}

void DisplayWindow::Event_Close()
{
    if (m_identity.kind)
        app().windows().markClosed(*m_identity.kind, this);
    WindowMenu::instance().setText(m_identity.menuItem, m_identity.showText);
}

void DisplayWindow::closeEvent(QCloseEvent *event)
{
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
