// List box, popup menu and string list bindings against real widgets.
#include "list_bindings.h"
#include "plist.h"
#include "plist_dict.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

// Gives googletest a readable form for QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class ListBindingsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    plist file{dir.filePath(QStringLiteral("never-written.plist"))};
    plistDict &root = *file.root;

    // Menu row texts in order, for comparing with the items that were stored.
    static QStringList rows(const QComboBox &menu)
    {
        QStringList out;
        for (int i = 0; i < menu.count(); ++i)
            out << menu.itemText(i);
        return out;
    }
    // Each row's cells are joined with '|', up to the box's current column count, so a box
    // narrowed to two columns shows "a|b".
    static QStringList cells(const QTreeWidget &box)
    {
        QStringList out;
        for (int r = 0; r < box.topLevelItemCount(); ++r) {
            QStringList row;
            for (int c = 0; c < box.columnCount(); ++c)
                row << box.topLevelItem(r)->text(c);
            out << row.join(u'|');
        }
        return out;
    }
    // Reads the elements of an array node by their index keys "0" to count-1.
    static QStringList strings(plistDict &array)
    {
        QStringList out;
        for (int i = 0; i < array.count(); ++i)
            out << array.values.value(QString::number(i));
        return out;
    }
};

// The node name is the object name followed by the Index property, or by -1 when there is none, as
// Box.2 below shows; the current text is stored as "default".
TEST_F(ListBindingsTest, PopupRoundTripAndSelection)
{
    struct Case
    {
        const char *what;
        QStringList items;
        QString current;
        bool selectDefault;
        int selected;
    };
    // With two "x" rows, setCurrentText picks index 0, yet reading back selects the later row,
    // index 2.
    const std::vector<Case> cases = {
        {"selects the stored default", {"a", "b", "c"}, "b", true, 1},
        // An empty menu selects the first row it is given.
        {"leaves the selection alone", {"a", "b", "c"}, "b", false, 0},
        {"the later of two equal rows", {"x", "b", "x"}, "x", true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QComboBox menu;
        menu.setObjectName("Menu");
        menu.addItems(c.items);
        menu.setCurrentText(c.current);
        SetPopup(root, menu);
        EXPECT_EQ(root.child("Menu.-1")->values.value("default"), c.current);
        menu.clear();
        GetPopup(root, menu, c.selectDefault);
        EXPECT_EQ(rows(menu), c.items);
        EXPECT_EQ(menu.currentIndex(), c.selected);
    }
}

// Each row is stored as an array of its cells under elements; reading into a box with fewer
// columns drops the extra cells.
TEST_F(ListBindingsTest, MultiColumnListBox)
{
    QTreeWidget box;
    box.setObjectName("Box");
    box.setProperty("Index", 2);
    box.setColumnCount(3);
    box.addTopLevelItem(new QTreeWidgetItem(QStringList{"a", "b", "c"}));
    box.addTopLevelItem(new QTreeWidgetItem(QStringList{"d", "e", "f"}));
    SetListbox(root, box);
    plistDict *elements = root.child("Box.2")->child("elements");
    ASSERT_EQ(elements->count(), 2);
    EXPECT_EQ(strings(*elements->child("1")), (QStringList{"d", "e", "f"}));

    box.clear();
    GetListbox(root, box, true);
    EXPECT_EQ(cells(box), (QStringList{"a|b|c", "d|e|f"}));

    box.clear();
    box.setColumnCount(2);
    GetListbox(root, box, true);
    EXPECT_EQ(cells(box), (QStringList{"a|b", "d|e"}));
}

// SetListbox rebuilds the node, so the stale entry set beforehand is gone; reading back restores
// both rows and selects row 1 again.
TEST_F(ListBindingsTest, SingleColumnListBoxAndRebuild)
{
    QTreeWidget box;
    box.setObjectName("List");
    box.setColumnCount(1);
    box.addTopLevelItem(new QTreeWidgetItem(QStringList{"one"}));
    box.addTopLevelItem(new QTreeWidgetItem(QStringList{"two"}));
    box.setCurrentItem(box.topLevelItem(1));
    root.child("List.-1")->SetString("stale", "gone");
    SetListbox(root, box);
    EXPECT_FALSE(root.child("List.-1")->Exists("stale"));
    box.clear();
    GetListbox(root, box, true);
    EXPECT_EQ(cells(box), (QStringList{"one", "two"}));
    EXPECT_EQ(box.indexOfTopLevelItem(box.currentItem()), 1);
}

// A second append of the same control adds nothing. Appending to a non-array sets the file's
// errorMessage and creates no entry.
TEST_F(ListBindingsTest, AppendControlsOnlyToArraysAndOncePerControl)
{
    root.AddArray("arr");
    plistDict *arr = root.child("arr");
    QTreeWidget box;
    box.setObjectName("B");
    box.addTopLevelItem(new QTreeWidgetItem(QStringList{"r"}));
    AppendListbox(*arr, box);
    AppendListbox(*arr, box);
    EXPECT_EQ(arr->count(), 1);
    QComboBox menu;
    menu.setObjectName("M");
    AppendPopup(root, menu);
    EXPECT_EQ(file.errorMessage, "root is not an array");
    EXPECT_FALSE(root.Exists("M.-1"));
}

// A first index past the end falls back to 0 and a last index past the end is cut to the last
// element, so 5..10 stores a, b, c and 5..1 stores a, b; a last below a valid first, as in 2..1,
// stores nothing. Each call replaces L.
TEST_F(ListBindingsTest, SetListClampsTheRange)
{
    const QStringList list{"a", "b", "c"};
    struct Case
    {
        int first;
        int last;
        QStringList stored;
    };
    const std::vector<Case> cases = {
        {5, 10, {"a", "b", "c"}}, {2, 1, {}}, {5, 1, {"a", "b"}}, {1, 1, {"b"}}, {0, 2, list},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        SetList(root, "L", list, c.first, c.last);
        EXPECT_EQ(root.GetType("L"), "array");
        EXPECT_EQ(strings(*root.child("L")), c.stored);
    }
}

// The existing contents of out are discarded. With 1 as the last argument an empty string comes
// first, with 0 none. An absent key leaves an empty dict in its place, and a scalar key sets an
// error and yields an empty list.
TEST_F(ListBindingsTest, GetListAndAppendList)
{
    SetList(root, "L", {"a", "b"}, 0, 1);
    QStringList out{"old"};
    GetList(root, "L", out, 1);
    EXPECT_EQ(out, (QStringList{"", "a", "b"}));
    GetList(root, "L", out, 0);
    EXPECT_EQ(out, (QStringList{"a", "b"}));
    GetList(root, "absent", out, 0);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(root.GetType("absent"), "dict");

    root.SetString("scalar", "s");
    GetList(root, "scalar", out, 0);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(file.errorMessage, "Child exists: scalar already exists");

    root.AddArray("arr");
    plistDict *arr = root.child("arr");
    arr->AppendString("1");
    arr->AppendString("2");
    // AppendList adds the range as one nested array at the next index, here "2".
    AppendList(*arr, {"x", "y"}, 0, 1);
    EXPECT_EQ(arr->GetType("2"), "array");
    EXPECT_EQ(strings(*arr->child("2")), (QStringList{"x", "y"}));
}

} // namespace
