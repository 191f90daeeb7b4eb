#include "client/state/records/RecordCodec.h"

#include <QSet>

namespace calvex::records {

QString intern(const QString &text)
{
    // Bounded, so a long session with many distinct senders cannot grow it without end; dropping
    // the pool only loses sharing for records parsed later, never data.
    static constexpr qsizetype maxEntries = 4096;
    static constexpr qsizetype maxLength = 128;
    thread_local QSet<QString> pool;
    if (text.isEmpty() || text.size() > maxLength)
        return text;
    const auto it = pool.constFind(text);
    if (it != pool.cend())
        return *it;
    if (pool.size() >= maxEntries)
        pool.clear();
    pool.insert(text);
    return text;
}

} // namespace calvex::records
