/*
 * Keeps vault state in two maps keyed by snapshot path: m_disk holds what was seeded or saved,
 * m_open the working copies. vault_initialize copies a snapshot from the first into the second,
 * the client and record operations work only on the open copy, and vault_save copies it back, so a
 * vault must be initialised before anything else is done with it. Operations that log to `calls`
 * do so before testing their failure switch, so failed attempts count too. The two delayed
 * operations suspend in wait() and must not touch the host afterwards if it reports that the host
 * is gone.
 */
#include "support/FakeHost.h"

#include "client/util/Clock.h"
#include "host/HostDispatch.h"
#include "host/Permissions.h"

#include <QCoroSignal>
#include <QPointer>

using calvex::HostError;

FakeHost::FakeHost() = default;
FakeHost::~FakeHost() = default;

// The values are read when vault_initialize is called, so set them first. The clock is kept as a
// plain pointer and must outlive its use; a delay of zero or less means no wait.
void FakeHost::setInitializeDelay(qint64 ms, calvex::Clock *clock)
{
    m_initializeDelayMs = ms;
    m_delayClock = clock;
}

// Replaces the whole snapshot at `path`. Seeded records get no expiry, so they never lapse. A
// vault already open at that path keeps its own copy until the next vault_initialize.
void FakeHost::seedSnapshot(const QString &path, const QString &password,
                            const QHash<QString, QHash<QString, QByteArray>> &clients)
{
    Snapshot snapshot{password, {}};
    for (auto c = clients.begin(); c != clients.end(); ++c) {
        auto &records = snapshot.clients[c.key()];
        for (auto r = c.value().begin(); r != c.value().end(); ++r)
            records.insert(r.key(), Record{r.value(), std::nullopt});
    }
    m_disk.insert(path, snapshot);
}

// Tests each level before indexing, because operator[] on a const QHash gives a default value for
// a missing key, which would look like an empty record. Expiry is not considered, so a lapsed
// record is still returned.
std::optional<QByteArray> FakeHost::savedRecord(const QString &path, const QString &client,
                                                const QString &key) const
{
    const auto snapshot = m_disk.constFind(path);
    if (snapshot == m_disk.constEnd() || !snapshot->clients.contains(client) ||
        !snapshot->clients[client].contains(key))
        return std::nullopt;
    return snapshot->clients[client][key].value;
}

// Runs ahead of savedRecord between a write and a save: after "b" is put over a saved "a", this
// returns "b" while savedRecord returns "a" until vault_save.
std::optional<QByteArray> FakeHost::openRecord(const QString &path, const QString &client,
                                               const QString &key) const
{
    const auto vault = m_open.constFind(path);
    if (vault == m_open.constEnd() || !vault->clients.contains(client) ||
        !vault->clients[client].contains(key))
        return std::nullopt;
    return vault->clients[client][key].value;
}

// Expiry times are written and compared with this same clock, as absolute epoch milliseconds, so
// changing the record clock midway shifts the remaining life of records already stored.
qint64 FakeHost::nowMs() const
{
    return (m_recordClock ? m_recordClock : calvex::Clock::system())->epochMs();
}

// The reference points into m_open. Callers use it without suspending in between, so no other
// operation can replace the vault under them.
FakeHost::OpenVault &FakeHost::openVault(const QString &path, const char *operation)
{
    auto it = m_open.find(path);
    if (it == m_open.end())
        throw HostError(
            QStringLiteral("%1: vault %2 is not initialised").arg(QLatin1String(operation), path));
    return *it;
}

// Uses find() because operator[] would silently create a missing client, and the callers rely on
// the error instead.
QHash<QString, FakeHost::Record> &FakeHost::openClient(const QString &path, const QString &client,
                                                       const char *operation)
{
    OpenVault &vault = openVault(path, operation);
    auto it = vault.clients.find(client);
    if (it == vault.clients.end())
        throw HostError(QStringLiteral("%1: client %2 does not exist").arg(QLatin1String(operation), client));
    return *it;
}

QCoro::Task<quint16> FakeHost::start_oauth_server()
{
    calls << QStringLiteral("start_oauth_server");
    if (fail.startOAuthServer)
        throw HostError(QStringLiteral("failed to bind the loopback listener"));
    ++oauthServerStarts;
    // Drops an address left from an earlier sign-in, so a test must call setOAuthCallback after
    // the server has started. A failed start leaves the old address in place.
    m_callback.clear();
    co_return oauthPort;
}

QCoro::Task<QString> FakeHost::poll_oauth_callback()
{
    calls << QStringLiteral("poll_oauth_callback");
    co_return std::exchange(m_callback, QString());
}

QCoro::Task<> FakeHost::open_external(const QString &address)
{
    calls << QStringLiteral("open_external");
    // A forced failure and an address outside the permitted pattern end the same way: listed in
    // refusedAddresses, then thrown.
    if (fail.openExternal || !calvex::isPermittedExternalAddress(address)) {
        refusedAddresses << address;
        throw HostError(QStringLiteral("refused to open %1").arg(address));
    }
    openedAddresses << address;
    co_return;
}

QCoro::Task<QString> FakeHost::resolve_app_data_dir()
{
    calls << QStringLiteral("resolve_app_data_dir");
    if (fail.resolveAppDataDir)
        throw HostError(QStringLiteral("could not resolve the app data directory"));
    // A copy: QCoro 0.8 moves from an lvalue given to co_return, which would empty the member.
    co_return QString(appDataDir);
}

// Returns true when the host still exists after the delay. On false the caller must return at once
// without reading any member.
QCoro::Task<bool> FakeHost::wait(qint64 ms, calvex::Clock *clock)
{
    // Without a delay the coroutine never suspends, so the operation finishes without needing the
    // event loop.
    if (ms <= 0)
        co_return true;
    QObject context;
    calvex::ClockTimer *timer = (clock ? clock : calvex::Clock::system())->createTimer(&context);
    timer->setSingleShot(true);
    timer->start(ms);
    // qCoro() on a signal resumes through the event loop; the host may be gone by then.
    const std::weak_ptr<bool> alive = m_alive;
    // The weak pointer was copied into the coroutine frame before this suspension, since m_alive
    // itself cannot be read once the host is destroyed.
    co_await qCoro(timer, &calvex::ClockTimer::timeout);
    co_return !alive.expired();
}

QCoro::Task<> FakeHost::vault_initialize(const QString &snapshotPath, const QString &password)
{
    // Copied before the wait: the parameters are references, and the caller's strings may be gone
    // when the coroutine resumes.
    const QString path = snapshotPath;
    const QString pw = password;
    calls << QStringLiteral("vault_initialize");
    if (!co_await wait(m_initializeDelayMs, m_delayClock))
        co_return;
    // Read after the delay, so a test can still flip the switch while the call is pending.
    if (fail.initialize)
        throw HostError(QStringLiteral("vault initialisation failed"));
    const auto disk = m_disk.constFind(path);
    // Only an existing snapshot can reject a password. With nothing on disk, any password opens a
    // new, empty vault.
    if (disk != m_disk.constEnd() && disk->password != pw)
        throw HostError(QStringLiteral("snapshot could not be decrypted: wrong password or damaged file"));
    // Replaces a vault already open at this path, discarding its unsaved changes. Nothing reaches
    // m_disk until vault_save.
    m_open.insert(path, OpenVault{pw, disk != m_disk.constEnd() ? disk->clients : Clients{}});
}

QCoro::Task<> FakeHost::vault_load_client(const QString &snapshotPath, const QString &client)
{
    calls << QStringLiteral("vault_load_client");
    if (fail.loadClient)
        throw HostError(QStringLiteral("loading the client failed"));
    // Called for its checks alone: it throws when the vault is not open or the client is missing.
    // Loading changes no state, and the record operations do not require it.
    openClient(snapshotPath, client, "vault_load_client");
    co_return;
}

QCoro::Task<> FakeHost::vault_create_client(const QString &snapshotPath, const QString &client)
{
    calls << QStringLiteral("vault_create_client");
    if (fail.createClient)
        throw HostError(QStringLiteral("creating the client failed"));
    OpenVault &vault = openVault(snapshotPath, "vault_create_client");
    // An existing client keeps its records; inserting unconditionally would replace them with an
    // empty set.
    if (!vault.clients.contains(client))
        vault.clients.insert(client, {});
    co_return;
}

QCoro::Task<std::optional<QByteArray>> FakeHost::vault_get_record(const QString &snapshotPath,
                                                                  const QString &client, const QString &key)
{
    calls << QStringLiteral("vault_get_record");
    if (fail.getRecord)
        throw HostError(QStringLiteral("reading the record failed"));
    auto &records = openClient(snapshotPath, client, "vault_get_record");
    const auto it = records.constFind(key);
    // The expiry instant itself counts as expired: a record put at 1000 with a lifetime of 500 is
    // readable at 1499 and absent at 1500. It stays in the map, where openRecord still finds it.
    if (it == records.constEnd() || (it->expiresAtMs && *it->expiresAtMs <= nowMs()))
        co_return std::nullopt;
    co_return it->value;
}

QCoro::Task<> FakeHost::vault_put_record(const QString &snapshotPath, const QString &client,
                                         const QString &key, const QByteArray &value,
                                         std::optional<std::chrono::milliseconds> lifetime)
{
    calls << QStringLiteral("vault_put_record");
    if (fail.putRecord)
        throw HostError(QStringLiteral("writing the record failed"));
    auto &records = openClient(snapshotPath, client, "vault_put_record");
    // Overwrites the expiry along with the value, so a put without a lifetime makes a formerly
    // expiring record permanent.
    records.insert(
        key, Record{value, lifetime ? std::optional<qint64>(nowMs() + lifetime->count()) : std::nullopt});
    co_return;
}

QCoro::Task<std::optional<QByteArray>>
FakeHost::vault_remove_record(const QString &snapshotPath, const QString &client, const QString &key)
{
    calls << QStringLiteral("vault_remove_record");
    if (fail.removeRecord)
        throw HostError(QStringLiteral("removing the record failed"));
    auto &records = openClient(snapshotPath, client, "vault_remove_record");
    const auto it = records.find(key);
    if (it == records.end())
        co_return std::nullopt;
    // Copied first, because erase() invalidates the iterator.
    const Record removed = it.value();
    records.erase(it);
    // A lapsed record is erased as well, but reported as if it had not been there.
    if (removed.expiresAtMs && *removed.expiresAtMs <= nowMs())
        co_return std::nullopt;
    co_return removed.value;
}

QCoro::Task<> FakeHost::vault_save(const QString &snapshotPath)
{
    calls << QStringLiteral("vault_save");
    if (fail.save)
        throw HostError(QStringLiteral("writing the snapshot failed"));
    const OpenVault &vault = openVault(snapshotPath, "vault_save");
    // Stores a copy with the password the vault was opened with, expiry times included. Later
    // writes stay off the disk until the next save.
    m_disk.insert(snapshotPath, Snapshot{vault.password, vault.clients});
    co_return;
}

QCoro::Task<QString> FakeHost::app_version()
{
    calls << QStringLiteral("app_version");
    co_return QStringLiteral("0.6.11");
}

QCoro::Task<> FakeHost::window_start_dragging()
{
    calls << QStringLiteral("window_start_dragging");
    ++dragCount;
    co_return;
}

QCoro::Task<> FakeHost::window_toggle_maximize()
{
    calls << QStringLiteral("window_toggle_maximize");
    ++toggleMaximizeCount;
    co_return;
}

QCoro::Task<> FakeHost::window_set_badge_count(std::optional<int> count)
{
    calls << QStringLiteral("window_set_badge_count");
    if (fail.badge)
        throw HostError(QStringLiteral("the badge could not be set"));
    badgeCounts << count;
    co_return;
}

QCoro::Task<bool> FakeHost::notification_permission_granted()
{
    calls << QStringLiteral("notification_permission_granted");
    co_return notificationServerPresent;
}

QCoro::Task<QString> FakeHost::notification_request_permission()
{
    calls << QStringLiteral("notification_request_permission");
    // A preset answer wins over the server presence and does not change it, so notification_show
    // can still succeed after "denied".
    if (!requestAnswer.isEmpty())
        co_return QString(requestAnswer);
    co_return notificationServerPresent ? QStringLiteral("granted") : QStringLiteral("denied");
}

QCoro::Task<> FakeHost::notification_show(const QString &title, const QString &body, const QString &tag)
{
    calls << QStringLiteral("notification_show");
    if (fail.showNotification || !notificationServerPresent)
        throw HostError(QStringLiteral("notification_show: no notification server answered"));
    shownNotifications << Shown{title, body, tag};
    co_return;
}

quint64 FakeHost::notification_listen_activated(std::function<void(const QString &)> listener)
{
    // Ids count up from 1 and are not reused, so removing a stale id cannot hit a newer listener.
    const quint64 id = m_nextListener++;
    m_activationListeners.insert(id, std::move(listener));
    return id;
}

void FakeHost::notification_unlisten_activated(quint64 listenerId)
{
    m_activationListeners.remove(listenerId);
}

void FakeHost::activateNotification(const QString &tag)
{
    // Iterates over a copy so that a listener may add or remove listeners while it runs. One
    // removed during the loop still gets this tag; one added does not.
    const auto listeners = m_activationListeners;
    for (const auto &listener : listeners)
        listener(tag);
}

void FakeHost::setDownloadDelay(qint64 ms, calvex::Clock *clock)
{
    m_downloadDelayMs = ms;
    m_downloadClock = clock;
}

QCoro::Task<std::optional<calvex::UpdateInfo>> FakeHost::update_check()
{
    calls << QStringLiteral("update_check");
    if (fail.updateCheck)
        throw HostError(QStringLiteral("update_check: the release feed could not be read"));
    co_return std::optional<calvex::UpdateInfo>(availableUpdate);
}

QCoro::Task<> FakeHost::update_download_and_install(const calvex::UpdateInfo &update,
                                                    std::function<void(const calvex::UpdateEvent &)> onEvent)
{
    // Taken before the wait, because `update` refers to the caller's object, which may not outlive
    // the suspension.
    const quint64 handle = update.handle;
    calls << QStringLiteral("update_download_and_install");
    // A copy, so onEvent may change updateEvents without disturbing the loop.
    const QList<calvex::UpdateEvent> events = updateEvents;
    for (const calvex::UpdateEvent &event : events)
        if (onEvent)
            onEvent(event);
    if (!co_await wait(m_downloadDelayMs, m_downloadClock))
        co_return;
    // Tested last, so the caller sees all the progress events and the delay before the failure,
    // and installedHandles gains only completed installs.
    if (fail.downloadAndInstall)
        throw HostError(
            QStringLiteral("update_download_and_install: the package's signature does not match it"));
    installedHandles << handle;
}

QCoro::Task<> FakeHost::process_restart()
{
    calls << QStringLiteral("process_restart");
    if (fail.restart)
        throw HostError(QStringLiteral("process_restart: could not start the program"));
    ++restartCount;
    co_return;
}

QCoro::Task<QJsonValue> FakeHost::invoke(const QString &operation, const QJsonObject &arguments)
{
    // Adds nothing to `calls` under the name "invoke".
    return calvex::invokeHostOperation(*this, operation, arguments);
}
