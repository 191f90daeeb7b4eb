#include "client/realtime/drafts/LocalDraftStorage.h"

#include "client/storage/LocalStorage.h"

namespace calvex {

QStringList LocalDraftStorage::keys(const QString &prefix) const
{
    return m_storage.keys(prefix);
}

std::optional<QString> LocalDraftStorage::getItem(const QString &key) const
{
    return m_storage.getItem(key);
}

void LocalDraftStorage::setItem(const QString &key, const QString &value)
{
    m_storage.setItem(key, value);
}

void LocalDraftStorage::removeItem(const QString &key)
{
    m_storage.removeItem(key);
}

} // namespace calvex
