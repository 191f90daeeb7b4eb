#pragma once

#include "host/HostFatalError.h"
#include "host/HostOperations.h"
#include "host/updater/Updater.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWindow;

namespace calvex {

namespace vault {
class VaultService;
}
namespace notifications {
class DesktopNotifier;
}

struct DesktopHostOptions
{
    // The per-user local-data directory; empty: the system's data location for the application
    // identifier. `resolveLocalDataDir` replaces the system lookup (an empty answer is fatal).
    QString localDataDir;
    std::function<QString()> resolveLocalDataDir;
    // Hands a permitted address to the system's default handler (QDesktopServices by default).
    std::function<bool(const QUrl &)> openUrl;
    // Called once with the message when a fatal failure happens after set-up (the salt file, the
    // key derivation). The app entry stops the process there.
    std::function<void(const QString &)> onFatal;
    // Wall clock for vault record lifetimes, milliseconds since 1970 (the system clock when empty).
    std::function<qint64()> nowMs;
    // Adjusts the self-update service's settings after they are filled from the build settings
    // (the feed, the key, this version, the running program and its arguments).
    std::function<void(updater::UpdaterSettings &)> configureUpdater;
};

// The native host: runs the set-up step, owns the vault service, and implements every host
// operation for the main window, enforcing its permission set.
class DesktopHost final : public HostOperations
{
public:
    explicit DesktopHost(DesktopHostOptions options = {});
    ~DesktopHost() override;

    // The set-up step, before the event loop starts: resolves and creates the local-data directory
    // and registers the vault with its salt file there. Throws HostFatalError with
    // "could not resolve app local data path" or "could not create app local data directory".
    void runSetup();
    QString localDataDir() const { return m_localDataDir; }

    // The window the window operations act on.
    void setWindow(QWindow *window);

    // The system's per-user data directory for this application ("" when it cannot be resolved).
    static QString systemLocalDataDir();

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
    QCoro::Task<std::optional<UpdateInfo>> update_check() override;
    QCoro::Task<> update_download_and_install(const UpdateInfo &update,
                                              std::function<void(const UpdateEvent &)> onEvent) override;
    QCoro::Task<> process_restart() override;
    QCoro::Task<QJsonValue> invoke(const QString &operation, const QJsonObject &arguments) override;

private:
    vault::VaultService &vaultService();
    notifications::DesktopNotifier &notifier();
    updater::Updater &updater();
    QWindow *requireWindow(const char *operation);

    DesktopHostOptions m_options;
    QString m_localDataDir;
    std::unique_ptr<vault::VaultService> m_vault;
    // Both are created on first use: a session bus is only sought once something is notified.
    std::unique_ptr<notifications::DesktopNotifier> m_notifier;
    std::unique_ptr<updater::Updater> m_updater;
    // The program as it was started, before an update replaces the file.
    QString m_programPath;
    QStringList m_arguments;
    QPointer<QWindow> m_window;
    bool m_fatalReported = false;
};

} // namespace calvex
