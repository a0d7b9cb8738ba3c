// Window and single-value control bindings against real widgets.
#include "plist.h"
#include "plist_dict.h"
#include "window_bindings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

// Gives googletest a readable form for QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class WindowBindingsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    plist file{dir.filePath(QStringLiteral("never-written.plist"))};
    plistDict &root = *file.root;

    // Returns a top-level window that the caller owns; the tests hold it in a unique_ptr.
    static QWidget *window(const QString &title, QRect geometry)
    {
        auto *w = new QWidget;
        w->setWindowTitle(title);
        w->setGeometry(geometry);
        return w;
    }
    // Formats an entry as its windowName and the four WindowPos values, e.g. "Monitor
    // 10,20,300,200".
    static QString entryText(plistDict &entry)
    {
        plistDict *pos = entry.child("WindowPos");
        return entry.values.value("windowName") + u' ' + pos->values.value("left") + u','
            + pos->values.value("top") + u',' + pos->values.value("width") + u','
            + pos->values.value("height");
    }
};

// With nothing stored, GetWindow writes the window's title and geometry, with positions as
// integers, and leaves the window as it was.
TEST_F(WindowBindingsTest, GetWindowOnANewKeyStoresTheWindowAndKeepsIt)
{
    std::unique_ptr<QWidget> w(window("Monitor", QRect(10, 20, 300, 200)));
    GetWindow(root, "Main", *w);
    EXPECT_EQ(entryText(*root.child("Main")), "Monitor 10,20,300,200");
    EXPECT_EQ(root.child("Main")->child("WindowPos")->GetType("left"), "integer");
    EXPECT_EQ(w->windowTitle(), "Monitor");
    EXPECT_EQ(w->geometry(), QRect(10, 20, 300, 200));
}

// A second SetWindow rewrites the same entry, so other keys in it survive, and it leaves W's mark
// in root.searched false, so a search can report it again.
TEST_F(WindowBindingsTest, SetWindowTwiceUpdatesInPlace)
{
    std::unique_ptr<QWidget> w(window("One", QRect(1, 2, 30, 40)));
    SetWindow(root, "W", *w);
    root.child("W")->SetString("extra", "kept");
    w->setWindowTitle("Two");
    w->setGeometry(5, 6, 70, 80);
    SetWindow(root, "W", *w);
    EXPECT_EQ(entryText(*root.child("W")), "Two 5,6,70,80");
    EXPECT_EQ(root.child("W")->values.value("extra"), "kept");
    EXPECT_EQ(root.searched.value("W", true), false);

    w->setGeometry(100, 100, 10, 10);
    w->setWindowTitle("changed");
    // Once an entry exists, GetWindow applies the stored title and geometry and discards the
    // window's current ones.
    GetWindow(root, "W", *w);
    EXPECT_EQ(w->windowTitle(), "Two");
    EXPECT_EQ(w->geometry(), QRect(5, 6, 70, 80));
}

// Without WindowPos, each position reads as 0, and those zeros are written into the entry, giving
// "0,0,0,0".
TEST_F(WindowBindingsTest, MissingPositionReadsAsZero)
{
    root.child("W")->SetString("windowName", "Only a name");
    std::unique_ptr<QWidget> w(window("x", QRect(1, 2, 30, 40)));
    GetWindow(root, "W", *w);
    EXPECT_EQ(w->windowTitle(), "Only a name");
    EXPECT_EQ(entryText(*root.child("W")), "Only a name 0,0,0,0");
    EXPECT_EQ(w->pos(), QPoint(0, 0));
}

// Unlike AppendListbox, each AppendWindow adds a new element, so two calls give indices 0 and 1.
TEST_F(WindowBindingsTest, AppendWindowAndRefusals)
{
    std::unique_ptr<QWidget> w(window("A", QRect(1, 2, 30, 40)));
    root.AddArray("list");
    plistDict *list = root.child("list");
    AppendWindow(*list, *w);
    AppendWindow(*list, *w);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(entryText(*list->child("1")), "A 1,2,30,40");

    // Appending to a non-array sets errorMessage and adds nothing, so root still holds only list.
    AppendWindow(root, *w);
    EXPECT_EQ(file.errorMessage, "root is not an array");
    EXPECT_EQ(root.count(), 1);

    root.SetString("scalar", "s");
    w->setWindowTitle("unchanged");
    // A scalar under the key stops GetWindow: the error is set, the window title stays and the
    // stored string is untouched.
    GetWindow(root, "scalar", *w);
    EXPECT_EQ(file.errorMessage, "Child exists: scalar already exists");
    EXPECT_EQ(w->windowTitle(), "unchanged");
    EXPECT_EQ(root.values.value("scalar"), "s");
}

TEST_F(WindowBindingsTest, SingleValueControls)
{
    QWidget parent;
    auto *field = new QLineEdit("typed", &parent);
    field->setObjectName("Field");
    auto *label = new QLabel("caption", &parent);
    label->setObjectName("Label");
    auto *box = new QCheckBox(&parent);
    box->setObjectName("Box");
    box->setChecked(true);
    auto *radio = new QRadioButton(&parent);
    radio->setObjectName("Radio");
    // Auto exclusion is turned off so this lone button can be unchecked and checked freely in the
    // steps that follow.
    radio->setAutoExclusive(false);

    // A Get with nothing stored keeps the control and stores its state.
    GetEditField(root, *field);
    GetStaticText(root, *label);
    GetCheckbox(root, *box);
    GetRadio(root, *radio);
    EXPECT_EQ(root.GetType("Field") + root.values.value("Field"), "stringtyped");
    EXPECT_EQ(root.GetType("Label") + root.values.value("Label"), "stringcaption");
    EXPECT_EQ(root.GetType("Box") + root.values.value("Box"), "booleantrue");
    EXPECT_EQ(root.GetType("Radio") + root.values.value("Radio"), "booleanfalse");
    EXPECT_TRUE(box->isChecked());

    field->setText("changed");
    // Now that a value is stored, Get overwrites the typed text with it.
    GetEditField(root, *field);
    EXPECT_EQ(field->text(), "typed");

    radio->setChecked(true);
    SetRadio(root, *radio);
    radio->setChecked(false);
    GetRadio(root, *radio);
    EXPECT_TRUE(radio->isChecked());

    // A stored false clears a checked button, even one its group keeps exclusive.
    auto *first = new QRadioButton(&parent);
    first->setObjectName("First");
    auto *second = new QRadioButton(&parent);
    second->setObjectName("Second");
    first->setChecked(true);
    root.SetBoolean("First", false);
    // The button still auto-excludes afterwards, so clearing it does not change the setting that
    // keeps its group exclusive.
    GetRadio(root, *first);
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(first->autoExclusive());
    root.SetBoolean("Second", true);
    GetRadio(root, *second);
    EXPECT_TRUE(second->isChecked());

    // Another type under the control's name.
    root.SetInteger("Num", 42);
    field->setObjectName("Num");
    GetEditField(root, *field);
    EXPECT_EQ(field->text(), "42");
    box->setObjectName("Num");
    GetCheckbox(root, *box);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(file.errorMessage, "Type Mismatch: Num is a integer");
    box->setChecked(true);
    SetCheckbox(root, *box);
    EXPECT_EQ(root.values.value("Num"), "42");
}

} // namespace
