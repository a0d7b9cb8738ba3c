#include "cached_row_tree.h"

#include "remembered_size_delegate.h"

#include <QDataStream>
#include <QHash>
#include <QHeaderView>
#include <QPaintEvent>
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

    void setWrapped(bool wrapped)
    {
        m_wrapped = wrapped;
        m_measuredWidths.clear();
        viewport()->update();
    }

    QFont shownFont() const
    {
        measure();
        return m_shownFont;
    }

    // The heading as its section shows it: on one line, cut short with an ellipsis where it does
    // not fit (the style would cut it at the section's edge, mid-letter); or, wrapped, broken
    // between words onto as many lines as its section's width needs, up to kMostLines, where only
    // a word wider than the section, or a last line that would need another, is cut short.
    QStringList shownHeading(int logicalIndex) const
    {
        QStyleOptionHeader option;
        QHeaderView::initStyleOptionForIndex(&option, logicalIndex);
        return headingLines(option.text, logicalIndex, shownFontMetrics());
    }

    // Tall enough for the heading with the most lines, and for the sort mark above the headings.
    QSize sizeHint() const override
    {
        QSize hint = QHeaderView::sizeHint();
        if (!ownDrawing())
            return hint;
        measure();
        hint.setHeight(
            hint.height()
            + qMax(0, m_mostLines * shownFontMetrics().lineSpacing() - fontMetrics().lineSpacing())
            + (isSortIndicatorShown() ? kMarkRoom : 0));
        return hint;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (!ownDrawing()) {
            // One line each: the style draws the heading, cut short to fit.
            const QScopedValueRollback<bool> painting(m_painting, true);
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        QStyleOptionHeader option;
        QHeaderView::initStyleOptionForIndex(&option, logicalIndex);
        {
            // The style draws the section without its text and mark; the lines and the mark
            // follow, the mark centred above the lines rather than beside them, where it would
            // take room from the text.
            // The style leaves the painter clipped to nothing where it found it unclipped.
            const QScopedValueRollback<bool> blank(m_blank, true);
            painter->save();
            QHeaderView::paintSection(painter, rect, logicalIndex);
            painter->restore();
        }
        const int room = isSortIndicatorShown() ? kMarkRoom : 0;
        painter->save();
        painter->setFont(shownFont());
        painter->setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
                                        QPalette::ButtonText));
        painter->drawText(
            rect.adjusted(kTextMargin, kTextMargin + room, -kTextMargin, -kTextMargin),
            int(option.textAlignment),
            headingLines(option.text, logicalIndex, shownFontMetrics()).join(QLatin1Char('\n')));
        if (option.sortIndicator != QStyleOptionHeader::None) {
            QStyleOptionHeader mark = option;
            mark.rect = QRect(rect.center().x() - kMarkRoom, rect.top() + 1, 2 * kMarkRoom,
                              kMarkRoom - 1);
            style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &mark, painter, this);
        }
        painter->restore();
    }

    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (m_blank) {
            option->text.clear();
            option->sortIndicator = QStyleOptionHeader::None;
        } else if (m_painting) {
            option->text = headingLines(option->text, logicalIndex, fontMetrics()).constFirst();
        }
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
    static constexpr int kMostLines = 3;
    // How many pixels the headings' font may lose so that every heading reads whole.
    static constexpr int kMostSteps = 2;
    // Room between a section's edges and its text when the header draws the headings itself.
    static constexpr int kTextMargin = 1;
    // Room above the headings for the sort mark.
    static constexpr int kMarkRoom = 6;

    bool ownDrawing() const { return m_wrapped; }

    // The font the headings fit in, and the most lines a heading takes there, kept until a
    // section's width or the font changes: the list asks at every layout. Where a heading would be
    // cut short at the header's font even on its most lines, every heading steps down a pixel
    // together, a few at most: the columns keep the widths their cells need, and a heading that
    // reads whole in a slightly smaller font beats one that reads "(10min a...".
    void measure() const
    {
        QList<int> widths;
        for (int c = 0; c < count(); ++c)
            widths << (isSectionHidden(c) ? 0 : sectionSize(c));
        if (widths == m_measuredWidths && font() == m_measuredFont)
            return;
        m_measuredWidths = widths;
        m_measuredFont = font();
        m_shownFont = font();
        if (!m_wrapped) {
            m_mostLines = 1;
            return;
        }
        // Below the smallest step the headings are cut rather than made unreadably small: at the
        // header's own font.
        int ownMost = 1;
        for (int step = 0; step <= kMostSteps; ++step) {
            const QFont candidate = stepDown(step);
            const QFontMetrics metrics(candidate);
            bool whole = true;
            int most = 1;
            for (int c = 0; c < count(); ++c) {
                if (isSectionHidden(c))
                    continue;
                QStyleOptionHeader option;
                QHeaderView::initStyleOptionForIndex(&option, c);
                const QStringList lines = headingLines(option.text, c, metrics);
                most = qMax(most, int(lines.size()));
                whole = whole
                    && lines.join(QLatin1Char(' '))
                        == option.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                               .join(QLatin1Char(' '));
            }
            if (step == 0)
                ownMost = most;
            if (whole) {
                m_shownFont = candidate;
                m_mostLines = most;
                return;
            }
        }
        m_mostLines = ownMost;
    }

    QFont stepDown(int step) const
    {
        QFont smaller = font();
        if (step == 0)
            return smaller;
        if (smaller.pixelSize() > 0)
            smaller.setPixelSize(smaller.pixelSize() - step);
        else
            smaller.setPointSizeF(smaller.pointSizeF() - 0.75 * step);
        return smaller;
    }

    QFontMetrics shownFontMetrics() const { return QFontMetrics(shownFont()); }

    // The room for the text: the style's beside a sort mark, whichever section shows it, so that
    // a click on another heading never cuts the headings differently; the section's width but
    // the margins where the header draws the headings itself.
    int textRoom(int logicalIndex) const
    {
        if (m_wrapped)
            return sectionSize(logicalIndex) - 2 * kTextMargin;
        QStyleOptionHeader probe;
        QHeaderView::initStyleOptionForIndex(&probe, logicalIndex);
        probe.rect = QRect(0, 0, sectionSize(logicalIndex), height());
        probe.sortIndicator = QStyleOptionHeader::SortDown;
        return style()->subElementRect(QStyle::SE_HeaderLabel, &probe, this).width();
    }

    QStringList headingLines(const QString &text, int logicalIndex,
                             const QFontMetrics &metrics) const
    {
        const int room = textRoom(logicalIndex);
        if (!m_wrapped)
            return {metrics.elidedText(text, Qt::ElideRight, room)};
        // A text fits where it would not be cut short: the one measure for both.
        const auto fits = [&metrics, room](const QString &line) {
            return metrics.elidedText(line, Qt::ElideRight, room) == line;
        };
        QStringList lines;
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype w = 0; w < words.size(); ++w) {
            QString line = words.at(w);
            while (w + 1 < words.size() && fits(line + QLatin1Char(' ') + words.at(w + 1)))
                line += QLatin1Char(' ') + words.at(++w);
            if (lines.size() == kMostLines - 1 && w + 1 < words.size()) {
                line += QLatin1Char(' ') + words.mid(w + 1).join(QLatin1Char(' '));
                w = words.size();
            }
            lines << metrics.elidedText(line, Qt::ElideRight, room);
        }
        if (lines.isEmpty())
            lines << QString();
        return lines;
    }

    mutable QList<int> m_measuredWidths;
    mutable QFont m_measuredFont;
    mutable QFont m_shownFont;
    mutable int m_mostLines = 1;
    mutable bool m_painting = false;
    mutable bool m_blank = false;
    bool m_wrapped = false;
    bool m_laidOut = false;
    QSize m_laidOutSize;
    int m_laidOutCount = 0;
};

} // namespace

QStringList CachedRowTree::shownHeading(int column) const
{
    return static_cast<const ColumnHeader *>(header())->shownHeading(column);
}

QFont CachedRowTree::shownHeadingFont() const
{
    return static_cast<const ColumnHeader *>(header())->shownFont();
}

void CachedRowTree::setWrappedHeadings(bool wrapped)
{
    static_cast<ColumnHeader *>(header())->setWrapped(wrapped);
    updateGeometries();
}

CachedRowTree::CachedRowTree(QWidget *parent) : FlatRowTree(parent)
{
    // The same settings as the header the list makes for itself.
    auto *head = new ColumnHeader(Qt::Horizontal, this);
    head->setSectionsMovable(true);
    head->setStretchLastSection(true);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    head->setSectionsClickable(header()->sectionsClickable());
    setHeader(head);
    // A column made narrower or wider may break its heading onto more or fewer lines: the header
    // takes the height it then needs.
    connect(head, &QHeaderView::sectionResized, this, [this, head] {
        if (head->sizeHint().height() != head->height())
            updateGeometries();
    });
    setItemDelegate(new RememberedSizeDelegate(this));
    // A re-sort is laid out at once rather than at the next turn of the event loop, so that rows
    // that moved together can be moved on screen before anything is painted.
    connect(model(), &QAbstractItemModel::layoutChanged, this,
            [this] { executeDelayedItemsLayout(); });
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
    const QModelIndex current = currentIndex();
    out << option.rect.size() << int(option.state) << int(option.features) << int(option.direction)
        << option.palette.cacheKey() << m_fontKey << pixelRatio << horizontalOffset() << hasFocus()
        << (current.row() == index.row()) << isEnabled() << isActiveWindow()
        << allColumnsShowFocus() << int(selectionBehavior()) << treePosition() << head->length()
        << head->sectionsMoved();
    const QAbstractItemModel *items = model();
    for (int column = 0; column < items->columnCount(index.parent()); ++column) {
        const QModelIndex cell = items->index(index.row(), column, index.parent());
        out << head->sectionViewportPosition(column) << head->sectionSize(column)
            << head->isSectionHidden(column) << cell.data(Qt::DisplayRole).toString()
            << int(cell.flags()) << selectionModel()->isSelected(cell) << (cell == current);
        for (const int role : {Qt::TextAlignmentRole, Qt::ForegroundRole, Qt::BackgroundRole,
                               Qt::FontRole, Qt::CheckStateRole})
            out << cell.data(role);
    }
    return key;
}

bool CachedRowTree::drawsRowsFromCache() const
{
    // Rows drawn over anything but a plain background are drawn as usual.
    const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
    return !alternatingRowColors() && background.style() == Qt::SolidPattern
        && viewport()->autoFillBackground();
}

bool CachedRowTree::showsPicture(const QModelIndex &index) const
{
    for (int column = 0; column < model()->columnCount(index.parent()); ++column) {
        if (index.siblingAtColumn(column).data(Qt::DecorationRole).isValid())
            return true;
    }
    return false;
}

void CachedRowTree::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    if (!drawsRowsFromCache() || !option.rect.isValid() || showsPicture(index)) {
        drawWholeRow(painter, option, index);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QByteArray key = rowKey(option, index, ratio);
    m_painted.append({option.rect, key});
    if (const QPixmap *row = m_rows.object(key)) {
        painter->drawPixmap(option.rect.topLeft(), *row);
        return;
    }
    auto row = std::make_unique<QPixmap>(option.rect.size() * ratio);
    row->setDevicePixelRatio(ratio);
    // The same background the list paints under its rows, so every pixel comes out as if drawn
    // in place.
    row->fill(viewport()->palette().brush(viewport()->backgroundRole()).color());
    {
        QPainter rowPainter(row.get());
        rowPainter.setFont(painter->font());
        rowPainter.setPen(painter->pen());
        rowPainter.setBrush(painter->brush());
        rowPainter.setLayoutDirection(painter->layoutDirection());
        rowPainter.translate(-option.rect.topLeft());
        drawWholeRow(&rowPainter, option, index);
    }
    painter->drawPixmap(option.rect.topLeft(), *row);
    const qsizetype bytes = qsizetype(row->width()) * row->height() * 4;
    const QSize area = viewport()->size() * ratio;
    m_rows.setMaxCost(qMax<qsizetype>(kViewportsKept * area.width() * area.height() * 4, bytes));
    m_rows.insert(key, row.release(), bytes);
}

void CachedRowTree::paintEvent(QPaintEvent *event)
{
    m_painted.clear();
    FlatRowTree::paintEvent(event);
    // What was painted over now shows the rows just drawn from the cache, or the background below
    // the last row, or, where the tree view painted, nothing known; the rest shows what it showed
    // before.
    const QRegion &painted = event->region();
    m_shown.removeIf([&painted](const ShownRow &row) { return painted.intersects(row.rect); });
    m_shown.append(m_painted);
    m_painted.clear();
}

void CachedRowTree::scrollContentsBy(int dx, int dy)
{
    // The view moves what it shows itself: what stands where is learnt again as it is painted.
    m_shown.clear();
    FlatRowTree::scrollContentsBy(dx, dy);
}

QByteArray CachedRowTree::shownKey(const QModelIndex &index, const QRect &rect) const
{
    return rowKey(rowOption(index, rect), index, viewport()->devicePixelRatioF());
}

QList<CachedRowTree::ShownRow> CachedRowTree::visibleRows() const
{
    QList<ShownRow> rows;
    const int height = viewport()->height();
    for (QModelIndex index = rowAt(0); index.isValid(); index = indexBelow(index)) {
        const QRect rect = rowRect(index);
        if (!rect.isValid() || rect.top() >= height)
            break;
        rows.append({rect, shownKey(index, rect)});
    }
    return rows;
}

void CachedRowTree::doItemsLayout()
{
    QWidget *port = viewport();
    // Laid out while painting, never painted yet, or painted by the tree view: the whole list is
    // painted again, as usual.
    if (m_shown.isEmpty() || !drawsRowsFromCache() || !paintsRowsItself() || !uniformRowHeights()
        || !port->isVisible() || !port->updatesEnabled()
        || port->testAttribute(Qt::WA_WState_InPaintEvent)) {
        m_shown.clear();
        FlatRowTree::doItemsLayout();
        return;
    }
    // The layout asks for the whole list to be painted again; instead, what shows something new
    // is asked for below.
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    FlatRowTree::doItemsLayout();
    port->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (m_shown.isEmpty()) {
        port->update();
        return;
    }
    layOutMovingShownRows();
}

void CachedRowTree::layOutMovingShownRows()
{
    QWidget *port = viewport();
    const QList<ShownRow> rows = visibleRows();
    // How far most rows that were shown moved: the pixels shown move as far.
    QHash<QByteArray, int> shownAt;
    int shownBottom = 0;
    for (const ShownRow &row : std::as_const(m_shown)) {
        shownAt.insert(row.key, row.rect.top());
        shownBottom = qMax(shownBottom, row.rect.bottom() + 1);
    }
    QHash<int, int> moves;
    for (const ShownRow &row : rows) {
        const auto at = shownAt.constFind(row.key);
        if (at != shownAt.cend())
            ++moves[row.rect.top() - *at];
    }
    int dy = 0;
    for (auto move = moves.cbegin(); move != moves.cend(); ++move) {
        if (move.value() > moves.value(dy))
            dy = move.key();
    }
    if (dy != 0 && qAbs(dy) < port->height()) {
        // The part the move uncovers is painted again.
        port->scroll(0, dy);
        for (ShownRow &row : m_shown)
            row.rect.translate(0, dy);
        shownBottom += dy;
    } else {
        dy = 0;
    }
    QHash<int, QByteArray> shownTops;
    for (const ShownRow &row : std::as_const(m_shown))
        shownTops.insert(row.rect.top(), row.key);
    // A row whose place shows another row, or nothing known, is painted again.
    QRegion stale;
    for (const ShownRow &row : rows) {
        const auto shown = shownTops.constFind(row.rect.top());
        if (shown == shownTops.cend() || *shown != row.key)
            stale += row.rect;
    }
    // Below the last row the list shows its background: where a row was shown before, too.
    const int bottom = rows.isEmpty() ? 0 : rows.constLast().rect.bottom() + 1;
    if (shownBottom > bottom)
        stale += QRect(0, bottom, port->width(), shownBottom - bottom);
    m_shown.removeIf([&stale, port](const ShownRow &row) {
        return stale.intersects(row.rect) || !port->rect().contains(row.rect);
    });
    if (!stale.isEmpty())
        port->update(stale);
}
