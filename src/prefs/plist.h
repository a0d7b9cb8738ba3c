#pragma once

#include "plist_dict.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One property-list file held in memory: the header lines before the root dictionary, the tree
// under root, and the error state every node of the tree reports into.
//
// The file is shared with the user and other tools, so a load never changes it and a save never
// destroys it: saves replace the file atomically, and a file that could not be read whole is
// first kept beside it as "<name>.bad".
class plist
{
public:
    // Loads the file, or the fallback when the file does not exist; saves go to the file.
    plist(const QString &file, const QString &fallback);
    explicit plist(const QString &file);
    ~plist();
    plist(const plist &) = delete;
    plist &operator=(const plist &) = delete;

    void Save(bool cleanup);
    void Load(const QString &file, const QString &fallback);
    // Conversion happens in memory, so no temporary copy is ever left to remove.
    void Cleanup();
    void Save();

    // The lines written before the root's entries, the last of them "<dict>".
    QStringList headerLines() const { return headers; }
    // True after a load that found a file it could not read whole: the next save first keeps that
    // file beside it as "<name>.bad" (or "<name>.bad.2", ... when older copies are there).
    bool keepsBadCopy() const { return m_keepBadCopy; }
    // The copy the last such save made; empty when none was made.
    QString badCopyPath() const { return m_badCopyPath; }

    // Where SetError shows a message while debug is set; without one it goes to the warning log.
    static void setDebugMessageHandler(std::function<void(const QString &)> handler);
    static void showDebugMessage(const QString &message);

    std::unique_ptr<plistDict> root;
    bool error = false;
    QString errorMessage;
    QString savePath;
    bool isBinary = false;
    bool debug = false;

    static QStringList defaultHeaders();

protected:
    QStringList headers;

private:
    // False when a key holds characters XML cannot carry; valuesChanged tells that a value lost
    // some.
    bool bodyText(plistTextSink &sink, bool &valuesChanged) const;
    void startFresh();
    void recordLoadFailure();

    QString freeBadCopyPath() const;
    static void removeStaleTemporaries(const QString &file);
    bool writeBadCopy();
    bool keepFailedFile();

    bool m_keepBadCopy = false;
    bool m_oversized = false;
    // The bytes that failed to load, kept for "<name>.bad" whatever happens to the file meanwhile.
    QByteArray m_badBytes;
    QString m_badCopyPath;
    bool m_writePlistClose = true;
};
