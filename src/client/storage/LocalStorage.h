#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace calvex {

// The per-user key-value store of texts that survives restarts: one JSON file, read once and
// written atomically after each change. Every access is synchronous and never throws; a failing
// read yields nothing and a failing write is dropped. A file that cannot be parsed is set aside
// under another name and the store starts empty.
class LocalStorage
{
public:
    explicit LocalStorage(QString filePath);

    std::optional<QString> getItem(const QString &key) const;
    void setItem(const QString &key, const QString &value);
    void removeItem(const QString &key);

    QString filePath() const { return m_filePath; }

private:
    QString m_filePath;
    QHash<QString, QString> m_items;
    // Implementation detail of the foundation; may grow (locking, re-read and merge).
};

} // namespace calvex
