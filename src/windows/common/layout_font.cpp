/*
 * Puts the layout families first in the application font, keeping its size and its own families
 * after them, each named once.
 */
#include "layout_font.h"

#include <QFont>
#include <QGuiApplication>

namespace layoutFont {

QStringList families()
{
    return {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
            QStringLiteral("Arial"), QStringLiteral("Helvetica")};
}

void apply()
{
    QFont font = QGuiApplication::font();
    QStringList wanted = families();
    for (const QString &family : font.families()) {
        if (!wanted.contains(family))
            wanted << family;
    }
    // The primary family goes last even when families() lacks it.
    if (!wanted.contains(font.family()))
        wanted << font.family();
    font.setFamilies(wanted);
    QGuiApplication::setFont(font);
}

} // namespace layoutFont
