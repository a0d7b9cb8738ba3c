#pragma once

#include "window_kinds.h"

#include <QHash>
#include <QObject>
#include <QString>

// The texts of the Window menu's items. The windows say here whether each item offers to show or
// to hide its window; the menu bar, which lives in the application shell above the windows, takes
// its texts from here and follows textChanged. Items that no window has touched read their Show
// text.
class WindowMenu : public QObject
{
    Q_OBJECT
public:
    static WindowMenu &instance();

    // The text of a kind's item: it offers to hide the window while it is open, else to show it.
    static QString itemText(const WindowKindRow &row, bool windowOpen);

    QString text(const QString &itemName) const;
    void setText(const QString &itemName, const QString &text);
    // Every item back to its Show text, as at start-up.
    void reset();

signals:
    void textChanged(const QString &itemName, const QString &text);

private:
    WindowMenu();
    QHash<QString, QString> m_texts;
};
