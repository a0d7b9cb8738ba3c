/*
 * Saves widget contents into a plistDict and reads them back. Each control gets an entry keyed by
 * its object name and Index property, a dict holding "default" (the current text) and "elements"
 * (an array of the rows or items). Set functions replace the entry, Get functions fill the control
 * from it and write it from the control first when it is absent, and Append functions do the same
 * inside an array node. Plain string lists use SetList, GetList and AppendList.
 */
#include "list_bindings.h"

#include "plist_dict.h"

#include <QComboBox>
#include <QTreeWidget>

#include <algorithm>

namespace {

const QString kDefault = QStringLiteral("default");
const QString kElements = QStringLiteral("elements");

// For example, a control named "colors" with no Index property gets "colors.-1", and with Index 2
// it gets "colors.2".
QString controlKey(const QWidget &control)
{
    const QVariant index = control.property("Index");
    return control.objectName() + u'.' + QString::number(index.isValid() ? index.toInt() : -1);
}

bool holdsNode(const plistDict &node, const QString &key)
{
    const QString typeWord = node.GetType(key);
    return typeWord == u"dict" || typeWord == u"array";
}

// A scalar under the key has no node to read rows from; the refusal is recorded as AddChild does.
bool refuseScalar(plistDict &node, const QString &key)
{
    // False both when the key is absent and when it holds a node, so callers go on to create or
    // read it.
    if (!node.Exists(key) || holdsNode(node, key))
        return false;
    node.AddChild(key);
    return true;
}

plistDict *freshEntry(plistDict &node, const QString &key)
{
    // The old entry is removed first, so the new dict starts empty and the saved rows do not add
    // to old ones.
    if (node.Exists(key))
        node.Remove(key);
    node.AddChild(key);
    if (node.GetType(key) != u"dict")
        return nullptr;
    // The new entry starts unmarked, so a search can report it.
    node.searched.insert(key, false);
    return node.child(key);
}

void appendRange(plistDict &array, const QStringList &list, int first, int last)
{
    const int lastIndex = static_cast<int>(list.size()) - 1;
    // A negative first starts at 0, and a last past the end stops at the last element; for 5 texts
    // with first 1 and last 10, texts 1 to 4 are appended.
    const int start = first > lastIndex ? 0 : std::max(first, 0);
    const int stop = std::min(last, lastIndex);
    for (int i = start; i <= stop; ++i)
        array.AppendString(list.at(i));
}

QString currentText(const QTreeWidget &box)
{
    const QTreeWidgetItem *item = box.currentItem();
    return item ? item->text(0) : QString();
}

} // namespace

void SetListbox(plistDict &node, const QTreeWidget &box)
{
    plistDict *entry = freshEntry(node, controlKey(box));
    if (!entry)
        return;
    entry->SetString(kDefault, currentText(box));
    if (!entry->AddArray(kElements))
        return;
    plistDict *elements = entry->child(kElements);
    for (int row = 0; row < box.topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = box.topLevelItem(row);
        // A box with one column stores its rows as strings; wider boxes store each row as an inner
        // array of cell texts, which index(row) finds because rows are appended in order from 0.
        if (box.columnCount() < 2) {
            elements->AppendString(item->text(0));
            continue;
        }
        elements->AppendArray();
        plistDict *cells = elements->index(row);
        for (int column = 0; column < box.columnCount(); ++column)
            cells->AppendString(item->text(column));
    }
}

void GetListbox(plistDict &node, QTreeWidget &box, bool selectDefault)
{
    const QString key = controlKey(box);
    if (refuseScalar(node, key))
        return;
    // An absent entry is first written from the box, so the reads below find a dict with elements.
    if (!node.Exists(key))
        SetListbox(node, box);
    plistDict *entry = node.child(key);
    const QString defaultText = entry->GetString(kDefault);
    plistDict *elements = entry->child(kElements);
    for (int r = 0; r < elements->count(); ++r) {
        if (box.columnCount() < 2) {
            const QString text = elements->GetString(QString::number(r));
            box.addTopLevelItem(new QTreeWidgetItem(QStringList{text}));
            // Array elements are keyed "0", "1" and so on. When several rows equal the default,
            // the last of them ends up selected.
            if (selectDefault && text == defaultText)
                box.setCurrentItem(box.topLevelItem(r));
            continue;
        }
        auto *item = new QTreeWidgetItem();
        box.addTopLevelItem(item);
        // The stored row is addressed from the box's first row, as the selection is.
        QTreeWidgetItem *target = box.topLevelItem(r);
        plistDict *cells = elements->index(r);
        if (!cells || !target)
            continue;
        // Stored cells beyond the box's columns are dropped; with 3 cells and 2 columns, the third
        // is not shown.
        for (int c = 0; c < cells->count(); ++c) {
            if (c < box.columnCount())
                target->setText(c, cells->GetString(QString::number(c)));
        }
    }
}

void AppendListbox(plistDict &node, const QTreeWidget &box)
{
    // Writes nothing unless CheckArray reports the node as an array.
    if (node.CheckArray())
        SetListbox(node, box);
}

void SetPopup(plistDict &node, const QComboBox &menu)
{
    plistDict *entry = freshEntry(node, controlKey(menu));
    if (!entry)
        return;
    entry->SetString(kDefault, menu.currentText());
    if (!entry->AddArray(kElements))
        return;
    plistDict *elements = entry->child(kElements);
    for (int row = 0; row < menu.count(); ++row)
        elements->AppendString(menu.itemText(row));
}

void GetPopup(plistDict &node, QComboBox &menu, bool selectDefault)
{
    const QString key = controlKey(menu);
    if (refuseScalar(node, key))
        return;
    if (!node.Exists(key))
        SetPopup(node, menu);
    plistDict *entry = node.child(key);
    const QString defaultText = entry->GetString(kDefault);
    plistDict *elements = entry->child(kElements);
    for (int r = 0; r < elements->count(); ++r) {
        const QString text = elements->GetString(QString::number(r));
        menu.addItem(text);
        if (selectDefault && text == defaultText)
            menu.setCurrentIndex(r);
    }
}

void AppendPopup(plistDict &node, const QComboBox &menu)
{
    if (node.CheckArray())
        SetPopup(node, menu);
}

void SetList(plistDict &node, const QString &key, const QStringList &list, int first, int last)
{
    if (node.Exists(key))
        node.Remove(key);
    if (!node.AddArray(key))
        return;
    node.searched.insert(key, false);
    appendRange(*node.child(key), list, first, last);
}

void GetList(plistDict &node, const QString &key, QStringList &list, int leadingBlank)
{
    QStringList result;
    // A nonzero leadingBlank puts one empty text before the stored ones, and the result replaces
    // list even when the key holds a scalar.
    if (leadingBlank != 0)
        result << QString();
    if (refuseScalar(node, key)) {
        list = result;
        return;
    }
    plistDict *stored = node.child(key);
    for (int i = 0; i < stored->count(); ++i)
        result << stored->GetString(QString::number(i));
    list = result;
}

void AppendList(plistDict &node, const QStringList &list, int first, int last)
{
    if (!node.CheckArray())
        return;
    node.AppendArray();
    // The inner array just appended is the last element, so for a count of 3 it is found under
    // "2".
    appendRange(*node.child(QString::number(node.count() - 1)), list, first, last);
}
