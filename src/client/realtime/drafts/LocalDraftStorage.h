#pragma once

#include "client/state/DraftStorage.h"

namespace calvex {

class LocalStorage;

// Drafts live directly in local storage, under their own keys (no layered prefix).
class LocalDraftStorage : public DraftStorage
{
public:
    explicit LocalDraftStorage(LocalStorage &storage) : m_storage(storage) {}

    QStringList keys(const QString &prefix) const override;
    std::optional<QString> getItem(const QString &key) const override;
    void setItem(const QString &key, const QString &value) override;
    void removeItem(const QString &key) override;

private:
    LocalStorage &m_storage;
};

} // namespace calvex
