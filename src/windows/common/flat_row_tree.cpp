#include "flat_row_tree.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

FlatRowTree::FlatRowTree(QWidget *parent) : QTreeWidget(parent) { }

bool FlatRowTree::paintsRowsItself() const
{
    // The tree view forgets the row under the pointer when the pointer leaves the list: away from
    // it, with no button held (a press can keep the list following the pointer from outside),
    // no row shows as under the pointer.
    const QWidget *port = viewport();
    return state() == NoState && !rootIsDecorated() && !alternatingRowColors() && !isRightToLeft()
        && !port->underMouse() && QGuiApplication::mouseButtons() == Qt::NoButton && itemDelegate()
        && header()->count() > 0 && !currentRowShowsFocusFromHiddenColumn();
}

bool FlatRowTree::currentRowShowsFocusFromHiddenColumn() const
{
    // The tree view then frames the current row or not depending on which columns a paint covers.
    const QModelIndex current = currentIndex();
    return allColumnsShowFocus() && current.isValid() && isColumnHidden(current.column());
}

bool FlatRowTree::rowIsPlain(const QModelIndex &index) const
{
    if (model()->hasChildren(index) || isFirstColumnSpanned(index.row(), index.parent()))
        return false;
    for (int column = 0; column < header()->count(); ++column) {
        const QModelIndex cell = index.siblingAtColumn(column);
        if (indexWidget(cell) || isPersistentEditorOpen(cell))
            return false;
    }
    return true;
}

int FlatRowTree::firstShownColumn() const
{
    const QHeaderView *head = header();
    for (int visual = 0; visual < head->count(); ++visual) {
        const int column = head->logicalIndex(visual);
        if (!head->isSectionHidden(column))
            return column;
    }
    return -1;
}

QModelIndex FlatRowTree::rowAt(int y) const
{
    const int column = firstShownColumn();
    if (column < 0)
        return {};
    return indexAt(QPoint(header()->sectionViewportPosition(column), y)).siblingAtColumn(0);
}

QRect FlatRowTree::rowRect(const QModelIndex &index) const
{
    const int column = firstShownColumn();
    if (column < 0)
        return {};
    const QRect cell = visualRect(index.siblingAtColumn(column));
    return cell.isValid() ? QRect(0, cell.top(), viewport()->width(), cell.height()) : QRect();
}

QStyleOptionViewItem FlatRowTree::rowOption(const QModelIndex &index, const QRect &rect) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    // Rows nest nothing, so none is open or has children; every row but the last shown has a
    // sibling after it.
    if (indexBelow(index).isValid())
        option.state |= QStyle::State_Sibling;
    return option;
}

void FlatRowTree::paintEvent(QPaintEvent *event)
{
    if (!paintsRowsItself()) {
        QTreeWidget::paintEvent(event);
        return;
    }
    executeDelayedItemsLayout();
    // Every row the region touches, each once, whole: the painter is clipped to the region, and
    // a row's columns each paint only inside their own cell, so outside the columns the tree view
    // would have drawn, nothing shows.
    QList<QPersistentModelIndex> rows;
    for (const QRect &area : event->region()) {
        for (QModelIndex index = rowAt(area.top()); index.isValid(); index = indexBelow(index)) {
            const QRect rect = rowRect(index);
            if (!rect.isValid() || rect.top() > area.bottom())
                break;
            if (!rows.contains(index))
                rows.append(index);
        }
    }
    for (const QPersistentModelIndex &row : std::as_const(rows)) {
        if (!rowIsPlain(row)) {
            QTreeWidget::paintEvent(event);
            return;
        }
    }
    QPainter painter(viewport());
    for (const QPersistentModelIndex &row : std::as_const(rows))
        paintRow(&painter, rowOption(row, rowRect(row)), row);
}

void FlatRowTree::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    drawWholeRow(painter, option, index);
}

void FlatRowTree::drawWholeRow(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const QHeaderView *head = header();
    const QModelIndex parent = index.parent();
    const QModelIndex current = currentIndex();
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const bool widgetHasFocus = hasFocus();
    const int y = option.rect.y();
    const int height = option.rect.height();
    // The column the tree's branches would be drawn in: here without branches, and without an
    // indentation, as rows at the top level are drawn without a decorated root.
    const int treeColumn = treePosition() < 0 ? head->logicalIndex(0) : treePosition();

    QList<int> columns;
    for (int visual = 0; visual < head->count(); ++visual) {
        const int column = head->logicalIndex(visual);
        if (!head->isSectionHidden(column))
            columns.append(column);
    }
    QStyleOptionViewItem opt = option;
    // A row selected as a whole is drawn selected across its first column too.
    opt.showDecorationSelected
        = (selectionBehavior() & SelectRows) || option.showDecorationSelected;
    bool currentRowHasFocus = allColumnsShowFocus() && widgetHasFocus && current.isValid()
        && current.row() == index.row() && current.parent() == parent;
    for (qsizetype k = 0; k < columns.size(); ++k) {
        const int column = columns.at(k);
        const QModelIndex cell = model()->index(index.row(), column, parent);
        if (!cell.isValid())
            continue;
        // Where the cell sits among the columns shown, for styles that round a selection's ends.
        const int next = k + 1 < columns.size() ? columns.at(k + 1) : -1;
        const int previous = k > 0 ? columns.at(k - 1) : -1;
        if (head->count() == 1 || (next == 0 && previous == -1) || (column == 0 && next == -1))
            opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
        else if (column == treeColumn || (next != 0 && previous == -1))
            opt.viewItemPosition = QStyleOptionViewItem::Beginning;
        else if (next == 0 || next == -1)
            opt.viewItemPosition = QStyleOptionViewItem::End;
        else
            opt.viewItemPosition = QStyleOptionViewItem::Middle;

        opt.state = state;
        if (selectionModel()->isSelected(cell))
            opt.state |= QStyle::State_Selected;
        if (widgetHasFocus && current == cell && !allColumnsShowFocus())
            opt.state |= QStyle::State_HasFocus;
        opt.state.setFlag(QStyle::State_MouseOver, false);
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Inactive;
            if (!(cell.flags() & Qt::ItemIsEnabled)) {
                opt.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            } else if (opt.state & QStyle::State_Active) {
                group = QPalette::Active;
            }
            opt.palette.setCurrentColorGroup(group);
        }

        const int x = columnViewportPosition(column);
        const int width = head->sectionSize(column);
        if (column == treeColumn) {
            // The style's panel under the (here empty) branch area, then under the cell.
            opt.rect = QRect(x, y, 0, height);
            const bool showDecorationSelected = opt.showDecorationSelected;
            opt.showDecorationSelected
                = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &opt, this);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
            const QStyle::State cellState = opt.state;
            opt.state &= ~QStyle::State_Selected;
            opt.rect = QRect(x, y, width, height);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
            opt.state = cellState;
            opt.showDecorationSelected = showDecorationSelected;
        } else {
            const QStyle::State cellState = opt.state;
            opt.state &= ~QStyle::State_Selected;
            opt.rect = QRect(x, y, width, height);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
            opt.state = cellState;
        }
        itemDelegateForIndex(cell)->paint(painter, opt, cell);
    }

    if (currentRowHasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.state |= QStyle::State_KeyboardFocusChange;
        const QPalette::ColorGroup group
            = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = option.palette.color(
            group, selectionModel()->isSelected(index) ? QPalette::Highlight : QPalette::Window);
        const int x = option.showDecorationSelected ? 0 : head->sectionPosition(0);
        focus.rect = style()->visualRect(layoutDirection(), viewport()->rect(),
                                         QRect(x - head->offset(), y, head->length() - x, height));
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
        // With the first column moved away from the left, the part left of it is framed too.
        if (!option.showDecorationSelected && head->sectionsMoved() && head->visualIndex(0) != 0) {
            focus.rect = style()->visualRect(layoutDirection(), viewport()->rect(),
                                             QRect(0, y, head->sectionPosition(0), height));
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
        }
    }
}
