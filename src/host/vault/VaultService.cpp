/*
 * Keeps opened vault snapshots in memory, keyed by path, and writes them back on request.
 * initialize() must finish for a path before the record operations or save() accept it; until then
 * vault() throws HostError. Reads and writes work on the in-memory clients, while writes also go
 * into a change log. save() replays that log onto whatever is on disk, seals the result and then
 * empties the log. Changes that are not saved exist only in this process.
 */
#include "host/vault/VaultService.h"

#include "host/HostOperations.h"
#include "host/vault/VaultKey.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

namespace calvex::vault {

namespace {

// The outcome of the worker-thread part of initialize(); exceptions do not cross threads.
struct Derived
{
    QByteArray key;
    // Empty means the derivation succeeded; otherwise it holds the message to rethrow on the
    // awaiting side.
    QString fatal;
};

// Reports a missing file through `exists` rather than by the empty result, since a file of zero
// bytes also reads as empty but must be refused by openSnapshot().
QByteArray readSnapshotFile(const QString &path, bool *exists)
{
    QFile file(path);
    *exists = file.exists();
    if (!*exists)
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw HostError(
            QStringLiteral("could not read the vault snapshot %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

constexpr int lockTimeoutMs = 5000;

} // namespace

VaultService::VaultService(QString saltPath, std::function<qint64()> nowMs)
    : m_saltPath(std::move(saltPath)), m_nowMs(std::move(nowMs))
{}

VaultService::~VaultService()
{
    // Non-const iteration, because the key bytes are overwritten in place before the arrays are
    // freed.
    for (OpenVault &v : m_open)
        sodium_memzero(v.key.data(), size_t(v.key.size()));
}

qint64 VaultService::now() const
{
    return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<> VaultService::initialize(QString path, QString password)
{
    // Copied out so that the worker lambda captures values and never touches this object from the
    // other thread.
    const QString saltPath = m_saltPath;
    const QByteArray passwordUtf8 = password.toUtf8();
    // The worker fills a shared result. The lambda is named, not written inside the co_await:
    // g++ 12 destroys a closure temporary of a co_await expression twice.
    auto result = std::make_shared<Derived>();
    // Reading the salt belongs here too: on a first run it may wait up to 5 seconds for another
    // program's lock, on top of the slow derivation.
    const auto work = [saltPath, passwordUtf8, result] {
        try {
            result->key = deriveVaultKey(passwordUtf8, loadOrCreateSalt(saltPath));
        } catch (const VaultFatalError &e) {
            result->fatal = QString::fromUtf8(e.what());
        }
    };
    QFuture<void> done = QtConcurrent::run(work);
    co_await done;
    // Read only after the await, when the worker has finished writing to the shared result.
    const Derived derived = *result;
    if (!derived.fatal.isEmpty())
        throw VaultFatalError(derived.fatal);

    bool exists = false;
    // Taken without the lock that save() holds. save() replaces the file in one step on commit, so
    // this reads either the old snapshot or the new one, not a mixture.
    const QByteArray file = readSnapshotFile(path, &exists);
    OpenVault opened;
    opened.key = derived.key;
    // With no file the vault starts empty, and nothing is created on disk until save().
    if (exists) {
        try {
            opened.clients = openSnapshot(file, derived.key);
        } catch (const SnapshotError &e) {
            // Thrown before m_open is touched, so a path that was not open yet stays closed.
            throw HostError(QString::fromUtf8(e.what()));
        }
    }
    // A second initialize of an open path re-opens it from disk with the new key.
    if (auto old = m_open.find(path); old != m_open.end())
        sodium_memzero(old->key.data(), size_t(old->key.size()));
    // Replaces the whole entry, so unsaved changes of an earlier open are dropped with it. The
    // insert may also move other entries, so a reference from vault() must not be kept across it.
    m_open.insert(path, std::move(opened));
}

const VaultService::OpenVault &VaultService::vault(const QString &path, const char *operation) const
{
    const auto it = m_open.constFind(path);
    if (it == m_open.constEnd())
        throw HostError(
            QStringLiteral("%1: the vault %2 is not initialised").arg(QLatin1String(operation), path));
    return *it;
}

VaultService::OpenVault &VaultService::vault(const QString &path, const char *operation)
{
    const auto it = m_open.find(path);
    if (it == m_open.end())
        throw HostError(
            QStringLiteral("%1: the vault %2 is not initialised").arg(QLatin1String(operation), path));
    return *it;
}

void VaultService::loadClient(const QString &path, const QString &client) const
{
    if (!vault(path, "vault_load_client").clients.contains(client))
        throw HostError(QStringLiteral("the vault client %1 does not exist").arg(client));
}

void VaultService::createClient(const QString &path, const QString &client)
{
    OpenVault &v = vault(path, "vault_create_client");
    if (!v.clients.contains(client)) {
        // An empty client has no record changes to show for it, so it is noted separately for
        // save() to add to the disk copy.
        v.clients.insert(client, {});
        v.createdClients.insert(client);
    }
}

std::optional<QByteArray> VaultService::getRecord(const QString &path, const QString &client,
                                                  const QString &key) const
{
    const OpenVault &v = vault(path, "vault_get_record");
    const auto c = v.clients.constFind(client);
    if (c == v.clients.constEnd())
        throw HostError(QStringLiteral("the vault client %1 does not exist").arg(client));
    const auto r = c->constFind(key);
    // An expired record counts as absent although it stays in memory until save() drops it. Stored
    // at 5000 with a lifetime of 1000, it expires at 6000: readable at 5999, gone at 6000.
    if (r == c->constEnd() || r->expired(now()))
        return std::nullopt;
    return r->value;
}

void VaultService::putRecord(const QString &path, const QString &client, const QString &key,
                             const QByteArray &value, std::optional<std::chrono::milliseconds> lifetime)
{
    OpenVault &v = vault(path, "vault_put_record");
    const auto c = v.clients.find(client);
    if (c == v.clients.end())
        throw HostError(QStringLiteral("the vault client %1 does not exist").arg(client));
    // The relative lifetime becomes an absolute time here, so it keeps running while the program
    // is closed. Without a lifetime the record does not expire.
    VaultRecord record{value, lifetime ? std::optional<qint64>(now() + lifetime->count()) : std::nullopt};
    c->insert(key, record);
    // One entry per key, so the latest change wins: a put followed by a removal leaves only the
    // removal to replay.
    v.changes[client].insert(key, record);
}

std::optional<QByteArray> VaultService::removeRecord(const QString &path, const QString &client,
                                                     const QString &key)
{
    OpenVault &v = vault(path, "vault_remove_record");
    const auto c = v.clients.find(client);
    if (c == v.clients.end())
        throw HostError(QStringLiteral("the vault client %1 does not exist").arg(client));
    // Logged before looking the key up, even if it is unknown here: another program may have
    // written that record to disk since our last load, and save() must still remove it.
    v.changes[client].insert(key, std::nullopt);
    const auto r = c->find(key);
    if (r == c->end())
        return std::nullopt;
    const VaultRecord removed = r.value();
    c->erase(r);
    // The record is erased either way; an expired one is reported as if it had not been there.
    if (removed.expired(now()))
        return std::nullopt;
    return removed.value;
}

void VaultService::save(const QString &path)
{
    OpenVault &v = vault(path, "vault_save");
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw HostError(QStringLiteral("could not create the directory of %1").arg(path));

    // The directory has to exist first, as the lock file sits beside the snapshot. The lock is
    // held until the function returns, covering the read, the merge and the write, so no other
    // save() slips in between.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockTimeoutMs))
        throw HostError(QStringLiteral("the vault snapshot %1 is locked by another program").arg(path));

    // Start from what is on disk now, so another writer's records survive; fall back to our own
    // copy when the file has gone.
    bool exists = false;
    const QByteArray onDisk = readSnapshotFile(path, &exists);
    VaultClients merged = v.clients;
    if (exists) {
        try {
            merged = openSnapshot(onDisk, v.key);
        } catch (const SnapshotError &e) {
            // Never overwrite a snapshot we cannot read: it may hold records written with another key.
            throw HostError(
                QStringLiteral("vault_save: the snapshot on disk does not open with this key (%1); "
                               "it was left untouched")
                    .arg(QString::fromUtf8(e.what())));
        }
        for (const QString &client : std::as_const(v.createdClients))
            if (!merged.contains(client))
                merged.insert(client, {});
        // Our changes win over the disk for the same key. With a=1, b=2, c=3 on disk and a log of
        // a=9 and b removed, the result is a=9, c=3. The [] also adds a client that the disk copy
        // lacks.
        for (auto c = v.changes.begin(); c != v.changes.end(); ++c) {
            ClientRecords &records = merged[c.key()];
            for (auto r = c->begin(); r != c->end(); ++r) {
                if (r.value())
                    records.insert(r.key(), *r.value());
                else
                    records.remove(r.key());
            }
        }
    }
    // One reading of the clock for the whole pass, so that all records are judged against the same
    // moment.
    const qint64 t = now();
    for (ClientRecords &records : merged)
        records.removeIf([t](ClientRecords::iterator it) { return it.value().expired(t); });

    QSaveFile out(path);
    const QByteArray sealed = sealSnapshot(merged, v.key);
    if (!out.open(QIODevice::WriteOnly) || out.write(sealed) != sealed.size() || !out.commit())
        throw HostError(
            QStringLiteral("could not write the vault snapshot %1: %2").arg(path, out.errorString()));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Only reached once the commit succeeded. A failed save throws earlier and keeps the log, so a
    // later save() can replay it. The copy in memory now also holds what other programs wrote.
    v.clients = std::move(merged);
    v.createdClients.clear();
    v.changes.clear();
}

} // namespace calvex::vault
