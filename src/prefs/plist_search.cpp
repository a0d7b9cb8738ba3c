/*
 * Runs a text search over one file's tree, one reported entry per call. Find clears the found
 * fields and every search mark, then walks; FindNext keeps the marks while the text stays the
 * same, so each call reports the next unmarked match. ReadStructure walks depth first in key order
 * and marks each entry it reports, and ClearSearch resets those marks below a node.
 */
#include "plist_search.h"

#include "plist.h"
#include "plist_dict.h"

#include <utility>
#include <vector>

using plistType::isNode;

plistSearch::plistSearch(plist &file) : m_file(file) { }

bool plistSearch::Find(const QString &text)
{
    foundDict = nullptr;
    foundKey.clear();
    foundValue.clear();
    foundType.clear();
    // Marks are reset first so that Find starts again from the first match, even for a text that
    // was searched before.
    ClearSearch(m_file.root.get());
    lastSearch = text;
    return ReadStructure(m_file.root.get(), text, Mode::valueSearch);
}

bool plistSearch::FindNext(const QString &text)
{
    // With the same text the marks stay, so entries already reported are skipped; once all matches
    // are reported FindNext returns false until the text changes or Find runs.
    if (text != lastSearch) {
        ClearSearch(m_file.root.get());
        lastSearch = text;
    }
    return ReadStructure(m_file.root.get(), text, Mode::valueSearch);
}

void plistSearch::ClearSearch(plistDict *node)
{
    std::vector<plistDict *> pending;
    if (node)
        pending.push_back(node);
    while (!pending.empty()) {
        plistDict *at = pending.back();
        pending.pop_back();
        for (int i = 0; i < at->count(); ++i) {
            const QString key = at->types.Key(i);
            if (!isNode(at->types.valueAt(i))) {
                at->searched.insert(key, false);
                continue;
            }
            // Only keys that hold a node lead on; a key never turns into a node here.
            if (at->Exists(key)) {
                // A child is walked only when its parent is this node, so a child that points
                // elsewhere is not visited.
                if (plistDict *below = at->child(key); below && below->parent == at)
                    pending.push_back(below);
            }
        }
    }
}

bool plistSearch::ReadStructure(plistDict *node, const QString &text, Mode mode)
{
    // An empty text would match every entry, which finds nothing useful.
    if (!node || text.isEmpty())
        return false;
    // Each pair holds a node and the next position to read in it, which replaces recursion so that
    // depth does not use the call stack.
    std::vector<std::pair<plistDict *, int>> stack{{node, 0}};
    while (!stack.empty()) {
        auto &[at, position] = stack.back();
        if (position >= at->count()) {
            stack.pop_back();
            continue;
        }
        const QString key = at->types.Key(position);
        const QString typeWord = at->types.valueAt(position);
        // Advanced before emplace_back, which can reallocate the stack and leave the references at
        // and position dangling.
        ++position;
        if (isNode(typeWord)) {
            plistDict *below = at->child(key);
            if (below && below->parent == at)
                stack.emplace_back(below, 0);
            continue;
        }
        const QString value = at->GetValue(key);
        const bool matches = mode == Mode::valueSearch ? value.contains(text) : key.contains(text);
        if (!matches || at->searched.value(key, false))
            continue;
        foundDict = at;
        foundKey = key;
        foundValue = value;
        foundType = typeWord;
        // The mark makes the next call skip this entry.
        at->searched.insert(key, true);
        return true;
    }
    return false;
}
