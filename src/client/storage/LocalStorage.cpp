/*
 * Holds a map of texts in memory and keeps it in step with one JSON object on disk. Lookups first
 * compare the file's modification time and size with the remembered stamp and parse the file again
 * when either differs. Changes go into the map, then, under a lock file, into the object freshly
 * read from disk, which replaces the file as a whole. The lookups are const yet update the mutable
 * map and stamp, so concurrent calls from several threads need outside locking.
 */
#include "client/storage/LocalStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>

namespace calvex {

namespace {

constexpr int lockTimeoutMs = 2000;

QString asideName(const QString &path)
{
    return path + QStringLiteral(".unreadable-") +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

} // namespace

LocalStorage::LocalStorage(QString filePath) : m_filePath(std::move(filePath))
{
    QHash<QString, QString> items;
    if (readFile(&items) == ReadResult::Ok)
        m_items = std::move(items);
    rememberFileStamp();
}

// On any result but Ok, `items` and `whole` stay untouched. Although const, this may rename the
// file on disk.
LocalStorage::ReadResult LocalStorage::readFile(QHash<QString, QString> *items, QJsonObject *whole) const
{
    QFile file(m_filePath);
    if (!file.exists())
        return ReadResult::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Unreadable;
    const QByteArray data = file.readAll();
    file.close();

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // A zero-byte file counts as a parse error, and a valid top-level array fails the object test,
    // so both are set aside.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Keep the damaged file for whoever wants to look at it; never delete user data.
        const QString aside = asideName(m_filePath);
        const bool moved = QFile::rename(m_filePath, aside);
        qWarning().noquote() << "[storage] local storage file" << m_filePath << "could not be parsed;"
                             << (moved ? QStringLiteral("set aside as %1;").arg(aside)
                                       : QStringLiteral("could not be set aside;"))
                             << "starting with an empty store";
        // After a failed rename the damaged file is still in place; Unreadable keeps applyChange
        // from overwriting it.
        return moved ? ReadResult::SetAside : ReadResult::Unreadable;
    }
    const QJsonObject object = doc.object();
    if (whole)
        *whole = object;
    items->clear();
    // From {"a":"x","n":3}, `items` gets just a, while `whole` keeps n too.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            items->insert(it.key(), it.value().toString());
    return ReadResult::Ok;
}

void LocalStorage::rememberFileStamp() const
{
    const QFileInfo info(m_filePath);
    m_seenModified = info.exists() ? info.lastModified() : QDateTime();
    // -1 tells a missing file from an empty one, whose size is 0.
    m_seenSize = info.exists() ? info.size() : -1;
}

void LocalStorage::refreshIfChanged() const
{
    const QFileInfo info(m_filePath);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (modified == m_seenModified && size == m_seenSize)
        return;
    QHash<QString, QString> items;
    // A failed read leaves the map as it was; the stamp is renewed regardless, so the same bad
    // file is not parsed at every lookup.
    if (readFile(&items) == ReadResult::Ok)
        m_items = std::move(items);
    rememberFileStamp();
}

std::optional<QString> LocalStorage::getItem(const QString &key) const
{
    refreshIfChanged();
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

QStringList LocalStorage::keys(const QString &prefix) const
{
    refreshIfChanged();
    QStringList out;
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            out.append(it.key());
    }
    return out;
}

void LocalStorage::setItem(const QString &key, const QString &value)
{
    applyChange(key, value);
}

void LocalStorage::removeItem(const QString &key)
{
    applyChange(key, std::nullopt);
}

void LocalStorage::applyChange(const QString &key, const std::optional<QString> &value)
{
    // The change holds in memory for this run even if the file cannot be written.
    if (value)
        m_items.insert(key, *value);
    else
        m_items.remove(key);

    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        return;
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    if (!lock.tryLock(lockTimeoutMs))
        return;

    // The change is applied to the file as it is now, so another program's keys survive, and so
    // do values that are not texts: this store does not read them, but it must not drop them.
    QHash<QString, QString> merged;
    QJsonObject object;
    switch (readFile(&merged, &object)) {
    case ReadResult::Ok:
        break;
    case ReadResult::Unreadable:
        return; // an unreadable file is not ours to overwrite
    case ReadResult::Missing:
    case ReadResult::SetAside:
        // No usable file is left, so the new one is built from the whole map in memory, not just
        // the changed key.
        merged = m_items;
        for (auto it = merged.cbegin(); it != merged.cend(); ++it)
            object.insert(it.key(), it.value());
        break;
    }
    if (value) {
        merged.insert(key, *value);
        object.insert(key, *value);
    } else {
        merged.remove(key);
        object.remove(key);
    }

    QSaveFile out(m_filePath);
    const QByteArray data = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Without a commit QSaveFile discards its temporary file, so the previous content survives a
    // failed or short write.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return;
    // Adopts the other program's keys; the new stamp keeps the next lookup from parsing this
    // store's own write.
    m_items = std::move(merged);
    rememberFileStamp();
}

} // namespace calvex
