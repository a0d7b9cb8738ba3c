#pragma once

#include "fuzz_support.h"

#include "binary_plist.h"
#include "plist.h"
#include "plist_dict.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

// The preferences file as the application handles it: loaded from a file and saved over it. What
// one save wrote must load cleanly and save back to the same bytes, in the XML and the binary form
// alike.
namespace fuzz {

inline const QString &roundTripFolder()
{
    // Memory-backed where there is one: every run writes the file three times.
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        auto made = QDir(shm).exists()
            ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/cirrulon-fuzz-XXXXXX"))
            : std::make_unique<QTemporaryDir>();
        FUZZ_CHECK(made->isValid());
        return made;
    }();
    static const QString path = dir->path();
    return path;
}

inline QByteArray readWhole(const QString &path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

inline void writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

inline void removeBadCopies(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.bad*")}, QDir::Files))
        dir.remove(name);
}

// libplist 2.2 reads a binary ASCII text only up to its first NUL, so a text holding one cannot
// come back whole from a binary file; such trees are outside the round-trip promise.
inline bool holdsNulText(plistDict *root)
{
    std::vector<plistDict *> pending{root};
    while (!pending.empty()) {
        plistDict *node = pending.back();
        pending.pop_back();
        for (const QString &text : std::as_const(node->values)) {
            if (text.contains(QChar(0)))
                return true;
        }
        for (int i = 0; i < node->types.Count(); ++i) {
            const QString word = node->types.valueAt(i);
            if (word != QLatin1String("dict") && word != QLatin1String("array"))
                continue;
            if (plistDict *child = node->child(node->types.Key(i)))
                pending.push_back(child);
        }
    }
    return false;
}

inline void checkPlistRoundTrip(const QByteArray &input)
{
    const QString folder = roundTripFolder();
    const QString path = folder + QStringLiteral("/prefs.plist");
    writeWhole(path, input);

    bool binary = false;
    {
        plist first(path);
        first.Save();
        binary = first.isBinary;
        if (binary && !first.error && holdsNulText(first.root.get())) {
            QFile::remove(path);
            removeBadCopies(folder);
            return;
        }
        removeBadCopies(folder);
        // Only the binary form can fail to save: libplist refuses a tree it cannot encode, and
        // the file is then left as it was.
        if (first.error && first.errorMessage == QStringLiteral("Could not open file for saving")) {
            FUZZ_CHECK(binary);
            QFile::remove(path);
            return;
        }
    }
    const QByteArray written = readWhole(path);

    plist second(path);
    FUZZ_CHECK(!second.error);
    FUZZ_CHECK(second.isBinary == binary);
    second.Save();
    FUZZ_CHECK(!second.error);
    const QByteArray rewritten = readWhole(path);
    // libplist may lay out equal trees in different binary bytes (which objects it shares), so
    // binary saves are compared as the trees they hold.
    const bool same = binary ? BinaryPlist::toXml(written) == BinaryPlist::toXml(rewritten)
                             : written == rewritten;
    if (!same) {
        // The temporary folder outlives the abort, so both saves can be compared afterwards.
        writeWhole(folder + QStringLiteral("/first-save.plist"), written);
        writeWhole(folder + QStringLiteral("/second-save.plist"), rewritten);
        std::fprintf(stderr, "the two saves differ: %s/first-save.plist, %s/second-save.plist\n",
                     qPrintable(folder), qPrintable(folder));
    }
    FUZZ_CHECK(same);
    QFile::remove(path);
}

} // namespace fuzz
