#pragma once

#include "window_kinds.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <span>

// A window kind's item in the Window menu, which shows and hides the window: `name` names the
// item, whose text is "Show " or "Hide " followed by `noun`; `shortcut` is written as the menus
// write it ("Cmd+Option+I", "" for none); `debugText` is traced when the item is chosen.
// `menuPlace` is the item's place among the Window menu's items (counted in tens, so that a new
// item slots in between two others); `frontPlace` orders the windows that Bring All to Front shows
// (0: left alone).
struct WindowItem
{
    WindowKind kind;
    const char *name;
    const char *noun;
    const char *shortcut;
    const char *debugText;
    int menuPlace;
    int frontPlace;
};

// The texts of the Window menu's items. The windows say here whether each item offers to show or
// to hide its window; the menu bar, which lives in the application shell above the windows, takes
// its texts from here and follows textChanged. Items that no window has touched read their Show
// text.
class WindowMenu : public QObject
{
    Q_OBJECT
public:
    static WindowMenu &instance();

    // The window kinds' items, in the kinds' order; a kind without an item has none here.
    static std::span<const WindowItem> items();
    // The item of a kind, or null for a kind without one.
    static const WindowItem *itemOf(WindowKind kind);
    // The text of a kind's item: it offers to hide the window while it is open, else to show it.
    static QString itemText(const WindowItem &item, bool windowOpen);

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
