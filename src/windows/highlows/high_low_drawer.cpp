#include "high_low_drawer.h"

#include "app.h"
#include "high_low_item.h"
#include "high_low_rows.h"
#include "high_low_window.h"
#include "value_recipes.h"
#include "weather_mod.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QSizeGrip>
#include <QTreeWidget>

highlowDrawer::highlowDrawer()
    : QWidget(highlowWindow::existing(), Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("highlowDrawer"));
    setWindowTitle(QStringLiteral("Full Highs and Lows"));
    resize(414, 610);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    CreateControls();
    attachTo(parentWidget());
}

void highlowDrawer::CreateControls()
{
    lbox_highlows = new QTreeWidget(this);
    lbox_highlows->setObjectName(QStringLiteral("lbox_highlows"));
    lbox_highlows->setGeometry(0, 0, 414, 610);
    lbox_highlows->setColumnCount(2);
    lbox_highlows->setHeaderHidden(false);
    lbox_highlows->header()->setSectionsMovable(false);
    lbox_highlows->header()->setSectionResizeMode(QHeaderView::Interactive);
    lbox_highlows->setRootIsDecorated(false);
    lbox_highlows->setItemsExpandable(false);
    lbox_highlows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbox_highlows->setDragDropMode(QAbstractItemView::InternalMove);
    lbox_highlows->setDefaultDropAction(Qt::MoveAction);
    lbox_highlows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbox_highlows->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A frameless window has no edge to drag, so it carries a grip in its corner.
    m_grip = new QSizeGrip(this);
    m_grip->resize(m_grip->sizeHint());
}

void highlowDrawer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    lbox_highlows->setGeometry(rect());
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    m_grip->raise();
}

// A drawer destroyed while still shown is not left registered.
highlowDrawer::~highlowDrawer()
{
    app().windows().markClosed(WindowKind::highLowDrawer, this);
}

void highlowDrawer::Event_Open()
{
    refreshHighLowDrawer();
}

void highlowDrawer::refreshHighLowDrawer()
{
    app().dbgOut(QStringLiteral("highlowDrawer: refresh"));
    lbox_highlows->clear();
    lbox_highlows->setHeaderLabels(QStringLiteral("Field\tValue").split(QLatin1Char('\t')));
    const std::shared_ptr<const HighLowItem> record = weatherMod::WeatherHighLows;
    if (!record)
        return;
    const DisplayUnits units = DisplayUnits::fromApp();
    for (const auto &[caption, value] : highLowRows(*record, units)) {
        auto *row = new QTreeWidgetItem(QStringList{caption});
        row->setFlags((row->flags() | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
        lbox_highlows->addTopLevelItem(row);
        lbox_highlows->topLevelItem(lbox_highlows->topLevelItemCount() - 1)->setText(1, value);
    }
}

void highlowDrawer::attachTo(QWidget *window)
{
    if (!window)
        return;
    m_window = window;
    window->installEventFilter(this);
    followWindow();
}

QPoint highlowDrawer::dockPosition(const QWidget *window)
{
    // Right beside the frame, level with the top of the window's client area.
    return QPoint(window->frameGeometry().right() + 1, window->geometry().top());
}

void highlowDrawer::followWindow()
{
    if (m_window)
        move(dockPosition(m_window));
}

bool highlowDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            followWindow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void highlowDrawer::closeFromWindow()
{
    m_closed = true;
    close();
}

void highlowDrawer::closeEvent(QCloseEvent *event)
{
    // Closed by the window system rather than by its window: the window's toggle goes back to
    // "Show Details", so the button and the flag keep telling the truth, and the next press makes
    // a new drawer.
    if (!m_closed) {
        m_closed = true;
        if (highlowWindow *window = highlowWindow::existing())
            window->drawerClosed();
    }
    event->accept();
}
