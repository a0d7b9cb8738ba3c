#include "plist_dict.h"

#include "number_format.h"

#include <utility>
#include <vector>

namespace {

using namespace plistType;

const QString kRoot = QStringLiteral("root");

bool isWithin(const plistDict *node, const plistDict *ancestor)
{
    for (const plistDict *at = node; at; at = at->parent) {
        if (at == ancestor)
            return true;
    }
    return false;
}

} // namespace

QString plistDict::AbsolutePath()
{
    path = QStringLiteral(":") + name;
    BuildPath(parent, path);
    return path;
}

void plistDict::BuildPath(const plistDict *ancestor, const QString &pathSoFar)
{
    path = pathSoFar;
    // A chain that never meets a node named "root" ends at the top of the tree.
    for (const plistDict *at = ancestor; at; at = at->parent) {
        if (at->name == kRoot) {
            path.prepend(QStringLiteral(":root"));
            return;
        }
        path.prepend(QStringLiteral(":") + at->name);
    }
}

bool plistDict::copyScalar(const QString &key, plistDict *destination, const QString &targetKey)
{
    const QString typeWord = types.Value(key);
    if (!destination->isArray && destination->Exists(targetKey)
        && destination->GetType(targetKey) != typeWord) {
        // Setters refuse another type; data would silently drop a child node's entry.
        destination->SetError(true,
                              QStringLiteral("Type Mismatch: ") + targetKey
                                  + QStringLiteral(" is a ") + destination->GetType(targetKey));
        return false;
    }
    if (isNode(typeWord) || !types.HasKey(key)) {
        SetError(true,
                 QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + typeWord);
        return false;
    }
    // The stored text goes across as it stands: read back through a number or a date it could
    // lose digits of a wide integer or move a date.
    const QString text = values.value(key);
    if (destination->isArray) {
        destination->appendScalar(typeWord, text);
        return destination->isArray;
    }
    if (plistDict *standIn = destination->keyedStandIn(targetKey))
        destination = standIn;
    destination->SetError(false, QString());
    destination->storeScalar(targetKey, typeWord, text);
    return true;
}

plistDict *plistDict::copyNodeShell(const QString &key, plistDict *destination,
                                    const QString &targetKey)
{
    const bool array = types.Value(key) == kArray;
    if (destination->isArray) {
        array ? destination->AppendArray() : destination->AppendDict();
        return destination->childAt(Str(destination->count() - 1), -1);
    }
    if (array)
        destination->AddArray(targetKey);
    else
        destination->AddChild(targetKey);
    // An existing node under the target key takes the entries in; a scalar there cannot.
    return destination->childAt(targetKey, -1);
}

void plistDict::Move(const QString &key, plistDict *destination, bool removeSource,
                     const QString &newKey)
{
    SetError(false, QString());
    if (!destination) {
        SetError(true, QStringLiteral("Destination is nil"));
        return;
    }
    if (!Exists(key)) {
        SetError(true, QStringLiteral("Source does not exist."));
        return;
    }
    const QString targetKey = newKey.isEmpty() ? key : newKey;
    // The entry already stands where it would go: copying changes nothing, and removing the
    // source would lose it.
    if (destination == this && !isArray && targetKey == key)
        return;

    if (!isNode(types.Value(key))) {
        if (copyScalar(key, destination, targetKey) && removeSource)
            Remove(key);
        return;
    }

    plistDict *source = childAt(key, -1);
    if (!source) {
        SetError(true, QStringLiteral("Source does not exist."));
        return;
    }
    if (isWithin(destination, source)) {
        SetError(true, QStringLiteral("Cannot move ") + key + QStringLiteral(" into itself"));
        return;
    }
    plistDict *top = copyNodeShell(key, destination, targetKey);
    if (!top)
        return;

    // Walks the source level by level with a list of pending nodes instead of recursion, so a
    // deep tree cannot exhaust the stack.
    // A merge into an existing node can meet entries of another type there; the source is then
    // kept, since removing it would lose what was not copied.
    bool complete = true;
    std::vector<std::pair<plistDict *, plistDict *>> pending{{source, top}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        for (int i = 0; i < from->count(); ++i) {
            const QString entryKey = from->types.Key(i);
            const QString entryType = from->types.valueAt(i);
            if (!isNode(entryType)) {
                complete = from->copyScalar(entryKey, to, entryKey) && complete;
                continue;
            }
            plistDict *fromChild = from->childAt(entryKey, -1);
            if (!fromChild)
                continue;
            plistDict *toChild = from->copyNodeShell(entryKey, to, entryKey);
            if (!toChild || toChild->isArray != (entryType == kArray)) {
                complete = false;
                continue;
            }
            pending.emplace_back(fromChild, toChild);
        }
    }
    if (!complete) {
        SetError(true, QStringLiteral("Could not copy every entry of ") + key);
        return;
    }
    if (removeSource)
        Remove(key);
}

void plistDict::Move(const QString &key, plistDict *destination)
{
    Move(key, destination, true, QString());
}

void plistDict::Copy(const QString &key, plistDict *destination)
{
    Move(key, destination, false, QString());
}

void plistDict::Rename(const QString &oldKey, const QString &newKey)
{
    SetError(false, QString());
    if (Exists(newKey)) {
        SetError(true, QStringLiteral("Key ") + newKey + QStringLiteral(" already exists."));
        return;
    }
    Move(oldKey, this, true, newKey);
}
