#pragma once

// An in-memory HostOperations for client tests. It behaves like the desktop host where the client
// can tell (the permission pattern of open_external, a snapshot that opens only with the password
// it was saved with, clients that must exist before they are loaded, records that expire) and
// offers switches to make each operation fail and a delay for vault_initialize measured on a
// calvex::Clock, so a test can drive the vault deadline with a ManualClock.

#include "host/HostOperations.h"

#include <QHash>
#include <QList>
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
        bool badge = false;
        bool showNotification = false;
        bool updateCheck = false;
        bool downloadAndInstall = false;
        bool restart = false;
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
    // Every window_set_badge_count in order (nothing: cleared).
    QList<std::optional<int>> badgeCounts;

    // --- notifications ---
    bool notificationServerPresent = true;
    // What notification_request_permission answers; "granted" or "denied" from the server
    // presence when empty.
    QString requestAnswer;
    struct Shown
    {
        QString title;
        QString body;
        QString tag;
    };
    QList<Shown> shownNotifications;
    // A click on the notification with this tag, as the host reports it.
    void activateNotification(const QString &tag);

    // --- updates ---
    // What update_check finds; nothing: no newer version.
    std::optional<calvex::UpdateInfo> availableUpdate;
    // The events update_download_and_install reports, in order, before it completes (or fails).
    QList<calvex::UpdateEvent> updateEvents;
    // update_download_and_install waits this long on `clock` after its events.
    void setDownloadDelay(qint64 ms, calvex::Clock *clock);
    QList<quint64> installedHandles;
    int restartCount = 0;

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
    QCoro::Task<> window_set_badge_count(std::optional<int> count) override;
    QCoro::Task<bool> notification_permission_granted() override;
    QCoro::Task<QString> notification_request_permission() override;
    QCoro::Task<> notification_show(const QString &title, const QString &body,
                                    const QString &tag = {}) override;
    quint64 notification_listen_activated(std::function<void(const QString &tag)> listener) override;
    void notification_unlisten_activated(quint64 listenerId) override;
    QCoro::Task<std::optional<calvex::UpdateInfo>> update_check() override;
    QCoro::Task<>
    update_download_and_install(const calvex::UpdateInfo &update,
                                std::function<void(const calvex::UpdateEvent &)> onEvent) override;
    QCoro::Task<> process_restart() override;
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
    QCoro::Task<bool> wait(qint64 ms, calvex::Clock *clock);

    QMap<QString, Snapshot> m_disk;
    QMap<QString, OpenVault> m_open;
    QString m_callback;
    qint64 m_initializeDelayMs = 0;
    calvex::Clock *m_delayClock = nullptr;
    calvex::Clock *m_recordClock = nullptr;
    qint64 m_downloadDelayMs = 0;
    calvex::Clock *m_downloadClock = nullptr;
    QMap<quint64, std::function<void(const QString &)>> m_activationListeners;
    quint64 m_nextListener = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
