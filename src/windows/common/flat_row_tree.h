#pragma once

#include <QTreeWidget>

// A list of rows that nest nothing, drawn as the tree view draws them, but without the tree
// view's paint loop where the list can vouch for every pixel. At each paint that loop asks the
// window system where the pointer is, to mark a branch it might be over; on a display server that
// is a round trip, and a list without branches has no branch to mark. So while the pointer is
// not over the list, no button is held, and nothing else shows in it (a drag's drop mark, an
// editor, a widget in a cell, nested, spanned or alternately coloured rows, right-to-left
// columns), the list lays its rows out itself and draws them with the same style calls, in the
// same order, with the same options; anywhere else, the tree view paints as usual.
class FlatRowTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit FlatRowTree(QWidget *parent = nullptr);

    // Whether a paint now draws the rows here rather than through the tree view's loop.
    bool paintsRowsItself() const;

protected:
    void paintEvent(QPaintEvent *event) override;

    // Draws a row during a paint of the list's own: by default, drawWholeRow.
    virtual void paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const;
    // Every column of the row, exactly as the tree view draws them with the pointer elsewhere.
    void drawWholeRow(QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const;
    // The options the tree view hands each row it draws, for the row at `index` placed at `rect`.
    QStyleOptionViewItem rowOption(const QModelIndex &index, const QRect &rect) const;
    // The whole width of the viewport at the row's height, where the row shows; empty where not.
    QRect rowRect(const QModelIndex &index) const;
    // The first row that shows at `y`, in the first column.
    QModelIndex rowAt(int y) const;

private:
    // A row the list can draw itself: nothing nested under it, one cell per column, nothing in a
    // cell but what the delegate draws.
    bool rowIsPlain(const QModelIndex &index) const;
    // The logical column shown leftmost, or -1 where every column is hidden.
    int firstShownColumn() const;
    bool currentRowShowsFocusFromHiddenColumn() const;
};
