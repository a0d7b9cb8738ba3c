#include "window_menu.h"

namespace {

QHash<QString, QString> showTexts()
{
    QHash<QString, QString> texts;
    for (const WindowKindRow &row : kWindowKinds) {
        if (row.menuItem)
            texts.insert(QString::fromLatin1(row.menuItem), WindowMenu::itemText(row, false));
    }
    return texts;
}

} // namespace

WindowMenu &WindowMenu::instance()
{
    static WindowMenu menu;
    return menu;
}

QString WindowMenu::itemText(const WindowKindRow &row, bool windowOpen)
{
    return (windowOpen ? QStringLiteral("Hide ") : QStringLiteral("Show "))
        + QString::fromUtf8(row.menuNoun);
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
