#pragma once

// An in-memory HostOperations for client tests. It behaves like the desktop host where the client
// can tell (the permission pattern of open_external, a snapshot that opens only with the password
// it was saved with, clients that must exist before they are loaded, records that expire) and
// offers switches to make each operation fail and a delay for vault_initialize measured on a
// calvex::Clock, so a test can drive the vault deadline with a ManualClock.

#include "host/HostOperations.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <memory>

namespace calvex {
class Clock;
}

class FakeHost : public calvex::HostOperations
{
public:
    FakeHost();
    ~FakeHost() override;

    // --- switches: a set switch makes that operation throw HostError ---
    struct Failures
    {
        bool startOAuthServer = false;
        bool openExternal = false;
        bool resolveAppDataDir = false;
        bool initialize = false;
        bool loadClient = false;
        bool createClient = false;
        bool getRecord = false;
        bool putRecord = false;
        bool removeRecord = false;
        bool save = false;
    } fail;

    // vault_initialize waits this long on `clock` (the system clock when null) before it answers.
    void setInitializeDelay(qint64 ms, calvex::Clock *clock = nullptr);
    // Clock used for record lifetimes (the system clock when null).
    void setRecordClock(calvex::Clock *clock) { m_recordClock = clock; }

    // --- sign-in listener ---
    quint16 oauthPort = 53682;
    int oauthServerStarts = 0;
    // The next poll_oauth_callback after this returns `address` once, then the empty text again.
    void setOAuthCallback(const QString &address) { m_callback = address; }

    // --- links and paths ---
    QStringList openedAddresses; // every address open_external accepted, in order
    QStringList refusedAddresses;
    QString appDataDir = QStringLiteral("/fake/app-data");

    // --- window ---
    int dragCount = 0;
    int toggleMaximizeCount = 0;

    // --- vault inspection and seeding ---
    // Every host operation in call order, by name.
    QStringList calls;
    int callCount(const QString &operation) const { return int(calls.count(operation)); }
    // A snapshot "on disk" written with `password`, as an earlier run would have left it.
    void seedSnapshot(const QString &path, const QString &password,
                      const QHash<QString, QHash<QString, QByteArray>> &clients);
    bool snapshotExists(const QString &path) const { return m_disk.contains(path); }
    // The record as last saved to disk (not the open, unsaved state).
    std::optional<QByteArray> savedRecord(const QString &path, const QString &client,
                                          const QString &key) const;
    // The record in the open vault, ignoring lifetimes.
    std::optional<QByteArray> openRecord(const QString &path, const QString &client,
                                         const QString &key) const;

    // --- HostOperations ---
    QCoro::Task<quint16> start_oauth_server() override;
    QCoro::Task<QString> poll_oauth_callback() override;
    QCoro::Task<> open_external(const QString &address) override;
    QCoro::Task<QString> resolve_app_data_dir() override;
    QCoro::Task<> vault_initialize(const QString &snapshotPath, const QString &password) override;
    QCoro::Task<> vault_load_client(const QString &snapshotPath, const QString &client) override;
    QCoro::Task<> vault_create_client(const QString &snapshotPath, const QString &client) override;
    QCoro::Task<std::optional<QByteArray>>
    vault_get_record(const QString &snapshotPath, const QString &client, const QString &key) override;
    QCoro::Task<> vault_put_record(const QString &snapshotPath, const QString &client, const QString &key,
                                   const QByteArray &value,
                                   std::optional<std::chrono::milliseconds> lifetime = std::nullopt) override;
    QCoro::Task<std::optional<QByteArray>>
    vault_remove_record(const QString &snapshotPath, const QString &client, const QString &key) override;
    QCoro::Task<> vault_save(const QString &snapshotPath) override;
    QCoro::Task<QString> app_version() override;
    QCoro::Task<> window_start_dragging() override;
    QCoro::Task<> window_toggle_maximize() override;
    QCoro::Task<QJsonValue> invoke(const QString &operation, const QJsonObject &arguments) override;

private:
    struct Record
    {
        QByteArray value;
        std::optional<qint64> expiresAtMs;
    };
    using Clients = QHash<QString, QHash<QString, Record>>;
    struct Snapshot
    {
        QString password;
        Clients clients;
    };
    struct OpenVault
    {
        QString password;
        Clients clients;
    };

    OpenVault &openVault(const QString &path, const char *operation);
    QHash<QString, Record> &openClient(const QString &path, const QString &client, const char *operation);
    qint64 nowMs() const;

    QMap<QString, Snapshot> m_disk;
    QMap<QString, OpenVault> m_open;
    QString m_callback;
    qint64 m_initializeDelayMs = 0;
    calvex::Clock *m_delayClock = nullptr;
    calvex::Clock *m_recordClock = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
