/*
 * Copies a window's title and geometry, and the state of single-value controls, between Qt widgets
 * and a node of the preferences tree. SetWindow and GetWindow work on a dictionary entry under a
 * key the caller gives. Both stop early through refuseScalar when that key already holds a scalar.
 * GetWindow stores the window first when the key is missing, so reading it back leaves the window
 * unchanged. AppendWindow adds an entry of the same shape as a new array element. The other pairs
 * store under the control's object name, and each read passes the control's current state as its
 * fallback.
 */
#include "window_bindings.h"

#include "plist_dict.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

namespace {

const QString kWindowName = QStringLiteral("windowName");
const QString kWindowPos = QStringLiteral("WindowPos");

// A window entry can only go under a dictionary or an array, so GetType's answer for the key is
// compared with those two words.
bool holdsNode(const plistDict &node, const QString &key)
{
    const QString typeWord = node.GetType(key);
    return typeWord == u"dict" || typeWord == u"array";
}

void storePosition(plistDict &position, const QWidget &window)
{
    const QRect geometry = window.geometry();
    position.SetInteger(QStringLiteral("left"), geometry.x());
    position.SetInteger(QStringLiteral("top"), geometry.y());
    position.SetInteger(QStringLiteral("width"), geometry.width());
    position.SetInteger(QStringLiteral("height"), geometry.height());
}

// A scalar under the key has no node to hold a window; the refusal is recorded as AddChild does.
bool refuseScalar(plistDict &node, const QString &key)
{
    if (!node.Exists(key) || holdsNode(node, key))
        return false;
    node.AddChild(key);
    return true;
}

} // namespace

void SetWindow(plistDict &node, const QString &key, const QWidget &window)
{
    if (refuseScalar(node, key))
        return;
    if (!node.Exists(key))
        node.AddChild(key);
    node.searched.insert(key, false);
    plistDict *entry = node.child(key);
    entry->SetString(kWindowName, window.windowTitle());
    // The position dictionary is created only when it is missing, so a later store overwrites its
    // four integers in place.
    if (!entry->Exists(kWindowPos))
        entry->AddChild(kWindowPos);
    storePosition(*entry->child(kWindowPos), window);
}

void GetWindow(plistDict &node, const QString &key, QWidget &window)
{
    if (refuseScalar(node, key))
        return;
    // A missing key is first filled from the window itself, so the reads below get the window's
    // own title and geometry back.
    if (!node.Exists(key))
        SetWindow(node, key, window);
    plistDict *entry = node.child(key);
    window.setWindowTitle(entry->GetString(kWindowName));
    plistDict *position = entry->child(kWindowPos);
    const int left = position->GetInteger(QStringLiteral("left"));
    const int top = position->GetInteger(QStringLiteral("top"));
    const int width = position->GetInteger(QStringLiteral("width"));
    const int height = position->GetInteger(QStringLiteral("height"));
    window.setGeometry(left, top, width, height);
}

void AppendWindow(plistDict &node, const QWidget &window)
{
    if (!node.CheckArray())
        return;
    // AppendDict adds the element at the end, and its key is its index. With three elements before
    // the call, count() becomes 4 and the new entry is "3".
    node.AppendDict();
    plistDict *entry = node.child(QString::number(node.count() - 1));
    entry->SetString(kWindowName, window.windowTitle());
    // The element is new, so WindowPos is created without the existence check that SetWindow
    // makes.
    entry->AddChild(kWindowPos);
    storePosition(*entry->child(kWindowPos), window);
}

void SetEditField(plistDict &node, const QLineEdit &field)
{
    node.SetString(field.objectName(), field.text());
}

void GetEditField(plistDict &node, QLineEdit &field)
{
    // The field's current text is the fallback handed to GetString, used when the key is absent.
    field.setText(node.GetString(field.objectName(), field.text()));
}

void SetStaticText(plistDict &node, const QLabel &label)
{
    node.SetString(label.objectName(), label.text());
}

void GetStaticText(plistDict &node, QLabel &label)
{
    label.setText(node.GetString(label.objectName(), label.text()));
}

void SetCheckbox(plistDict &node, const QCheckBox &box)
{
    node.SetBoolean(box.objectName(), box.isChecked());
}

void GetCheckbox(plistDict &node, QCheckBox &box)
{
    box.setChecked(node.GetBoolean(box.objectName(), box.isChecked()));
}

void SetRadio(plistDict &node, const QRadioButton &button)
{
    node.SetBoolean(button.objectName(), button.isChecked());
}

void GetRadio(plistDict &node, QRadioButton &button)
{
    const bool checked = node.GetBoolean(button.objectName(), button.isChecked());
    // An exclusive radio button refuses to be unchecked, so a stored false would not show.
    const bool exclusive = button.autoExclusive();
    // The button's own auto-exclusivity and its group's exclusivity are both lifted for the
    // setChecked call, then set back to exactly what they were. A group that was not exclusive is
    // left alone.
    QButtonGroup *group = button.group();
    const bool groupExclusive = group && group->exclusive();
    button.setAutoExclusive(false);
    if (groupExclusive)
        group->setExclusive(false);
    button.setChecked(checked);
    if (groupExclusive)
        group->setExclusive(true);
    button.setAutoExclusive(exclusive);
}
