/*
 * Holds the fixed table of Window-menu items and the current text of each item, keyed by item
 * name. The singleton starts with every item's Show text. Windows change a text through setText,
 * which emits textChanged only when the stored text differs. reset writes the Show texts back
 * through the same path, so listeners hear each item that actually changes.
 */
#include "window_menu.h"

namespace {

// items() and itemOf see the rows in this order, and itemOf returns the first row of a kind.
const WindowItem kItems[] = {
    {WindowKind::mainMonitor, "menu_window_showMain", "Main Monitor", "Cmd+1",
     "Menu Item: Main monitor", 40, 4},
    {WindowKind::floatInside, "menu_window_inside", "Indoor Info", "Cmd+I",
     "Menu Item: Inside floater", 120, 0},
    {WindowKind::floatOutside, "menu_window_outside", "Outdoor Info", "Cmd+Option+I",
     "Menu Item: Outside floater", 130, 0},
    {WindowKind::extendedMonitor, "menu_window_extended", "Extended Monitor", "Cmd+2",
     "Menu Item: Extended monitor", 50, 3},
    {WindowKind::CompactDisplay, "menu_window_showCompact", "Compact Monitor", "Cmd+3",
     "Menu Item: compact window", 60, 0},
    {WindowKind::historyWindow, "menu_window_showHistory", "History", "Cmd+H",
     "Menu Item: history window", 90, 2},
    {WindowKind::HighLows, "menu_window_highlows", "Highs/Lows", "Cmd+L", "Menu Item: High Lows",
     100, 1},
    {WindowKind::LightControl, "menu_Window_Light", "Light Control", "", "Menu Item: Light control",
     140, 0},
};

QHash<QString, QString> showTexts()
{
    // The texts are keyed by item name, so two rows sharing a name would keep only the later row's
    // text.
    QHash<QString, QString> texts;
    for (const WindowItem &item : kItems)
        texts.insert(QString::fromLatin1(item.name), WindowMenu::itemText(item, false));
    return texts;
}

} // namespace

std::span<const WindowItem> WindowMenu::items()
{
    return kItems;
}

const WindowItem *WindowMenu::itemOf(WindowKind kind)
{
    for (const WindowItem &item : kItems) {
        if (item.kind == kind)
            return &item;
    }
    return nullptr;
}

WindowMenu &WindowMenu::instance()
{
    static WindowMenu menu;
    return menu;
}

QString WindowMenu::itemText(const WindowItem &item, bool windowOpen)
{
    // For example, the Highs/Lows row gives "Show Highs/Lows" while its window is closed and "Hide
    // Highs/Lows" while it is open.
    return (windowOpen ? QStringLiteral("Hide ") : QStringLiteral("Show "))
        + QString::fromUtf8(item.noun);
}

WindowMenu::WindowMenu() : m_texts(showTexts()) { }

QString WindowMenu::text(const QString &itemName) const
{
    return m_texts.value(itemName);
}

void WindowMenu::setText(const QString &itemName, const QString &text)
{
    // The contains check matters for an unknown name. value() gives an empty string there, so an
    // empty text set for a new name is still stored and still signalled.
    if (m_texts.value(itemName) == text && m_texts.contains(itemName))
        return;
    m_texts.insert(itemName, text);
    emit textChanged(itemName, text);
}

void WindowMenu::reset()
{
    // Only items whose text differs from their Show text emit textChanged, because setText skips
    // equal texts.
    const QHash<QString, QString> texts = showTexts();
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        setText(it.key(), it.value());
}
