#pragma once

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

class QStyle;

// A list measures its first row's cells every time one of them takes a new text, to learn the
// height of all its rows; measuring lays each text out and shapes it. Texts recur (a reading shifts
// down the history, a high comes back to an old value), so each plain text cell's size is measured
// once and remembered for as long as the font and style hold. Cells with a picture, a check box or
// a size of their own are measured as usual.
class RememberedSizeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QHash<QString, QSize> m_sizes;
    mutable QFont m_font;
    mutable const QStyle *m_style = nullptr;
    mutable QStyleOptionViewItem::ViewItemFeatures m_features;
    mutable Qt::Alignment m_alignment;
    mutable QSize m_decorationSize;
};
