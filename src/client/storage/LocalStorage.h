#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace calvex {

// The per-user key-value store of texts that survives restarts: one JSON file, read once and
// written atomically after each change. Every access is synchronous and never throws; a failing
// read yields nothing and a failing write is dropped. A file that cannot be parsed is set aside
// under another name and the store starts empty.
//
// The desktop app and the CLI share the file and may run together. Each change therefore takes a
// file lock, re-reads the file, applies only that change and writes the result, so neither
// program loses the other's keys; a read picks up the other program's writes when the file has
// changed since this store last saw it.
class LocalStorage
{
public:
    explicit LocalStorage(QString filePath);

    std::optional<QString> getItem(const QString &key) const;
    void setItem(const QString &key, const QString &value);
    void removeItem(const QString &key);
    // Every stored key that begins with `prefix` (all keys for an empty prefix).
    QStringList keys(const QString &prefix = {}) const;

    QString filePath() const { return m_filePath; }

    // The file name used inside the per-user data directory.
    static QString defaultFileName() { return QStringLiteral("local-storage.json"); }

private:
    enum class ReadResult { Missing, Ok, Unreadable, SetAside };
    // `whole`, when given, receives the file's object as it is, values that are not texts included.
    ReadResult readFile(QHash<QString, QString> *items, QJsonObject *whole = nullptr) const;
    void applyChange(const QString &key, const std::optional<QString> &value);
    void refreshIfChanged() const;
    void rememberFileStamp() const;

    QString m_filePath;
    mutable QHash<QString, QString> m_items;
    mutable QDateTime m_seenModified;
    mutable qint64 m_seenSize = -1;
};

} // namespace calvex
