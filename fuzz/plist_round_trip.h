#pragma once

#include "fuzz_support.h"

#include "plist.h"
#include "plist_dict.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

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
        removeBadCopies(folder);
        // Every tree a load builds can be saved, in the form it came in.
        FUZZ_CHECK(!first.error
                   || first.errorMessage != QStringLiteral("Could not open file for saving"));
    }
    const QByteArray written = readWhole(path);

    plist second(path);
    FUZZ_CHECK(!second.error);
    FUZZ_CHECK(second.isBinary == binary);
    second.Save();
    FUZZ_CHECK(!second.error);
    const QByteArray rewritten = readWhole(path);
    // A save lays out a tree in one way only, so equal trees give equal bytes in both forms.
    const bool same = written == rewritten;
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
