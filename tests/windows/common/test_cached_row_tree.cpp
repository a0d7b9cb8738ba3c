#include "cached_row_tree.h"
#include "flat_lists.h"
#include "same_look.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>

#include <functional>

namespace {

// The same rows in a plain list and in a caching one, side by side: whatever is done to both, the
// caching one must look exactly like the plain one, pixel for pixel.
struct Pair
{
    QTreeWidget plain;
    CachedRowTree cached;

    Pair()
    {
        for (QTreeWidget *list : {&plain, static_cast<QTreeWidget *>(&cached)}) {
            windowtest::setUpFlatList(*list, {"Capture", "Temp", "Trend"});
            for (int i = 0; i < 30; ++i) {
                list->addTopLevelItem(new QTreeWidgetItem(
                    QStringList{QStringLiteral("2026-12-13 01:%1:00").arg(i, 2, 10, QChar('0')),
                                QString::number(40 + (i * 7) % 23) + QStringLiteral(".5"),
                                i % 3 ? QStringLiteral("Steady") : QStringLiteral("Rising")}));
            }
            list->sortItems(0, Qt::AscendingOrder);
        }
    }

    void both(const std::function<void(QTreeWidget &)> &change)
    {
        change(plain);
        change(cached);
    }

    // The caching list shortens a one-word heading that does not fit with an ellipsis, where the
    // plain one cuts it at the column's edge: with every heading whole the two look alike as a
    // whole, else their rows do.
    ::testing::AssertionResult lookAlike()
    {
        bool headingsWhole = true;
        for (int c = 0; c < cached.columnCount(); ++c) {
            if (!cached.isColumnHidden(c))
                headingsWhole = headingsWhole
                    && cached.shownHeading(c) == QStringList{cached.headerItem()->text(c)};
        }
        if (headingsWhole)
            return windowtest::sameLook(&plain, &cached);
        return windowtest::sameLook(plain.viewport(), cached.viewport());
    }
};

} // namespace

TEST(CachedRowTree, LooksLikeThePlainListThroughChangesThatMoveOrRepaintRows)
{
    const struct
    {
        const char *name;
        std::function<void(QTreeWidget &)> change;
    } steps[] = {
        {"first paint", [](QTreeWidget &) {}},
        {"re-sorted by another column",
         [](QTreeWidget &l) { l.sortItems(1, Qt::DescendingOrder); }},
        {"a value changed in place",
         [](QTreeWidget &l) { l.topLevelItem(2)->setText(1, QStringLiteral("99.9")); }},
        {"the oldest row replaced by a newer one and sorted back",
         [](QTreeWidget &l) {
             l.sortItems(0, Qt::AscendingOrder);
             l.topLevelItem(0)->setText(0, QStringLiteral("2026-12-13 02:00:00"));
             l.sortItems(0, Qt::AscendingOrder);
         }},
        {"a row selected", [](QTreeWidget &l) { l.topLevelItem(3)->setSelected(true); }},
        {"the current row moved", [](QTreeWidget &l) { l.setCurrentItem(l.topLevelItem(5), 1); }},
        {"scrolled down", [](QTreeWidget &l) { l.verticalScrollBar()->setValue(4); }},
        {"a column narrowed so its texts are cut",
         [](QTreeWidget &l) { l.header()->resizeSection(0, 60); }},
        {"a column hidden", [](QTreeWidget &l) { l.setColumnHidden(1, true); }},
        {"disabled", [](QTreeWidget &l) { l.setEnabled(false); }},
        {"widened", [](QTreeWidget &l) { l.resize(320, 240); }},
        {"enabled again, a row added and one taken away",
         [](QTreeWidget &l) {
             l.setEnabled(true);
             l.addTopLevelItem(
                 new QTreeWidgetItem(QStringList{"2026-12-13 03:00:00", "1.5", "Falling"}));
             delete l.topLevelItem(1);
         }},
        {"a column added",
         [](QTreeWidget &l) {
             l.setColumnCount(4);
             l.setHeaderLabels({"Capture", "Temp", "Trend", "Rain"});
         }},
        {"a column shown again and the last one dragged narrower",
         [](QTreeWidget &l) {
             l.setColumnHidden(1, false);
             l.header()->resizeSection(2, 30);
         }},
        {"narrowed", [](QTreeWidget &l) { l.resize(240, 180); }},
    };
    Pair pair;
    for (const auto &step : steps) {
        pair.both(step.change);
        EXPECT_TRUE(pair.lookAlike()) << step.name;
    }
}

// A heading too long for its column is shortened to what fits, with an ellipsis; one that fits,
// also beside the sort mark, is shown whole.
TEST(CachedRowTree, HeadingsTooLongForTheirColumnEndInAnEllipsis)
{
    CachedRowTree list;
    list.setColumnCount(3);
    list.setHeaderLabels({"Capture", "Wind Speed (10min avg)", "Trend"});
    list.header()->setSortIndicatorShown(true);
    list.header()->setSortIndicator(0, Qt::AscendingOrder);
    list.resize(400, 200);
    const struct
    {
        int column;
        int width;
        bool whole;
    } cases[] = {{1, 60, false}, {1, 40, false}, {1, 400, true}, {0, 200, true}, {0, 45, false}};
    const QString ellipsis(QChar(0x2026));
    for (const auto &c : cases) {
        list.header()->resizeSection(c.column, c.width);
        const QString full = list.headerItem()->text(c.column);
        const QStringList lines = list.shownHeading(c.column);
        ASSERT_EQ(lines.size(), 1);
        const QString shown = lines.constFirst();
        if (c.whole) {
            EXPECT_EQ(shown, full) << c.column << " " << c.width;
            continue;
        }
        EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString() << " " << c.width;
        EXPECT_TRUE(full.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_LT(list.header()->fontMetrics().horizontalAdvance(shown), c.width) << c.width;
    }
}

// Wrapped, a heading too long for its column breaks between words onto up to three lines, and the
// header grows to hold them; only a word wider than the column, or what a third line cannot hold,
// ends in an ellipsis. One that fits, also beside the sort mark, is shown whole on one line.
TEST(CachedRowTree, HeadingsTooLongForTheirColumnBreakIntoLines)
{
    CachedRowTree list;
    list.setColumnCount(3);
    list.setHeaderLabels({"Capture", "Wind Speed (10min avg)", "Trend"});
    list.header()->setSortIndicatorShown(true);
    list.header()->setSortIndicator(0, Qt::AscendingOrder);
    list.setWrappedHeadings(true);
    list.resize(400, 200);
    list.show();
    const QString ellipsis(QChar(0x2026));
    const QFontMetrics metrics = list.header()->fontMetrics();
    // The widths follow the font: one that holds both halves but not the whole, one too narrow
    // for "(10min avg)".
    const auto fits = [&metrics](const char *text) { return metrics.horizontalAdvance(text) + 4; };
    const struct
    {
        int column;
        int width;
        QStringList lines;
    } cases[] = {
        {1, 400, {"Wind Speed (10min avg)"}},
        {1, qMax(fits("Wind Speed"), fits("(10min avg)")), {"Wind Speed", "(10min avg)"}},
        {1, fits("Speed"), {"Wind", "Speed", "(10min" + ellipsis}},
        {0, 200, {"Capture"}},
        {0, fits("Cap"), {"Cap" + ellipsis}},
    };
    for (const auto &c : cases) {
        list.header()->resizeSection(c.column, c.width);
        QApplication::processEvents();
        const QStringList shown = list.shownHeading(c.column);
        ASSERT_EQ(shown.size(), c.lines.size()) << c.width << " " << shown.join('|').toStdString();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_LE(metrics.horizontalAdvance(shown.at(i)), c.width) << c.width;
            if (c.lines.at(i).endsWith(ellipsis))
                EXPECT_TRUE(shown.at(i).endsWith(ellipsis)
                            && c.lines.at(i).startsWith(shown.at(i).chopped(1)))
                    << shown.at(i).toStdString();
            else
                EXPECT_EQ(shown.at(i), c.lines.at(i)) << c.width;
        }
        EXPECT_GE(list.header()->height(), int(shown.size()) * metrics.lineSpacing()) << c.width;
        list.header()->resizeSection(c.column, 400);
    }
}

namespace {

// The paints a widget gets, and the area of everything they paint, in pixels.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        return false;
    }
};

} // namespace

// Rows that come, go and move leave the columns as they were: the header is not painted again for
// them, while a change of its own still repaints it.
TEST(CachedRowTree, RowChangesLeaveTheHeaderUnpainted)
{
    Pair pair;
    CachedRowTree &list = pair.cached;
    list.show();
    QApplication::processEvents();
    PaintCounter counter;
    list.header()->viewport()->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) {
        pair.both([i](QTreeWidget &l) {
            l.addTopLevelItem(new QTreeWidgetItem(QStringList{
                QStringLiteral("2026-12-13 04:%1:00").arg(i, 2, 10, QChar('0')), "3.5", "Steady"}));
            delete l.topLevelItem(0);
            l.topLevelItem(4)->setText(1, QString::number(i));
            l.sortItems(1, i % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
            l.sortItems(1, i % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        });
        QApplication::processEvents();
        QApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 3) << "only the sort indicator's turns repaint the header";
    pair.both([](QTreeWidget &l) { l.header()->resizeSection(0, 80); });
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 3);
    EXPECT_TRUE(pair.lookAlike());
}

namespace {

// What the screen shows of a list's rows (the pixels that reached the window, not a fresh
// drawing), against a fresh drawing of a second list.
::testing::AssertionResult screenShowsTheRowsOf(QTreeWidget &shown, QTreeWidget &drawn)
{
    const QRect area(shown.viewport()->mapTo(&shown, QPoint()), shown.viewport()->size());
    const QImage screen = shown.screen()
                              ->grabWindow(shown.winId())
                              .toImage()
                              .copy(area)
                              .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = drawn.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return windowtest::sameImage(screen, fresh);
}

} // namespace

// A poll takes the oldest row's place for the newest reading and sorts again, so every row shown
// moves up by one: the pixels on screen move with them and only the row that comes into view is
// painted, while through every other change the screen still shows what a fresh drawing shows.
TEST(CachedRowTree, RowsThatMoveTogetherMoveOnScreenAndOnlyWhatIsNewIsPainted)
{
    Pair pair;
    // Both lists shown, and neither the active window, so that they are drawn alike.
    pair.plain.move(0, 0);
    pair.cached.move(300, 0);
    pair.plain.show();
    pair.cached.show();
    QWidget active;
    active.setGeometry(600, 0, 20, 20);
    active.show();
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_TRUE(screenShowsTheRowsOf(pair.cached, pair.plain));
    PaintCounter painted;
    pair.cached.viewport()->installEventFilter(&painted);
    const int rowHeight = pair.cached.visualItemRect(pair.cached.topLevelItem(0)).height();
    const int width = pair.cached.viewport()->width();

    for (int poll = 0; poll < 3; ++poll) {
        painted.pixels = 0;
        pair.both([poll](QTreeWidget &l) {
            l.topLevelItem(0)->setText(
                0, QStringLiteral("2026-12-13 02:%1:00").arg(poll, 2, 10, QChar('0')));
            l.sortItems(0, Qt::AscendingOrder);
        });
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(screenShowsTheRowsOf(pair.cached, pair.plain)) << "poll " << poll;
        EXPECT_GT(painted.pixels, 0) << "poll " << poll;
        EXPECT_LE(painted.pixels, qint64(2) * rowHeight * width) << "poll " << poll;
    }

    const struct
    {
        const char *name;
        std::function<void(QTreeWidget &)> change;
    } steps[] = {
        {"a value changed in place and sorted",
         [](QTreeWidget &l) {
             l.topLevelItem(2)->setText(1, QStringLiteral("12.5"));
             l.sortItems(0, Qt::AscendingOrder);
         }},
        {"re-sorted by another column",
         [](QTreeWidget &l) { l.sortItems(1, Qt::DescendingOrder); }},
        {"a row selected and sorted back",
         [](QTreeWidget &l) {
             l.topLevelItem(3)->setSelected(true);
             l.sortItems(0, Qt::AscendingOrder);
         }},
        {"scrolled down, then a poll",
         [](QTreeWidget &l) {
             l.verticalScrollBar()->setValue(3);
             l.topLevelItem(0)->setText(0, QStringLiteral("2026-12-13 03:00:00"));
             l.sortItems(0, Qt::AscendingOrder);
         }},
        {"the newest row first, then a poll",
         [](QTreeWidget &l) {
             l.sortItems(0, Qt::DescendingOrder);
             QApplication::processEvents();
             l.topLevelItem(l.topLevelItemCount() - 1)
                 ->setText(0, QStringLiteral("2026-12-13 03:01:00"));
             l.sortItems(0, Qt::DescendingOrder);
         }},
        {"rows taken away from the top and the bottom",
         [](QTreeWidget &l) {
             delete l.topLevelItem(0);
             delete l.topLevelItem(l.topLevelItemCount() - 1);
             l.sortItems(0, Qt::DescendingOrder);
         }},
        {"all but three rows taken away",
         [](QTreeWidget &l) {
             l.verticalScrollBar()->setValue(0);
             while (l.topLevelItemCount() > 3)
                 delete l.topLevelItem(1);
             l.sortItems(0, Qt::AscendingOrder);
         }},
        {"a row added",
         [](QTreeWidget &l) {
             l.addTopLevelItem(
                 new QTreeWidgetItem(QStringList{"2026-12-13 00:00:00", "1.5", "Falling"}));
             l.sortItems(0, Qt::AscendingOrder);
         }},
    };
    for (const auto &step : steps) {
        pair.both(step.change);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(screenShowsTheRowsOf(pair.cached, pair.plain)) << step.name;
    }
}

// The wrapped headings are painted, every line of them, below the sort mark.
TEST(CachedRowTree, WrappedHeadingsArePaintedLineByLine)
{
    CachedRowTree list;
    list.setColumnCount(2);
    list.setHeaderLabels({"Capture", "Wind Speed (10min avg)"});
    list.header()->setSortIndicatorShown(true);
    list.header()->setSortIndicator(1, Qt::AscendingOrder);
    list.setWrappedHeadings(true);
    list.resize(300, 200);
    list.header()->resizeSection(0, 200);
    list.show();
    QApplication::processEvents();
    const QStringList lines = list.shownHeading(1);
    ASSERT_GE(lines.size(), 2);
    const QImage header = list.header()->grab().toImage();
    const int left = list.header()->sectionViewportPosition(1);
    const int lineSpacing = list.header()->fontMetrics().lineSpacing();
    // Text in each line's band of the section, top to bottom.
    const int textTop = header.height() - 2 - int(lines.size()) * lineSpacing;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        int dark = 0;
        for (int y = textTop + int(line) * lineSpacing; y < textTop + (line + 1) * lineSpacing; ++y)
            for (int x = left; x < header.width(); ++x)
                dark += qGray(header.pixel(x, qBound(0, y, header.height() - 1))) < 128;
        EXPECT_GT(dark, 10) << "line " << line;
    }
}
