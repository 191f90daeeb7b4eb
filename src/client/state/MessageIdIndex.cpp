#include "client/state/MessageIdIndex.h"

#include <QHashFunctions>

namespace calvex {

quint64 MessageIdIndex::hashOf(const QString &id)
{
    // A fixed seed: the table lives in memory only and ids are server-issued UUIDs.
    const quint64 h = quint64(qHash(id, size_t(0x9e3779b97f4a7c15ull)));
    return h == 0 ? 1 : h;
}

void MessageIdIndex::grow(size_t capacity)
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(capacity, Slot{});
    const size_t mask = capacity - 1;
    for (const Slot &s : old) {
        if (s.hash == 0)
            continue;
        size_t i = size_t(s.hash) & mask;
        while (m_slots[i].hash != 0)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

void MessageIdIndex::reserve(size_t count)
{
    size_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    if (capacity > m_slots.size())
        grow(capacity);
}

void MessageIdIndex::insert(quint64 hash, qint64 key)
{
    // At most half full, so probe runs stay short.
    if ((m_count + 1) * 2 > m_slots.size())
        grow(m_slots.empty() ? 16 : m_slots.size() * 2);
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(hash) & mask;
    while (m_slots[i].hash != 0)
        i = (i + 1) & mask;
    m_slots[i] = Slot{hash, key};
    ++m_count;
}

void MessageIdIndex::erase(quint64 hash, qint64 key)
{
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(hash) & mask;
    while (true) {
        if (m_slots[i].hash == 0)
            return;
        if (m_slots[i].hash == hash && m_slots[i].key == key)
            break;
        i = (i + 1) & mask;
    }
    // Backward-shift deletion: move later members of the run into the hole, so that no lookup
    // ever stops early at it.
    size_t hole = i;
    for (size_t j = (hole + 1) & mask; m_slots[j].hash != 0; j = (j + 1) & mask) {
        const size_t home = size_t(m_slots[j].hash) & mask;
        // j may fill the hole when its home is not in the cyclic range (hole, j].
        const bool homeAfterHole = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!homeAfterHole) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = Slot{};
    --m_count;
}

void MessageIdIndex::clear()
{
    m_slots.clear();
    m_count = 0;
}

} // namespace calvex
