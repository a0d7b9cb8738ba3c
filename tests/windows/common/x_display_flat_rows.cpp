// A list of rows on a real X display (run under Xvfb): what its paints ask of the server is
// counted from the connection's request numbers.
#include "cached_row_tree.h"
#include "flat_lists.h"
#include "flat_row_tree.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <functional>

namespace {

xcb_connection_t *connection()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The number of requests sent to the server while `work` runs: each request takes the next
// number, so a marker request before and after tells how many went between them.
int requestsDuring(const std::function<void()> &work)
{
    xcb_connection_t *c = connection();
    const xcb_get_input_focus_cookie_t before = xcb_get_input_focus(c);
    xcb_discard_reply(c, before.sequence);
    work();
    const xcb_get_input_focus_cookie_t after = xcb_get_input_focus(c);
    xcb_discard_reply(c, after.sequence);
    return int(after.sequence - before.sequence) - 1;
}

void fill(QTreeWidget &list)
{
    windowtest::setUpFlatList(list, {"Field", "Value"});
    for (int i = 0; i < 20; ++i)
        list.addTopLevelItem(new QTreeWidgetItem(
            QStringList{QStringLiteral("Wind High %1").arg(i), QString::number(i * 3)}));
}

// A paint of the rows, as a poll's new values bring about.
void paintRows(QTreeWidget &list)
{
    QImage image(list.viewport()->size(), QImage::Format_RGB32);
    list.viewport()->render(&image);
}

} // namespace

// The tree view asks the server where the pointer is at every paint (a round trip, which wakes
// the program twice); a list of rows that nest nothing, with the pointer elsewhere, asks nothing.
TEST(FlatRowsOnX, APaintOfTheRowsAsksTheServerNothing)
{
    ASSERT_NE(connection(), nullptr) << "needs an X display";
    QTreeWidget plain;
    FlatRowTree flat;
    CachedRowTree cached;
    for (QTreeWidget *list :
         {&plain, static_cast<QTreeWidget *>(&flat), static_cast<QTreeWidget *>(&cached)}) {
        fill(*list);
        paintRows(*list);
    }
    // The plain tree view shows that the count sees the pointer query.
    EXPECT_EQ(requestsDuring([&plain] { paintRows(plain); }), 1);
    for (QTreeWidget *list :
         {static_cast<QTreeWidget *>(&flat), static_cast<QTreeWidget *>(&cached)}) {
        list->topLevelItem(3)->setText(1, QStringLiteral("99"));
        EXPECT_EQ(requestsDuring([list] { paintRows(*list); }), 0)
            << list->metaObject()->className();
    }
}
