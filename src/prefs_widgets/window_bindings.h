#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class plistDict;

// Bindings between a node of the preferences tree and a window or a single-value control. A Set
// copies the object's state into the node; a Get copies the stored state back, first storing the
// object's own state when nothing is stored, so a new key keeps the object as it is. Controls are
// stored under their object name. Failures land in the owning file's error state.

// A window entry is a dictionary holding "windowName" and a "WindowPos" dictionary of "left",
// "top", "width" and "height".
void SetWindow(plistDict &node, const QString &key, const QWidget &window);
void GetWindow(plistDict &node, const QString &key, QWidget &window);
// On an array node, adds a window entry as the next element.
void AppendWindow(plistDict &node, const QWidget &window);

void SetEditField(plistDict &node, const QLineEdit &field);
void GetEditField(plistDict &node, QLineEdit &field);
void SetStaticText(plistDict &node, const QLabel &label);
void GetStaticText(plistDict &node, QLabel &label);
void SetCheckbox(plistDict &node, const QCheckBox &box);
void GetCheckbox(plistDict &node, QCheckBox &box);
void SetRadio(plistDict &node, const QRadioButton &button);
void GetRadio(plistDict &node, QRadioButton &button);
