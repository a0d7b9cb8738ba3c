#pragma once

#include <QStringList>
#include <QTreeWidget>

namespace windowtest {

// A list set up as the program's lists of rows are: nothing nested, one line a row, several rows
// selectable at once.
inline void setUpFlatList(QTreeWidget &list, const QStringList &headings)
{
    list.setColumnCount(int(headings.size()));
    list.setHeaderLabels(headings);
    list.setRootIsDecorated(false);
    list.setUniformRowHeights(true);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.resize(260, 200);
}

} // namespace windowtest
