/*
 * Loads named binary packets for the console tests from hex text fixtures. captures() and
 * edgeCases() each read one file through loadHexFile, which returns an empty map when that file
 * cannot be opened.
 */
#pragma once

#include "test_support.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>

namespace consolefixtures {

// Reads a fixture file of "name HEX" lines ('#' starts a comment line) from tests/data/console.
inline QMap<QString, QByteArray> loadHexFile(const QString &name)
{
    QMap<QString, QByteArray> packets;
    QFile file(testsupport::dataPath(QStringLiteral("console/") + name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return packets;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Only the first space splits the name from the hex. A later line with the same name
        // replaces the earlier one, and a line without a space is skipped.
        const int blank = line.indexOf(' ');
        if (blank < 0)
            continue;
        packets.insert(QString::fromLatin1(line.left(blank)),
                       QByteArray::fromHex(line.mid(blank + 1).trimmed()));
    }
    return packets;
}

inline QMap<QString, QByteArray> captures()
{
    return loadHexFile(QStringLiteral("captures.txt"));
}

inline QMap<QString, QByteArray> edgeCases()
{
    return loadHexFile(QStringLiteral("loop_edge_cases.txt"));
}

} // namespace consolefixtures
