#include "high_low_drawer.h"

#include "debug_log.h"

#include "app.h"
#include "flat_row_tree.h"
#include "high_low_item.h"
#include "high_low_rows.h"
#include "high_low_window.h"
#include "remembered_size_delegate.h"
#include "value_recipes.h"
#include "weather_mod.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScreen>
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
    // The values change at every poll: drawn without asking the display where the pointer is.
    lbox_highlows = new FlatRowTree(this);
    lbox_highlows->setObjectName(QStringLiteral("lbox_highlows"));
    lbox_highlows->setGeometry(0, 0, 414, 610);
    lbox_highlows->setColumnCount(2);
    lbox_highlows->setHeaderHidden(false);
    lbox_highlows->header()->setSectionsMovable(false);
    lbox_highlows->header()->setSectionResizeMode(QHeaderView::Interactive);
    lbox_highlows->setRootIsDecorated(false);
    lbox_highlows->setItemsExpandable(false);
    // Every row is one line of the same font: a poll's new values then need no row measured.
    lbox_highlows->setUniformRowHeights(true);
    lbox_highlows->setItemDelegate(new RememberedSizeDelegate(lbox_highlows));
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
    // Docked on the left, a wider drawer keeps its right edge at the window's.
    followWindow();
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
    qCDebug(lcWindows).noquote() << QStringLiteral("highlowDrawer: refresh");
    const QStringList headings = QStringLiteral("Field\tValue").split(QLatin1Char('\t'));
    const std::shared_ptr<const HighLowItem> record = weatherMod::WeatherHighLows;
    const bool alreadyShown = record && record == m_shownRecord;
    m_shownRecord = record;
    if (!record) {
        lbox_highlows->clear();
        lbox_highlows->setHeaderLabels(headings);
        return;
    }
    const DisplayUnits units = DisplayUnits::fromApp();
    // The window refreshes its drawer as the poll ends, and so does the poll itself: the second
    // time, with the same record in the same units and the rows still in the table's order, every
    // value is already shown.
    if (alreadyShown && units == m_shownUnits && rowsInTableOrder(m_shownCaptions))
        return;
    m_shownUnits = units;
    const auto rows = highLowRows(*record, units);
    m_shownCaptions.clear();
    for (const auto &row : rows)
        m_shownCaptions << row.first;
    // Rows already in the table's order only take their new values: the list then repaints the
    // values that changed instead of all 50 rows on every poll. A user's reordering still ends at
    // the next refresh, as a rebuild would end it.
    if (rowsInTableOrder(m_shownCaptions)) {
        for (int i = 0; i < rows.size(); ++i)
            lbox_highlows->topLevelItem(i)->setText(1, rows.at(i).second);
        return;
    }
    lbox_highlows->clear();
    lbox_highlows->setHeaderLabels(headings);
    for (const auto &[caption, value] : rows) {
        auto *row = new QTreeWidgetItem(QStringList{caption});
        row->setFlags((row->flags() | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
        lbox_highlows->addTopLevelItem(row);
        lbox_highlows->topLevelItem(lbox_highlows->topLevelItemCount() - 1)->setText(1, value);
    }
    // The labels share long beginnings ("Temp Inside ..."), so a cut label cannot be told from
    // its neighbours. Sized once: a width the user drags afterwards stays.
    if (!m_fieldSized) {
        m_fieldSized = true;
        lbox_highlows->resizeColumnToContents(0);
    }
}

bool highlowDrawer::rowsInTableOrder(const QStringList &captions) const
{
    if (lbox_highlows->topLevelItemCount() != captions.size())
        return false;
    for (int i = 0; i < captions.size(); ++i) {
        if (lbox_highlows->topLevelItem(i)->text(0) != captions.at(i))
            return false;
    }
    return true;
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
    const QWidget *drawer = existing();
    return dockPosition(window, drawer ? drawer->frameGeometry().width() : 414);
}

QPoint highlowDrawer::dockPosition(const QWidget *window, int drawerWidth)
{
    const QScreen *screen = window->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    return dockPosition(window->frameGeometry(), window->geometry().top(), drawerWidth, available);
}

QPoint highlowDrawer::dockPosition(const QRect &windowFrame, int clientTop, int drawerWidth,
                                   const QRect &available)
{
    // Right beside the frame, level with the top of the window's client area; on the left when
    // the right has no room for the drawer and the left has more.
    const QPoint right(windowFrame.right() + 1, clientTop);
    if (!available.isValid())
        return right;
    const int roomRight = available.right() - windowFrame.right();
    const int roomLeft = windowFrame.left() - available.left();
    if (roomRight >= drawerWidth || roomLeft <= roomRight)
        return right;
    return QPoint(windowFrame.left() - drawerWidth, clientTop);
}

void highlowDrawer::followWindow()
{
    if (m_window)
        move(dockPosition(m_window, frameGeometry().width()));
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
