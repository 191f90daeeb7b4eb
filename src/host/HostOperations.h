#pragma once

// The one door from the client to the native host. Everything the interface needs from the
// desktop (the sign-in listener, the vault, opening links, window services) goes through this
// interface; nothing else of src/host/ is visible to src/client/. Every operation is asynchronous
// and a refused or failing operation throws HostError with the error text.

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace calvex {

class HostError : public std::runtime_error
{
public:
    explicit HostError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    // The same accessor as the client's errors (calvex::Error) have.
    QString message() const { return m_text; }

private:
    QString m_text;
};

// A newer release found by update_check. `handle` names it for update_download_and_install: the
// package's address and signature stay with the host, so the interface cannot point it elsewhere.
struct UpdateInfo
{
    QString version;
    QString currentVersion;
    QString date;
    QString body;
    quint64 handle = 0;
};

// What update_download_and_install reports while it runs: "Started" (with the announced size when
// the server gave one), one "Progress" per received chunk, "Finished" once the package is complete.
struct UpdateEvent
{
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<qint64> contentLength;
    qint64 chunkLength = 0;
};

class HostOperations
{
public:
    virtual ~HostOperations() = default;

    // Sign-in callback listener: a one-shot loopback listener and the slot it fills.
    virtual QCoro::Task<quint16> start_oauth_server() = 0;
    virtual QCoro::Task<QString> poll_oauth_callback() = 0;

    // Opens an address with the system's default handler; refused unless it is a mailto:, tel:,
    // http: or https: address of the permitted shape.
    virtual QCoro::Task<> open_external(const QString &address) = 0;

    // Absolute path of the per-user application data directory.
    virtual QCoro::Task<QString> resolve_app_data_dir() = 0;

    // The secret vault: snapshot files holding named clients of key-value records.
    virtual QCoro::Task<> vault_initialize(const QString &snapshotPath, const QString &password) = 0;
    virtual QCoro::Task<> vault_load_client(const QString &snapshotPath, const QString &client) = 0;
    virtual QCoro::Task<> vault_create_client(const QString &snapshotPath, const QString &client) = 0;
    virtual QCoro::Task<std::optional<QByteArray>>
    vault_get_record(const QString &snapshotPath, const QString &client, const QString &key) = 0;
    // `lifetime` absent: the record never expires.
    virtual QCoro::Task<>
    vault_put_record(const QString &snapshotPath, const QString &client, const QString &key,
                     const QByteArray &value,
                     std::optional<std::chrono::milliseconds> lifetime = std::nullopt) = 0;
    virtual QCoro::Task<std::optional<QByteArray>>
    vault_remove_record(const QString &snapshotPath, const QString &client, const QString &key) = 0;
    virtual QCoro::Task<> vault_save(const QString &snapshotPath) = 0;

    // Application and window services.
    virtual QCoro::Task<QString> app_version() = 0;
    virtual QCoro::Task<> window_start_dragging() = 0;
    virtual QCoro::Task<> window_toggle_maximize() = 0;
    // The count on the application's launcher entry; nothing clears it.
    virtual QCoro::Task<> window_set_badge_count(std::optional<int> count) = 0;

    // Desktop notifications. Permission is "granted" while a notification server answers.
    virtual QCoro::Task<bool> notification_permission_granted() = 0;
    // "granted", "denied" or "default".
    virtual QCoro::Task<QString> notification_request_permission() = 0;
    // `tag` names what the notification is about (a channel id): a later notification with the
    // same tag replaces it, and a click on it raises the window and is reported with the tag.
    virtual QCoro::Task<> notification_show(const QString &title, const QString &body,
                                            const QString &tag = {}) = 0;
    // Listeners of clicks on notifications, called with the notification's tag.
    virtual quint64 notification_listen_activated(std::function<void(const QString &tag)> listener) = 0;
    virtual void notification_unlisten_activated(quint64 listenerId) = 0;

    // Self-update: nothing when the release feed offers no newer version.
    virtual QCoro::Task<std::optional<UpdateInfo>> update_check() = 0;
    // Downloads, verifies and installs the release `update` names, reporting events as it goes;
    // completes once the new version is installed, fails with nothing installed otherwise.
    virtual QCoro::Task<> update_download_and_install(const UpdateInfo &update,
                                                      std::function<void(const UpdateEvent &)> onEvent) = 0;
    // Starts the installed program with this one's arguments and ends this one.
    virtual QCoro::Task<> process_restart() = 0;

    // The command bridge by name: arguments and results as JSON, exactly as a page would call the
    // host. Any operation outside the window's permission set is refused with an error text.
    virtual QCoro::Task<QJsonValue> invoke(const QString &operation, const QJsonObject &arguments) = 0;
};

// The link rule: a click on a link that asks for a new window ("_blank") and whose address is a web,
// mail or phone address must not navigate the view; the caller hands the address to open_external
// instead. Every other click is left to the interface.
inline bool opensExternally(const QString &target, const QString &address)
{
    if (target != QLatin1String("_blank"))
        return false;
    for (const char *prefix : {"http://", "https://", "mailto:", "tel:"})
        if (address.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace calvex
