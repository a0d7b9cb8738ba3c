#include "window_menu.h"

namespace {

QHash<QString, QString> showTexts()
{
    return {
        {QStringLiteral("menu_window_showMain"), QStringLiteral("Show Main Monitor")},
        {QStringLiteral("menu_window_extended"), QStringLiteral("Show Extended Monitor")},
        {QStringLiteral("menu_window_showCompact"), QStringLiteral("Show Compact Monitor")},
        {QStringLiteral("menu_window_showHistory"), QStringLiteral("Show History")},
        {QStringLiteral("menu_window_highlows"), QStringLiteral("Show Highs/Lows")},
        {QStringLiteral("menu_window_inside"), QStringLiteral("Show Indoor Info")},
        {QStringLiteral("menu_window_outside"), QStringLiteral("Show Outdoor Info")},
        {QStringLiteral("menu_Window_Light"), QStringLiteral("Show Light Control")},
    };
}

} // namespace

WindowMenu &WindowMenu::instance()
{
    static WindowMenu menu;
    return menu;
}

WindowMenu::WindowMenu() : m_texts(showTexts()) { }

QString WindowMenu::text(const QString &itemName) const
{
    return m_texts.value(itemName);
}

void WindowMenu::setText(const QString &itemName, const QString &text)
{
    if (m_texts.value(itemName) == text && m_texts.contains(itemName))
        return;
    m_texts.insert(itemName, text);
    emit textChanged(itemName, text);
}

void WindowMenu::reset()
{
    const QHash<QString, QString> texts = showTexts();
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        setText(it.key(), it.value());
}
