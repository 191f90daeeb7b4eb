#pragma once

#include "client/state/MessageIdIndex.h"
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
    MessagePtr ptrAt(int row) const { return m_entries[size_t(row)].message; }

    bool contains(const QString &id) const { return indexOf(id) >= 0; }
    // Row of the message with this id, or -1.
    int indexOf(const QString &id) const;
    // Rows of every message carrying this client id, ascending.
    std::vector<int> rowsWithClientId(const QString &clientId) const;
    // The row at which a message created at `createdMs` goes: after the last message not later
    // than it (equal times keep arrival order).
    int insertionRow(qint64 createdMs) const;

    void reset(std::vector<std::shared_ptr<Message>> messages);
    // Inserts at `row` (from insertionRow) a message created at `createdMs` (its createdAtMs()).
    void insert(int row, std::shared_ptr<Message> message, qint64 createdMs);
    void removeAt(int row);
    // Changes the message at `row` through `change`. The record is changed in place when no reader
    // holds it, and copied first otherwise, so a kept pointer never sees a change.
    template <class F>
    void modify(int row, F &&change)
    {
        Entry &e = m_entries[size_t(row)];
        if (e.message.use_count() != 1)
            e.message = std::make_shared<Message>(*e.message);
        const std::optional<QString> clientId = e.message->clientId;
        const QString createdAt = e.message->createdAt;
        change(*e.message);
        // The id never changes here; only a changed client id or time needs the indexes touched.
        if (e.message->clientId != clientId)
            reindexClientId(e, clientId);
        if (e.message->createdAt != createdAt)
            e.createdMs = e.message->createdAtMs();
    } // Puts `older` in front, in the order given.
    void prepend(std::vector<std::shared_ptr<Message>> older);

    std::vector<MessagePtr> snapshot() const;

private:
    struct Entry
    {
        qint64 key;
        qint64 createdMs;
        std::shared_ptr<Message> message;
    };

    void index(const Entry &entry);
    void unindex(const Entry &entry);
    void renumber();
    int rowOfKey(qint64 key) const;
    void reindexClientId(const Entry &entry, const std::optional<QString> &previous);

    std::vector<Entry> m_entries;
    MessageIdIndex m_keyById;
    // Client ids are set only on the user's own recent sends, so this stays small.
    QMultiHash<QString, QString> m_idsByClientId;
};

} // namespace calvex
