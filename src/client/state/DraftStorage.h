#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace calvex {

// Where drafts persist. The state layer knows no storage layer; the workspace hands the stores an
// adapter over local storage (LocalDraftStorage) and tests hand them their own.
class DraftStorage
{
public:
    virtual ~DraftStorage() = default;
    virtual QStringList keys(const QString &prefix) const = 0;
    virtual std::optional<QString> getItem(const QString &key) const = 0;
    virtual void setItem(const QString &key, const QString &value) = 0;
    virtual void removeItem(const QString &key) = 0;
};

} // namespace calvex
