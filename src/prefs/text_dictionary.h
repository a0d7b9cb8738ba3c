#pragma once

#include <QHash>
#include <QString>

#include <vector>

// A dictionary from key text to text that enumerates its keys in the order they were added. The
// preferences file is shared with people and other tools, so a node keeps its keys in file order
// and an array keeps its elements in order across a load and a save.
class TextDictionary
{
public:
    bool HasKey(const QString &key) const { return m_positions.contains(key); }

    // The text under the key; the empty text when the key is absent.
    QString Value(const QString &key) const
    {
        const auto it = m_positions.constFind(key);
        return it == m_positions.cend() ? QString() : m_entries[*it].value;
    }

    // Replaces the text of an existing key in place, or adds the key at the end.
    void setValue(const QString &key, const QString &value)
    {
        const auto it = m_positions.constFind(key);
        if (it != m_positions.cend()) {
            m_entries[*it].value = value;
            return;
        }
        m_positions.insert(key, static_cast<int>(m_entries.size()));
        m_entries.push_back({key, value});
    }

    // Adds the key at the end, with one lookup; false (nothing changed) when the key is there.
    bool tryAppend(const QString &key, const QString &value)
    {
        const qsizetype before = m_positions.size();
        int &position = m_positions[key];
        if (m_positions.size() == before)
            return false;
        position = static_cast<int>(m_entries.size());
        m_entries.push_back({key, value});
        return true;
    }

    // Room for this many keys, so that a load adds them without rehashing.
    void reserve(qsizetype count)
    {
        m_positions.reserve(count);
        m_entries.reserve(static_cast<std::size_t>(count));
    }

    void Remove(const QString &key)
    {
        const auto it = m_positions.constFind(key);
        if (it == m_positions.cend())
            return;
        const int position = *it;
        m_positions.erase(it);
        m_entries.erase(m_entries.begin() + position);
        for (int i = position; i < Count(); ++i)
            m_positions[m_entries[i].key] = i;
    }

    // Gives an entry a new key at the same position; nothing happens when the new key is taken.
    void renameKey(const QString &from, const QString &to)
    {
        const auto it = m_positions.constFind(from);
        if (it == m_positions.cend() || m_positions.contains(to))
            return;
        const int position = *it;
        m_positions.erase(it);
        m_positions.insert(to, position);
        m_entries[position].key = to;
    }

    int Count() const { return static_cast<int>(m_entries.size()); }
    QString Key(int position) const { return m_entries[position].key; }
    QString valueAt(int position) const { return m_entries[position].value; }
    const QString &keyAt(int position) const { return m_entries[position].key; }
    const QString &wordAt(int position) const { return m_entries[position].value; }

    void clear()
    {
        m_entries.clear();
        m_positions.clear();
    }

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    std::vector<Entry> m_entries;
    QHash<QString, int> m_positions;
};
