#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>
#include <vector>

namespace calvex {

// Draft key → text, in the order the keys were first set: the drafts page and the draft markers
// list them in that order. A key set again keeps its place. Drafts are few (one per composer the
// user left text in), so lookups walk the list.
class DraftMap
{
public:
    struct Entry
    {
        QString key;
        QString text;
        bool operator==(const Entry &) const = default;
    };

    DraftMap() = default;
    DraftMap(std::initializer_list<std::pair<QString, QString>> entries)
    {
        for (const auto &[key, text] : entries)
            insert(key, text);
    }

    // False when the key already held exactly this text.
    bool insert(const QString &key, const QString &text)
    {
        if (Entry *entry = find(key)) {
            if (entry->text == text)
                return false;
            entry->text = text;
            return true;
        }
        m_entries.push_back({key, text});
        return true;
    }
    bool remove(const QString &key)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->key == key) {
                m_entries.erase(it);
                return true;
            }
        }
        return false;
    }

    bool contains(const QString &key) const { return find(key) != nullptr; }
    QString value(const QString &key) const
    {
        const Entry *entry = find(key);
        return entry ? entry->text : QString();
    }
    QStringList keys() const
    {
        QStringList out;
        out.reserve(qsizetype(m_entries.size()));
        for (const Entry &entry : m_entries)
            out.append(entry.key);
        return out;
    }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    std::vector<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.cend(); }

    bool operator==(const DraftMap &) const = default;

private:
    const Entry *find(const QString &key) const
    {
        for (const Entry &entry : m_entries)
            if (entry.key == key)
                return &entry;
        return nullptr;
    }
    Entry *find(const QString &key) { return const_cast<Entry *>(std::as_const(*this).find(key)); }

    std::vector<Entry> m_entries;
};

} // namespace calvex
