#pragma once

#include "client/state/records/Message.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace calvex {

using MessagePtr = std::shared_ptr<const Message>;

// One channel's loaded messages in list order. Messages are held by shared pointer and never
// copied when the list changes; a changed message is replaced by a new record, so a reader that
// kept the old pointer keeps a consistent value.
//
// Finding a message costs one hash lookup and one binary search: every entry carries an order key
// that grows along the list, and the id index maps to the key rather than to a row (rows shift on
// every insertion, keys do not).
class MessageList
{
public:
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const Message &at(int row) const { return *m_entries[size_t(row)].message; }
    const MessagePtr &ptrAt(int row) const { return m_entries[size_t(row)].message; }

    bool contains(const QString &id) const { return m_keyById.contains(id); }
    // Row of the message with this id, or -1.
    int indexOf(const QString &id) const;
    // Rows of every message carrying this client id, ascending.
    std::vector<int> rowsWithClientId(const QString &clientId) const;
    // The row at which a message created at `createdMs` goes: after the last message not later
    // than it (equal times keep arrival order).
    int insertionRow(qint64 createdMs) const;

    void reset(std::vector<MessagePtr> messages);
    void insert(int row, MessagePtr message);
    void removeAt(int row);
    // The message at `row` becomes `message` (same id).
    void replace(int row, MessagePtr message);
    // Puts `older` in front, in the order given.
    void prepend(std::vector<MessagePtr> older);

    std::vector<MessagePtr> snapshot() const;

private:
    struct Entry
    {
        qint64 key;
        qint64 createdMs;
        MessagePtr message;
    };

    void index(const Entry &entry);
    void unindex(const Entry &entry);
    void renumber();

    std::vector<Entry> m_entries;
    QHash<QString, qint64> m_keyById;
    // Client ids are set only on the user's own recent sends, so this stays small.
    QMultiHash<QString, QString> m_idsByClientId;
};

} // namespace calvex
