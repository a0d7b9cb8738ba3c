#include "remembered_size_delegate.h"

#include <QApplication>
#include <QStyle>

namespace {

// Enough for every text of a full history and the highs and lows many times over; a list that
// shows ever new texts starts again rather than growing without end.
constexpr qsizetype kSizesKept = 4096;

} // namespace

QSize RememberedSizeDelegate::sizeHint(const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const QVariant own = index.data(Qt::SizeHintRole);
    if (own.isValid())
        return own.toSize();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    constexpr QStyleOptionViewItem::ViewItemFeatures kMoreThanText
        = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator
        | QStyleOptionViewItem::WrapText;
    if (opt.features & kMoreThanText)
        return QStyledItemDelegate::sizeHint(option, index);
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    if (style != m_style || opt.font != m_font || opt.features != m_features
        || opt.displayAlignment != m_alignment || opt.decorationSize != m_decorationSize
        || m_sizes.size() >= kSizesKept) {
        m_sizes.clear();
        m_style = style;
        m_font = opt.font;
        m_features = opt.features;
        m_alignment = opt.displayAlignment;
        m_decorationSize = opt.decorationSize;
    }
    const auto known = m_sizes.constFind(opt.text);
    if (known != m_sizes.constEnd())
        return *known;
    const QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget);
    m_sizes.insert(opt.text, size);
    return size;
}
