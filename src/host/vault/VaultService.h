#pragma once

#include "host/vault/VaultSnapshot.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace calvex::vault {

// The host's secret vault: snapshot files, each holding named clients of key-value records, opened
// with a key derived from a password and the salt file. Record operations work on the open copy in
// memory; save() writes it back atomically.
//
// Several programs of ours (the desktop app and the CLI) may hold the same snapshot open at once.
// save() therefore takes a file lock, re-reads the snapshot, replays this process's changes since
// its last load or save onto it, and writes the result: neither writer loses the other's records.
//
// Errors: HostError for operation failures (wrong password, damaged snapshot, unknown client,
// vault not initialised, write failure); VaultFatalError for the salt file and the derivation.
class VaultService
{
public:
    // `nowMs`: wall clock in milliseconds since 1970, for record lifetimes (the system clock when
    // empty).
    explicit VaultService(QString saltPath, std::function<qint64()> nowMs = {});
    ~VaultService();

    QString saltPath() const { return m_saltPath; }

    // Derives the key off the calling thread, then opens the snapshot at `path`, or starts an empty
    // vault when there is no file yet. A snapshot that does not open is left untouched on disk and
    // stays closed: no later save of this run can replace it.
    QCoro::Task<> initialize(QString path, QString password);
    bool isOpen(const QString &path) const { return m_open.contains(path); }

    void loadClient(const QString &path, const QString &client) const;
    void createClient(const QString &path, const QString &client);
    std::optional<QByteArray> getRecord(const QString &path, const QString &client, const QString &key) const;
    void putRecord(const QString &path, const QString &client, const QString &key, const QByteArray &value,
                   std::optional<std::chrono::milliseconds> lifetime);
    std::optional<QByteArray> removeRecord(const QString &path, const QString &client, const QString &key);
    void save(const QString &path);

private:
    struct OpenVault
    {
        QByteArray key;
        VaultClients clients;
        // What this process changed since the last load or save: created clients, and per record
        // the new value or nothing for a removal.
        QSet<QString> createdClients;
        QMap<QString, QMap<QString, std::optional<VaultRecord>>> changes;
    };

    const OpenVault &vault(const QString &path, const char *operation) const;
    OpenVault &vault(const QString &path, const char *operation);
    qint64 now() const;

    QString m_saltPath;
    std::function<qint64()> m_nowMs;
    QHash<QString, OpenVault> m_open;
};

} // namespace calvex::vault
