#include "cached_row_tree.h"

#include "remembered_size_delegate.h"

#include <QDataStream>
#include <QHeaderView>
#include <QHoverEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyleOptionHeader>

#include <memory>

namespace {

// Room for two full lists of rows: one poll's shift finds every row it needs.
constexpr qsizetype kViewportsKept = 2;

// The list lays its rows out again whenever rows come, go or move, and asks its header to do the
// same each time; the header shows columns only, so while their number holds it has nothing to lay
// out and is not repainted, which would cost a second repaint pass after the list's.
class ColumnHeader : public QHeaderView
{
public:
    using QHeaderView::QHeaderView;

    void doItemsLayout() override
    {
        if (model() && count() == model()->columnCount(rootIndex()))
            return;
        QHeaderView::doItemsLayout();
    }

    // The heading as its section shows it: whole where it fits, else cut short with an ellipsis
    // (the style would cut it at the section's edge, mid-letter).
    QString shownHeading(int logicalIndex) const
    {
        QStyleOptionHeader option;
        QHeaderView::initStyleOptionForIndex(&option, logicalIndex);
        return shortened(option, logicalIndex);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // Only the painted heading is shortened; the sections' sizes still follow whole headings.
        const QScopedValueRollback<bool> painting(m_painting, true);
        QHeaderView::paintSection(painter, rect, logicalIndex);
    }

    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (m_painting)
            option->text = shortened(*option, logicalIndex);
    }

    // The list hands its header its geometry again after each layout; only a new size or a new
    // number of columns lays the sections out again (a last section that stretches follows the
    // width).
    void updateGeometries() override
    {
        if (m_laidOut && size() == m_laidOutSize && count() == m_laidOutCount)
            return;
        m_laidOut = true;
        m_laidOutSize = size();
        m_laidOutCount = count();
        QHeaderView::updateGeometries();
    }

private:
    QString shortened(const QStyleOptionHeader &option, int logicalIndex) const
    {
        QStyleOptionHeader probe = option;
        probe.rect = QRect(0, 0, sectionSize(logicalIndex), height());
        probe.sortIndicator = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex
            ? QStyleOptionHeader::SortDown
            : QStyleOptionHeader::None;
        const int room = style()->subElementRect(QStyle::SE_HeaderLabel, &probe, this).width();
        return probe.fontMetrics.elidedText(option.text, Qt::ElideRight, room);
    }

    mutable bool m_painting = false;
    bool m_laidOut = false;
    QSize m_laidOutSize;
    int m_laidOutCount = 0;
};

} // namespace

QString CachedRowTree::shownHeading(int column) const
{
    return static_cast<const ColumnHeader *>(header())->shownHeading(column);
}

CachedRowTree::CachedRowTree(QWidget *parent) : QTreeWidget(parent)
{
    // The same settings as the header the list makes for itself.
    auto *head = new ColumnHeader(Qt::Horizontal, this);
    head->setSectionsMovable(true);
    head->setStretchLastSection(true);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    head->setSectionsClickable(header()->sectionsClickable());
    setHeader(head);
    setItemDelegate(new RememberedSizeDelegate(this));
}

QByteArray CachedRowTree::rowKey(const QStyleOptionViewItem &option, const QModelIndex &index,
                                 qreal pixelRatio) const
{
    if (m_fontKey.isEmpty() || option.font != m_keyFont) {
        m_keyFont = option.font;
        m_fontKey = option.font.key();
    }
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    const QHeaderView *head = header();
    out << option.rect.size() << int(option.state) << int(option.features) << int(option.direction)
        << option.palette.cacheKey() << m_fontKey << pixelRatio << horizontalOffset() << hasFocus()
        << (currentIndex().row() == index.row()) << (m_hoverRow == index.row())
        << selectionModel()->isRowSelected(index.row(), index.parent()) << isEnabled()
        << isActiveWindow();
    const QAbstractItemModel *items = model();
    for (int column = 0; column < items->columnCount(index.parent()); ++column) {
        const QModelIndex cell = items->index(index.row(), column, index.parent());
        out << head->sectionViewportPosition(column) << head->sectionSize(column)
            << head->isSectionHidden(column) << cell.data(Qt::DisplayRole).toString()
            << int(cell.flags());
    }
    return key;
}

void CachedRowTree::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    // A row drawn over anything but a plain background, or whose cells carry more than text, is
    // drawn as usual.
    const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
    if (alternatingRowColors() || background.style() != Qt::SolidPattern
        || !viewport()->autoFillBackground() || indexWidget(index) || !option.rect.isValid()) {
        QTreeWidget::drawRow(painter, option, index);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QByteArray key = rowKey(option, index, ratio);
    if (const QPixmap *row = m_rows.object(key)) {
        painter->drawPixmap(option.rect.topLeft(), *row);
        return;
    }
    auto row = std::make_unique<QPixmap>(option.rect.size() * ratio);
    row->setDevicePixelRatio(ratio);
    // The same background the list paints under its rows, so every pixel comes out as if drawn
    // in place.
    row->fill(background.color());
    {
        QPainter rowPainter(row.get());
        rowPainter.setFont(painter->font());
        rowPainter.setPen(painter->pen());
        rowPainter.setBrush(painter->brush());
        rowPainter.setLayoutDirection(painter->layoutDirection());
        rowPainter.translate(-option.rect.topLeft());
        QTreeWidget::drawRow(&rowPainter, option, index);
    }
    painter->drawPixmap(option.rect.topLeft(), *row);
    const qsizetype bytes = qsizetype(row->width()) * row->height() * 4;
    const QSize area = viewport()->size() * ratio;
    m_rows.setMaxCost(qMax<qsizetype>(kViewportsKept * area.width() * area.height() * 4, bytes));
    m_rows.insert(key, row.release(), bytes);
}

bool CachedRowTree::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        m_hoverRow = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint()).row();
        break;
    case QEvent::HoverLeave:
        m_hoverRow = -1;
        break;
    default:
        break;
    }
    return QTreeWidget::viewportEvent(event);
}
