#pragma once

#include <QString>

class plist;
class plistDict;

// A text search over the scalar values of one file's tree. Find reports the first entry whose
// value contains the text; each FindNext with the same text reports the next entry not reported
// yet, depth first in key order. Nodes remember what was reported in their search marks.
class plistSearch
{
public:
    explicit plistSearch(plist &file);

    bool Find(const QString &text);
    bool FindNext(const QString &text);
    // Forgets what was reported in the node and every node below it.
    static void ClearSearch(plistDict *node);

    plistDict *foundDict = nullptr;
    QString foundKey;
    QString foundValue;
    QString foundType;
    QString lastSearch;

private:
    enum class Mode { valueSearch, keySearch };
    bool ReadStructure(plistDict *node, const QString &text, Mode mode);

    plist &m_file;
};
