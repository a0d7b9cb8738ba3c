/*
 * Checks RememberedSizeDelegate against a plain QStyledItemDelegate on the same QTreeWidget and
 * the same style option. It must give the same sizes, measure each text only once until the font
 * or style changes, and forget old texts rather than hold every one. CountingStyle counts item
 * measurements, so a test can tell a remembered answer from a fresh one. Its grow field also makes
 * a style that yields larger cells. List ties the tree, both delegates and the style together, and
 * ours and theirs measure column 0 of an item with each delegate.
 */
#include "remembered_size_delegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

// Counts how often a list's cells are measured.
class CountingStyle : public QProxyStyle
{
public:
    // Each item-cell measurement passes through here, so measured counts them. grow is added to
    // every result and stays zero unless a test sets it.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        if (type == CT_ItemViewItem)
            ++measured;
        return QProxyStyle::sizeFromContents(type, option, size, widget) + grow;
    }

    // mutable because the override is const.
    mutable int measured = 0;
    QSize grow;
};

struct List
{
    // QWidget::setStyle does not transfer ownership, so List frees the style itself.
    CountingStyle *style = new CountingStyle;
    QTreeWidget tree;
    // Parented to the tree, which deletes it.
    RememberedSizeDelegate *remembered = new RememberedSizeDelegate(&tree);
    QStyledItemDelegate plain;

    List()
    {
        tree.setStyle(style);
        tree.setColumnCount(2);
        tree.setItemDelegate(remembered);
    }
    ~List()
    {
        // The tree is detached from the style before the style is freed, so it holds no dangling
        // pointer during the rest of its destruction.
        tree.setStyle(nullptr);
        delete style;
    }

    QTreeWidgetItem *add(const QString &text)
    {
        auto *item = new QTreeWidgetItem(QStringList{text, QStringLiteral("x")});
        tree.addTopLevelItem(item);
        return item;
    }

    QStyleOptionViewItem option() const
    {
        QStyleOptionViewItem opt;
        opt.initFrom(&tree);
        opt.widget = &tree;
        opt.font = tree.font();
        // Both delegates get this same option, so any difference in size comes from the delegate
        // alone.
        opt.decorationSize = QSize(16, 16);
        return opt;
    }

    QSize ours(QTreeWidgetItem *item) const
    {
        return remembered->sizeHint(option(), tree.indexFromItem(item, 0));
    }
    QSize theirs(QTreeWidgetItem *item) const
    {
        return plain.sizeHint(option(), tree.indexFromItem(item, 0));
    }
};

} // namespace

TEST(RememberedSizeDelegate, GivesTheSizeThePlainDelegateMeasures)
{
    List list;
    QPixmap picture(24, 24);
    picture.fill(Qt::red);
    QFont bold = list.tree.font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 6);
    const struct
    {
        const char *name;
        QString text;
        std::function<void(QTreeWidgetItem *)> dress;
    } cases[] = {
        {"plain text", QStringLiteral("45.3 °F"), [](QTreeWidgetItem *) {}},
        {"empty", QString(), [](QTreeWidgetItem *) {}},
        {"long text", QStringLiteral("Temp Inside High Time 12/13/2026 11:59 PM"),
         [](QTreeWidgetItem *) {}},
        {"with a picture", QStringLiteral("45.3 °F"),
         [&](QTreeWidgetItem *item) { item->setIcon(0, QIcon(picture)); }},
        {"with a check box", QStringLiteral("45.3 °F"),
         [](QTreeWidgetItem *item) { item->setCheckState(0, Qt::Checked); }},
        {"with a font of its own", QStringLiteral("45.3 °F"),
         [&](QTreeWidgetItem *item) { item->setFont(0, bold); }},
        {"with a size of its own", QStringLiteral("45.3 °F"),
         [](QTreeWidgetItem *item) { item->setSizeHint(0, QSize(80, 40)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The plain cell first, so a dressed cell of the same text would be answered from memory.
        QTreeWidgetItem *bare = list.add(c.text);
        EXPECT_EQ(list.ours(bare), list.theirs(bare));
        QTreeWidgetItem *dressed = list.add(c.text);
        c.dress(dressed);
        EXPECT_EQ(list.ours(dressed), list.theirs(dressed));
    }
}

TEST(RememberedSizeDelegate, MeasuresATextOnceUntilTheFontOrStyleChanges)
{
    List list;
    QTreeWidgetItem *first = list.add(QStringLiteral("45.3 °F"));
    QTreeWidgetItem *again = list.add(QStringLiteral("45.3 °F"));
    QTreeWidgetItem *other = list.add(QStringLiteral("101.7 °F"));

    // Zeroed here so that only the measurements below are counted.
    list.style->measured = 0;
    const QSize small = list.ours(first);
    list.ours(again);
    list.ours(first);
    // Two cells with equal text, plus the first asked again, cost one measurement; a new text
    // costs a second.
    EXPECT_EQ(list.style->measured, 1);
    list.ours(other);
    EXPECT_EQ(list.style->measured, 2);

    QFont bigger = list.tree.font();
    bigger.setPointSize(bigger.pointSize() * 2);
    list.tree.setFont(bigger);
    const QSize big = list.ours(first);
    // The doubled font makes the remembered size stale. The new size differs from the old one and
    // equals the plain delegate's.
    EXPECT_NE(big, small);
    EXPECT_EQ(big, list.theirs(first));

    // A style that lays cells out roomier.
    auto *roomier = new CountingStyle;
    roomier->grow = QSize(12, 6);
    // roomier adds 12 to every measured width, so a size remembered from the old style would fail
    // both checks.
    list.tree.setStyle(roomier);
    const QSize roomy = list.ours(first);
    EXPECT_GT(roomy.width(), big.width() + 6);
    EXPECT_EQ(roomy, list.theirs(first));
    // The tree's own style is put back before roomier is deleted.
    list.tree.setStyle(list.style);
    delete roomier;
}

TEST(RememberedSizeDelegate, AListOfEverNewTextsForgetsRatherThanGrowsWithoutEnd)
{
    List list;
    QTreeWidgetItem *item = list.add(QStringLiteral("first"));
    const QSize first = list.ours(item);
    // Ten thousand texts, each one new, and each checked against the plain delegate.
    for (int i = 0; i < 10000; ++i) {
        item->setText(0, QString::number(i));
        ASSERT_EQ(list.ours(item), list.theirs(item)) << i;
    }
    item->setText(0, QStringLiteral("first"));
    list.style->measured = 0;
    EXPECT_EQ(list.ours(item), first);
    // A single measurement for the text first asked at the start shows it had been forgotten, yet
    // measuring it anew gives the same size as before.
    EXPECT_EQ(list.style->measured, 1);
}
