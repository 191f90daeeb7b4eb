/*
 * Keeps messages in a vector whose order keys rise from row to row, plus two indexes: id hash to
 * key, and client id to message id. A lookup by id goes from hash to key to row and then compares
 * the real id. Insertions and removals leave the other keys alone until the gap between two
 * neighbours is used up, when renumber() spaces them all afresh. Code that adds or drops an entry
 * must keep both indexes in step with the vector.
 */
#include "client/state/MessageList.h"

#include <algorithm>

namespace calvex {

namespace {
// Room left between neighbouring keys, so that insertions in the middle rarely renumber.
constexpr qint64 keySpacing = qint64(1) << 20;
} // namespace

int MessageList::rowOfKey(qint64 key) const
{
    if (m_entries.empty())
        return -1;
    // Keys start evenly spaced and mostly stay so (messages arrive at the end), which makes the
    // row a direct guess; a list reshaped by insertions in the middle falls back to a search.
    const qint64 guess = (key - m_entries.front().key) / keySpacing;
    // With a front key of 0, the key 3 * keySpacing guesses row 3. If row 1 has been removed, that
    // guess is one too high; the key comparison rejects it and the search below finds row 2.
    if (guess >= 0 && guess < qint64(m_entries.size()) && m_entries[size_t(guess)].key == key)
        return int(guess);
    const auto pos = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                      [](const Entry &e, qint64 k) { return e.key < k; });
    if (pos == m_entries.end() || pos->key != key)
        return -1;
    return int(pos - m_entries.begin());
}

int MessageList::indexOf(const QString &id) const
{
    int found = -1;
    m_keyById.find(MessageIdIndex::hashOf(id), [&](qint64 key) {
        const int row = rowOfKey(key);
        if (row >= 0 && m_entries[size_t(row)].message->id == id) {
            found = row;
            return true;
        }
        // Different ids can share a hash, so false makes find() go on to the next candidate.
        return false;
    });
    return found;
}

std::vector<int> MessageList::rowsWithClientId(const QString &clientId) const
{
    std::vector<int> rows;
    // QMultiHash keeps equal keys next to each other, so the walk can stop at the first different
    // one.
    for (auto it = m_idsByClientId.constFind(clientId); it != m_idsByClientId.cend() && it.key() == clientId;
         ++it) {
        const int row = indexOf(it.value());
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int MessageList::insertionRow(qint64 createdMs) const
{
    // Walks back from the end, so a message newer than the rest costs one comparison. With times
    // 10, 20, 20, 30, a new 20 passes only the 30 and gets row 3.
    int row = size();
    while (row > 0 && m_entries[size_t(row - 1)].createdMs > createdMs)
        --row;
    return row;
}

void MessageList::index(const Entry &entry)
{
    m_keyById.insert(MessageIdIndex::hashOf(entry.message->id), entry.key);
    if (entry.message->clientId && !entry.message->clientId->isEmpty())
        m_idsByClientId.insert(*entry.message->clientId, entry.message->id);
}

void MessageList::unindex(const Entry &entry)
{
    m_keyById.erase(MessageIdIndex::hashOf(entry.message->id), entry.key);
    if (entry.message->clientId && !entry.message->clientId->isEmpty())
        m_idsByClientId.remove(*entry.message->clientId, entry.message->id);
}

void MessageList::reindexClientId(const Entry &entry, const std::optional<QString> &previous)
{
    // The record already carries its new client id, so the old pair can only be found through
    // `previous`.
    if (previous && !previous->isEmpty())
        m_idsByClientId.remove(*previous, entry.message->id);
    if (entry.message->clientId && !entry.message->clientId->isEmpty())
        m_idsByClientId.insert(*entry.message->clientId, entry.message->id);
}

void MessageList::renumber()
{
    // Every key changes, so the id index is rebuilt from scratch.
    m_keyById.clear();
    // The client id index stays valid, since it leads to message ids and not to keys.
    m_keyById.reserve(m_entries.size());
    qint64 key = 0;
    for (Entry &e : m_entries) {
        e.key = key;
        m_keyById.insert(MessageIdIndex::hashOf(e.message->id), key);
        key += keySpacing;
    }
}

void MessageList::reset(std::vector<std::shared_ptr<Message>> messages)
{
    m_entries.clear();
    m_keyById.clear();
    m_idsByClientId.clear();
    m_entries.reserve(messages.size());
    m_keyById.reserve(messages.size());
    qint64 key = 0;
    for (std::shared_ptr<Message> &m : messages) {
        // Braced initialisers are evaluated left to right, so createdAtMs() is read before m is
        // moved from.
        Entry e{key, m->createdAtMs(), std::move(m)};
        key += keySpacing;
        index(e);
        m_entries.push_back(std::move(e));
    }
}

void MessageList::insert(int row, std::shared_ptr<Message> message, qint64 createdMs)
{
    const qint64 before = row > 0 ? m_entries[size_t(row - 1)].key : 0;
    const qint64 after = row < size() ? m_entries[size_t(row)].key : 0;
    qint64 key;
    bool needRenumber = false;
    if (m_entries.empty())
        key = 0;
    else if (row == size())
        key = before + keySpacing;
    else if (row == 0)
        key = after - keySpacing;
    else if (after - before >= 2)
        key = before + (after - before) / 2;
    else {
        // A gap of 2 still yields before + 1, but a gap of 1 has no free key. This duplicate is a
        // placeholder that renumber() replaces before any lookup can see it.
        key = before;
        needRenumber = true;
    }
    Entry e{key, createdMs, std::move(message)};
    m_entries.insert(m_entries.begin() + row, e);
    if (needRenumber) {
        // The rebuilt id index already holds the new message; only its client id is left.
        renumber();
        reindexClientId(m_entries[size_t(row)], std::nullopt);
        return;
    }
    index(e);
}

void MessageList::removeAt(int row)
{
    // Comes before the erase because the entry supplies the id, key and client id to take out of
    // the indexes.
    unindex(m_entries[size_t(row)]);
    m_entries.erase(m_entries.begin() + row);
}

void MessageList::prepend(std::vector<std::shared_ptr<Message>> older)
{
    if (older.empty())
        return;
    const qint64 first = m_entries.empty() ? 0 : m_entries.front().key;
    std::vector<Entry> fresh;
    fresh.reserve(older.size() + m_entries.size());
    // With a front key of 0, two older messages get -2097152 and -1048576. Existing entries keep
    // their keys, so only the new ones need indexing.
    qint64 key = first - keySpacing * qint64(older.size());
    for (std::shared_ptr<Message> &m : older) {
        fresh.push_back(Entry{key, m->createdAtMs(), std::move(m)});
        key += keySpacing;
    }
    for (const Entry &e : fresh)
        index(e);
    std::move(m_entries.begin(), m_entries.end(), std::back_inserter(fresh));
    m_entries = std::move(fresh);
}

std::vector<MessagePtr> MessageList::snapshot() const
{
    std::vector<MessagePtr> out;
    out.reserve(m_entries.size());
    // Only pointers are copied. While the snapshot is held, modify() copies a shared record before
    // changing it.
    for (const Entry &e : m_entries)
        out.push_back(e.message);
    return out;
}

} // namespace calvex
