#pragma once

#include "flat_row_tree.h"
#include <QCache>
#include <QPixmap>

// A list whose rows move far more often than their texts change: the history re-sorts on every
// poll, so each visible row shows what another row showed a moment ago. Each row is painted once
// into a picture kept under everything its look depends on, and a row that shows again, wherever
// it now sits, is copied instead of laid out and shaped cell by cell. When a re-sort moves the
// rows on screen all together, the pixels already shown are moved (on a display server, a copy
// on the server) and only the rows that show something new are painted. Rows are kept and moved
// only where the list draws them itself; where the tree view paints, they are painted as usual.
class CachedRowTree : public FlatRowTree
{
    Q_OBJECT
public:
    explicit CachedRowTree(QWidget *parent = nullptr);

    // A column's heading as the list shows it, line by line: one line, cut short with an ellipsis
    // where the column is too narrow for it; with wrapped headings, broken between words onto up
    // to three lines (the header grows to hold them, the sort mark shows above them), cut short
    // only where even that leaves no room.
    QStringList shownHeading(int column) const;
    // The font the headings are drawn in: the header's own, or with wrapped headings, a step or
    // two smaller where a heading would otherwise be cut short.
    QFont shownHeadingFont() const;
    void setWrappedHeadings(bool wrapped);

protected:
    void doItemsLayout() override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                  const QModelIndex &index) const override;

private:
    struct ShownRow
    {
        QRect rect;
        QByteArray key;
    };

    bool drawsRowsFromCache() const;
    // A picture in a cell is not part of a row's key: such a row is drawn each time.
    bool showsPicture(const QModelIndex &index) const;
    QByteArray shownKey(const QModelIndex &index, const QRect &rect) const;
    QList<ShownRow> visibleRows() const;
    void layOutMovingShownRows();
    QByteArray rowKey(const QStyleOptionViewItem &option, const QModelIndex &index,
                      qreal pixelRatio) const;

    mutable QCache<QByteArray, QPixmap> m_rows;
    // Spelling out a font's key is dear and every row has the same font.
    mutable QFont m_keyFont;
    mutable QString m_fontKey;
    // What the viewport shows, row by row from its top, as of its last paint: the key of the row
    // painted at each place. A place not listed is not known to show any row.
    QList<ShownRow> m_shown;
    // The rows drawn from the cache during the paint under way.
    mutable QList<ShownRow> m_painted;
};
