/*
 * Compares FlatRowTree, which can paint its rows itself, with a plain QTreeWidget pixel by pixel.
 * Pair fills both with the same 30 rows, both() applies one change to each, and lookAlike grabs
 * each viewport, optionally after making it the active window with keyboard focus. The first test
 * applies its steps one after another to a single pair and requires the list to go on painting its
 * rows itself. The second builds a fresh pair per case and checks which states make it hand the
 * painting back to the tree view, while the two must still look the same.
 */
#include "flat_lists.h"
#include "flat_row_tree.h"
#include "same_look.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTreeWidget>

#include <functional>

namespace {

// Lets a test put a list in a state only the user's hands would.
template<typename List>
class Draggable : public List
{
public:
    // setState is protected, and DraggingState otherwise comes only from a real drag; this lets
    // both lists enter it directly.
    void startDragging() { List::setState(List::DraggingState); }
};
using Plain = Draggable<QTreeWidget>;
using Flat = Draggable<FlatRowTree>;

// The same rows in the tree view as Qt draws it and in the list that draws its rows itself.
struct Pair
{
    Plain plain;
    Flat flat;

    Pair()
    {
        for (QTreeWidget *list : lists()) {
            // Both lists get the same flat set-up and headings, so any difference in their pixels
            // comes from how the rows are painted.
            windowtest::setUpFlatList(*list, {"Field", "Value", "Unit"});
            for (int i = 0; i < 30; ++i) {
                // Thirty rows are more than the viewport shows, which gives the scrolling steps
                // room; row 4, for example, gets 40 + 28 % 23 = 45, so "45.5", and "in" appears on
                // every third row.
                list->addTopLevelItem(new QTreeWidgetItem(
                    QStringList{QStringLiteral("Temp Inside High %1").arg(i),
                                QString::number(40 + (i * 7) % 23) + QStringLiteral(".5"),
                                i % 3 ? QStringLiteral("F") : QStringLiteral("in")}));
            }
        }
    }

    QList<QTreeWidget *> lists() { return {&plain, &flat}; }

    void both(const std::function<void(QTreeWidget &)> &change)
    {
        for (QTreeWidget *list : lists())
            change(*list);
    }

    // Each list drawn on its own, as the active window with the focus where `focused`; the focus
    // reached by the keyboard, so that the style frames it.
    static QImage drawn(QTreeWidget &list, bool focused)
    {
        if (focused) {
            // The style frames the current item only when the focus came from the keyboard; this
            // attribute makes the later setFocus count as such.
            list.setAttribute(Qt::WA_KeyboardFocusChange);
            list.show();
            // As the active window the list paints with the active palette, as a window in use
            // would.
            QApplication::setActiveWindow(&list);
            list.setFocus();
            QApplication::processEvents();
        }
        // Only the viewport is grabbed, so the header, which neither list paints differently,
        // stays out of the comparison.
        return list.viewport()->grab().toImage();
    }

    ::testing::AssertionResult lookAlike(bool focused)
    {
        const QImage plainRows = drawn(plain, focused);
        const QImage flatRows = drawn(flat, focused);
        // Without focus on at least one list, a focused step would compare two unfocused drawings
        // and prove nothing, so it fails outright.
        if (focused && !(plain.hasFocus() || flat.hasFocus()))
            return ::testing::AssertionFailure() << "neither list had the focus";
        return windowtest::sameImage(plainRows, flatRows);
    }
};

struct Step
{
    const char *name;
    std::function<void(QTreeWidget &)> change;
    // Most steps compare unfocused drawings; only those marked true take the focus first.
    bool focused = false;
};

} // namespace

// Every state a user can bring about while the pointer is elsewhere, one after the other on the
// same pair of lists: the list draws its rows itself and they come out as the tree view's.
TEST(FlatRowTree, DrawsItsRowsPixelForPixelAsTheTreeViewDoes)
{
    const Step steps[] = {
        {"first paint", [](QTreeWidget &) {}},
        {"rows selected",
         [](QTreeWidget &l) {
             l.topLevelItem(1)->setSelected(true);
             l.topLevelItem(2)->setSelected(true);
         }},
        {"the current row, the list without focus",
         [](QTreeWidget &l) { l.setCurrentItem(l.topLevelItem(3), 1); }},
        {"the current row with the focus", [](QTreeWidget &) {}, true},
        {"the current cell selected, with the focus",
         [](QTreeWidget &l) { l.setCurrentItem(l.topLevelItem(2), 0); }, true},
        {"single cells selected",
         [](QTreeWidget &l) {
             // Item selection lets single cells be selected instead of whole rows.
             l.setSelectionBehavior(QAbstractItemView::SelectItems);
             l.clearSelection();
             l.setCurrentItem(l.topLevelItem(4), 2);
             // Selects row 5, column 1 through the model, next to the current cell at row 4,
             // column 2.
             l.selectionModel()->select(l.model()->index(5, 1), QItemSelectionModel::Select);
         },
         true},
        {"every column shows the focus",
         [](QTreeWidget &l) {
             l.setSelectionBehavior(QAbstractItemView::SelectRows);
             l.setAllColumnsShowFocus(true);
         },
         true},
        {"the first column moved right", [](QTreeWidget &l) { l.header()->moveSection(0, 2); },
         true},
        {"sorted, with the sort mark",
         [](QTreeWidget &l) {
             l.header()->setSortIndicatorShown(true);
             l.sortItems(1, Qt::DescendingOrder);
         }},
        {"the branches' column elsewhere", [](QTreeWidget &l) { l.setTreePosition(1); }},
        {"scrolled down by whole rows", [](QTreeWidget &l) { l.verticalScrollBar()->setValue(4); }},
        {"scrolled by pixels, a row cut at the top",
         [](QTreeWidget &l) {
             // Per-pixel scrolling with a value of 29 leaves the top row partly above the
             // viewport.
             l.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
             l.verticalScrollBar()->setValue(29);
         }},
        {"scrolled sideways",
         [](QTreeWidget &l) {
             // Without stretching, the first section can grow past the viewport, which gives the
             // horizontal scroll bar a range to move in.
             l.header()->setStretchLastSection(false);
             l.header()->resizeSection(0, 220);
             l.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
             l.horizontalScrollBar()->setValue(37);
         }},
        {"a column hidden", [](QTreeWidget &l) { l.setColumnHidden(0, true); }},
        {"a row's cells disabled, coloured, aligned and in bold",
         [](QTreeWidget &l) {
             QTreeWidgetItem *row = l.topLevelItem(8);
             // Clearing ItemIsEnabled greys out the whole row without disabling the list.
             row->setFlags(row->flags() & ~Qt::ItemIsEnabled);
             QTreeWidgetItem *other = l.topLevelItem(9);
             other->setForeground(1, QColor(200, 30, 30));
             other->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
             QFont bold = l.font();
             bold.setBold(true);
             other->setFont(2, bold);
         }},
        {"the whole list disabled", [](QTreeWidget &l) { l.setEnabled(false); }},
        {"one column",
         [](QTreeWidget &l) {
             l.setEnabled(true);
             l.setColumnHidden(0, false);
             // The column is shown again first, so the single remaining column is a visible one.
             l.setColumnCount(1);
         }},
    };
    Pair pair;
    for (const Step &step : steps) {
        pair.both(step.change);
        // Checked at every step: none of these states may make the list fall back on the tree
        // view's painting.
        EXPECT_TRUE(pair.flat.paintsRowsItself()) << step.name;
        EXPECT_TRUE(pair.lookAlike(step.focused)) << step.name;
    }
}

// Wherever something could show that the list does not draw (the row under the pointer, a drop
// mark, a branch, a widget in a cell), the tree view paints, and the list looks as it always did.
TEST(FlatRowTree, LeavesThePaintToTheTreeViewWhereItCannotVouchForIt)
{
    const struct
    {
        const char *name;
        std::function<void(Pair &)> change;
        bool drawsItself;
    } cases[] = {
        {"the pointer over the rows",
         [](Pair &p) { p.flat.viewport()->setAttribute(Qt::WA_UnderMouse, true); }, false},
        {"a drag under way",
         [](Pair &p) {
             // Both lists enter the dragging state, so both draw whatever that state shows.
             p.plain.startDragging();
             p.flat.startDragging();
         },
         false},
        {"branches at the root",
         [](Pair &p) { p.both([](QTreeWidget &l) { l.setRootIsDecorated(true); }); }, false},
        {"alternating row colours",
         [](Pair &p) { p.both([](QTreeWidget &l) { l.setAlternatingRowColors(true); }); }, false},
        {"columns right to left",
         [](Pair &p) { p.both([](QTreeWidget &l) { l.setLayoutDirection(Qt::RightToLeft); }); },
         false},
        {"a row with a row under it",
         [](Pair &p) {
             p.both([](QTreeWidget &l) {
                 // The root is not decorated, so no branch is drawn, and the list is expected to
                 // go on painting the expanded child row itself.
                 l.topLevelItem(1)->addChild(new QTreeWidgetItem(QStringList{"Child", "1"}));
                 l.expandAll();
             });
         },
         true},
        {"a row spanning its columns",
         [](Pair &p) { p.both([](QTreeWidget &l) { l.setFirstColumnSpanned(2, {}, true); }); },
         true},
        {"a widget in a cell",
         [](Pair &p) {
             p.both([](QTreeWidget &l) {
                 // Each list gets its own label, since a widget can sit in only one cell.
                 l.setItemWidget(l.topLevelItem(0), 1, new QLabel(QStringLiteral("label")));
             });
         },
         true},
    };
    for (const auto &c : cases) {
        // A fresh pair for each case, so no state carries over from the one before.
        Pair pair;
        c.change(pair);
        // Whether the list paints its rows itself must match the case, and the look must match
        // either way.
        EXPECT_EQ(pair.flat.paintsRowsItself(), c.drawsItself) << c.name;
        EXPECT_TRUE(pair.lookAlike(false)) << c.name;
    }
}
