#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QTreeWidget;
class plistDict;

// Bindings between a node of the preferences tree and list controls or string lists. A list
// control is stored under its object name, ".", and its "Index" property (-1 when it has none)
// as a dictionary of "default" (the control's current text) and "elements" (its rows; for a list
// box of two or more columns each row is an array of its cells). A Get adds the stored rows after
// those the control holds, first storing the control's own rows when nothing is stored, and with
// selectDefault selects the last row whose text equals the stored default.

void SetListbox(plistDict &node, const QTreeWidget &box);
void GetListbox(plistDict &node, QTreeWidget &box, bool selectDefault);
void AppendListbox(plistDict &node, const QTreeWidget &box);
void SetPopup(plistDict &node, const QComboBox &menu);
void GetPopup(plistDict &node, QComboBox &menu, bool selectDefault);
void AppendPopup(plistDict &node, const QComboBox &menu);

// Stores list[first..last] as an array under the key; first falls back to 0 when it lies beyond
// the list, last to the list's last index.
void SetList(plistDict &node, const QString &key, const QStringList &list, int first, int last);
// Replaces list with the strings stored under the key, after one empty text unless leadingBlank
// is 0.
void GetList(plistDict &node, const QString &key, QStringList &list, int leadingBlank);
// On an array node, appends list[first..last] as a new array element.
void AppendList(plistDict &node, const QStringList &list, int first, int last);
