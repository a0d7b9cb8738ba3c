#pragma once

#include <QString>

class QWidget;

// Shows a message box without waiting for it: the box is posted to the event loop and opened
// non-modally, so fibers and event handlers never run a nested event loop.
void postMessageBox(const QString &text, QWidget *parent = nullptr);
