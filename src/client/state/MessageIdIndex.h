#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace calvex {

// Message id -> order key, as a flat open-addressing table of (id hash, key) pairs. A lookup
// touches one or two cache lines and never the id texts: the caller confirms a candidate against
// the message it names, which it is about to read anyway. This keeps lookups in a channel of
// 100 000 messages about as cheap as in one of 1 000.
class MessageIdIndex
{
public:
    static quint64 hashOf(const QString &id);

    // Visits the keys stored under `hash` until `accept` returns true; returns that key, or -1.
    template <class F>
    qint64 find(quint64 hash, F &&accept) const
    {
        if (m_slots.empty())
            return -1;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            const Slot &s = m_slots[i];
            if (s.hash == 0)
                return -1;
            if (s.hash == hash && accept(s.key))
                return s.key;
        }
    }

    void insert(quint64 hash, qint64 key);
    // Removes the entry with exactly this hash and key, when present.
    void erase(quint64 hash, qint64 key);
    void clear();
    void reserve(size_t count);
    size_t size() const { return m_count; }

private:
    struct Slot
    {
        quint64 hash = 0; // 0: empty (hashOf never returns 0)
        qint64 key = 0;
    };

    void grow(size_t capacity);

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

} // namespace calvex
