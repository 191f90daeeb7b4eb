/*
 * Layers local storage over a vault that is reached through asynchronous host calls. The first
 * vault call starts the open in openVault; calls that arrive meanwhile wait on the same
 * PendingOpen, and a failure or an elapsed deadline marks the vault unavailable for good. Plain
 * operations swallow vault errors, while the checked session steps go through commitRecords, which
 * saves several records at once and, on failure, rolls back and throws. The shared state has no
 * lock, so the calls belong on one thread.
 */
#include "client/storage/Persistence.h"

#include "client/storage/LocalStorage.h"
#include "client/storage/SessionLock.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"
#include "host/HostOperations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

#include <coroutine>
#include <vector>

namespace calvex {

namespace {

constexpr qint64 vaultOpenDeadlineMs = 2000;
constexpr int serverHistoryLimit = 5;

// One vault open in progress, shared by every caller that asks while it runs.
struct PendingOpen
{
    bool done = false;
    bool ok = false;
    std::vector<std::coroutine_handle<>> waiters;
    QPointer<ClockTimer> deadline;

    ~PendingOpen()
    {
        if (deadline)
            deadline->deleteLater();
    }

    // The first outcome wins: runOpen and the deadline both call this, and the later call returns
    // at once.
    void settle(bool result)
    {
        if (done)
            return;
        done = true;
        ok = result;
        // Deferred: settle() may run inside the timer's own timeout signal.
        if (deadline) {
            deadline->stop();
            deadline->deleteLater();
            deadline = nullptr;
        }
        // Resuming runs a waiter's code right here, so `done` and `ok` are already set and the
        // list is emptied before the first resume.
        for (auto h : std::exchange(waiters, {}))
            h.resume();
    }

    struct Awaiter
    {
        std::shared_ptr<PendingOpen> open;
        // An open that has finished lets the caller pass without suspending; it would otherwise
        // join a list that is not resumed again.
        bool await_ready() const noexcept { return open->done; }
        void await_suspend(std::coroutine_handle<> h) { open->waiters.push_back(h); }
        bool await_resume() const noexcept { return open->ok; }
    };
};

} // namespace

// State that outlives a single call: an open still running after its deadline, or after this
// Persistence is gone, finds it through a shared pointer and changes nothing that is in use.
struct VaultAccess
{
    // Nothing sets this back to false, so a failed vault is not retried with this object.
    bool unavailable = false;
    bool clientOpen = false;
    QString path;
    std::shared_ptr<PendingOpen> pending;
    // Why the vault is unavailable, and the snapshot it failed on, for the checked steps' errors.
    QString openError;
    // Stored before the open starts, whatever its outcome; it stays empty when the folder could
    // not be resolved.
    QString failedPath;
};

struct Persistence::Private
{
    // Both references belong to the caller; host must also outlive an open still running after
    // this object is gone.
    HostOperations &host;
    LocalStorage &local;
    QString password;
    Clock *clock;
    std::shared_ptr<VaultAccess> vault = std::make_shared<VaultAccess>();
};

QJsonObject TokenRecord::toJson() const
{
    return QJsonObject{{QStringLiteral("accessToken"), accessToken},
                       {QStringLiteral("refreshToken"), refreshToken},
                       {QStringLiteral("expiresAt"), double(expiresAt)}};
}

std::optional<TokenRecord> TokenRecord::fromJson(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // Missing fields do not reject the record: {} gives empty tokens and expiry 0.
    TokenRecord record;
    record.accessToken = o.value(QStringLiteral("accessToken")).toString();
    record.refreshToken = o.value(QStringLiteral("refreshToken")).toString();
    record.expiresAt = qint64(o.value(QStringLiteral("expiresAt")).toDouble());
    return record;
}

Persistence::Persistence(HostOperations &host, LocalStorage &local, QString vaultPassword, Clock *clock)
    : d(new Private{host, local, std::move(vaultPassword), clock ? clock : Clock::system()})
{}

// Defined here because the header knows Private just by name, and unique_ptr needs the full type
// to delete it.
Persistence::~Persistence() = default;

LocalStorage &Persistence::localStorage() const
{
    return d->local;
}

bool Persistence::vaultUnavailable() const
{
    return d->vault->unavailable;
}

std::optional<QString> Persistence::localRead(const QString &key) const
{
    return d->local.getItem(keys::localPrefix + key);
}

void Persistence::localWrite(const QString &key, const QString &value)
{
    d->local.setItem(keys::localPrefix + key, value);
}

void Persistence::localRemove(const QString &key)
{
    d->local.removeItem(keys::localPrefix + key);
}

namespace {

QCoro::Task<> runOpen(HostOperations &host, QString password, std::shared_ptr<VaultAccess> vault,
                      std::shared_ptr<PendingOpen> open)
{
    try {
        const QString dir = co_await host.resolve_app_data_dir();
        const QString path = dir + QLatin1Char('/') + keys::vaultFileName;
        vault->failedPath = path;
        co_await host.vault_initialize(path, password);
        bool loaded = true;
        // A client that cannot be loaded is taken as not created yet. The flag carries this out of
        // the handler, where co_await is not allowed.
        try {
            co_await host.vault_load_client(path, keys::vaultClient);
        } catch (const std::exception &) {
            loaded = false;
        }
        if (!loaded)
            co_await host.vault_create_client(path, keys::vaultClient);
        // The waiters have already been told false; leaving `path` and `clientOpen` alone keeps
        // the rest of the run consistent with that.
        if (open->done)
            co_return; // past its deadline: not used in this run
        // All state is set before settle(), which resumes the waiters at once; they read
        // vault->path next.
        vault->path = path;
        vault->clientOpen = true;
        vault->pending.reset();
        open->settle(true);
    } catch (...) {
        if (open->done)
            co_return;
        vault->openError = describeException(std::current_exception());
        qWarning().noquote() << "[storage] vault unavailable, using local storage only:" << vault->openError;
        vault->unavailable = true;
        vault->pending.reset();
        open->settle(false);
    }
}

// Yields true when the vault client is open; false for the rest of the run otherwise.
QCoro::Task<bool> openVault(HostOperations &host, QString password, Clock *clock,
                            std::shared_ptr<VaultAccess> vault)
{
    if (vault->unavailable)
        co_return false;
    if (vault->clientOpen)
        co_return true;
    // Callers that arrive during an open join it instead of initializing the vault twice. The
    // local pointer keeps it alive after vault->pending is reset.
    std::shared_ptr<PendingOpen> open = vault->pending;
    if (!open) {
        open = std::make_shared<PendingOpen>();
        vault->pending = open;
        ClockTimer *deadline = clock->createTimer(nullptr);
        open->deadline = deadline;
        deadline->setSingleShot(true);
        // Weak pointers, since a strong one stored in the timer's connection would keep alive the
        // PendingOpen whose destructor deletes that timer, and the vault state after its owner.
        std::weak_ptr<PendingOpen> weakOpen = open;
        std::weak_ptr<VaultAccess> weakVault = vault;
        QObject::connect(deadline, &ClockTimer::timeout, deadline, [weakOpen, weakVault] {
            const auto o = weakOpen.lock();
            const auto v = weakVault.lock();
            if (!o || o->done)
                return;
            qWarning().noquote() << "[storage] vault timed out after" << vaultOpenDeadlineMs
                                 << "ms, using local storage only";
            if (v) {
                v->openError = QStringLiteral("it did not open within %1 ms").arg(vaultOpenDeadlineMs);
                v->unavailable = true;
                v->pending.reset();
            }
            o->settle(false);
        });
        // Timer and vault->pending are in place before the open starts, because runOpen may settle
        // without suspending and must find both to clear them.
        deadline->start(vaultOpenDeadlineMs);
        spawn(runOpen(host, password, vault, open), "[storage]");
    }
    // A named awaiter: g++ 12 destroys a non-trivial temporary of a co_await expression twice.
    PendingOpen::Awaiter settled{open};
    co_return co_await settled;
}

} // namespace

QCoro::Task<std::optional<QString>> Persistence::vaultRead(const QString &key)
{
    // Copies made before the first suspension: the caller's key may be gone afterwards, and the
    // shared vault state lets the call finish without touching this object again.
    const QString k = key;
    HostOperations &host = d->host;
    const auto vault = d->vault;
    if (!co_await openVault(host, d->password, d->clock, vault))
        co_return std::nullopt;
    try {
        const std::optional<QByteArray> bytes =
            co_await host.vault_get_record(vault->path, keys::vaultClient, k);
        // An empty record counts as absent, so a stored empty text reads back as nothing; errors
        // below give the same answer.
        if (!bytes || bytes->isEmpty())
            co_return std::nullopt;
        co_return QString::fromUtf8(*bytes);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> Persistence::vaultWrite(const QString &key, const QString &value)
{
    const QString k = key;
    const QByteArray bytes = value.toUtf8();
    HostOperations &host = d->host;
    const auto vault = d->vault;
    if (!co_await openVault(host, d->password, d->clock, vault))
        co_return;
    try {
        // The put alone does not reach the disk; the save does. Errors in either are swallowed,
        // without the rollback that commitRecords makes.
        co_await host.vault_put_record(vault->path, keys::vaultClient, k, bytes);
        co_await host.vault_save(vault->path);
    } catch (...) {
    }
}

QCoro::Task<> Persistence::vaultRemove(const QString &key)
{
    const QString k = key;
    HostOperations &host = d->host;
    const auto vault = d->vault;
    if (!co_await openVault(host, d->password, d->clock, vault))
        co_return;
    try {
        co_await host.vault_remove_record(vault->path, keys::vaultClient, k);
        co_await host.vault_save(vault->path);
    } catch (...) {
    }
}

QCoro::Task<std::optional<QString>> Persistence::loadValue(const QString &key)
{
    const QString k = key;
    // A local hit, even an empty text, answers without opening the vault.
    if (const auto local = localRead(k))
        co_return local;
    const std::optional<QString> stored = co_await vaultRead(k);
    // Fills the cache so that the next call is answered locally. This uses the object after a
    // suspension, so it must outlive the task.
    if (stored)
        localWrite(k, *stored);
    co_return stored;
}

QCoro::Task<> Persistence::storeValue(const QString &key, const QString &value)
{
    const QString k = key;
    const QString v = value;
    localWrite(k, v);
    co_await vaultWrite(k, v);
}

QCoro::Task<> Persistence::removeValue(const QString &key)
{
    const QString k = key;
    // The cached copy goes first, since loadValue would otherwise keep answering from it while the
    // vault call runs.
    localRemove(k);
    co_await vaultRemove(k);
}

namespace {

// The token record's text for a token endpoint reply.
QString tokenRecordText(const QJsonObject &tokenReply)
{
    TokenRecord record;
    record.accessToken = tokenReply.value(QStringLiteral("access_token")).toString();
    record.refreshToken = tokenReply.value(QStringLiteral("refresh_token")).toString();
    // created_at 1000 with expires_in 7200 gives 8200. A missing field counts as 0, so a reply
    // without expires_in gets its creation time as expiry.
    record.expiresAt = qint64(tokenReply.value(QStringLiteral("created_at")).toDouble() +
                              tokenReply.value(QStringLiteral("expires_in")).toDouble());
    return QString::fromUtf8(QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
}

QString storageErrorLine(StorageError::Step step, const QString &path, const QString &detail)
{
    if (step == StorageError::Step::Open)
        return QStringLiteral("the vault %1 could not be opened (%2); move it aside, then sign in again")
            .arg(path, detail);
    return QStringLiteral("the vault %1 could not be written (%2); free some disk space or make its folder "
                          "writable, then try again")
        .arg(path, detail);
}

// Re-opens the snapshot from disk: changes only held in memory are dropped. A vault that cannot be
// re-read is given up for the run, so that nothing unsaved can reach the disk later.
QCoro::Task<> reopenFromDisk(HostOperations &host, QString password, std::shared_ptr<VaultAccess> vault)
{
    const QString path = vault->path;
    try {
        co_await host.vault_initialize(path, password);
    } catch (...) {
        // With this set, openVault answers false from now on, and openError becomes the detail of
        // later Open errors.
        vault->unavailable = true;
        vault->clientOpen = false;
        vault->openError = describeException(std::current_exception());
        qWarning().noquote() << "[storage] the vault could not be read again:" << vault->openError;
        co_return;
    }
    bool loaded = true;
    try {
        co_await host.vault_load_client(path, keys::vaultClient);
    } catch (const std::exception &) {
        loaded = false;
    }
    try {
        if (!loaded)
            co_await host.vault_create_client(path, keys::vaultClient);
    } catch (...) {
    }
}

} // namespace

// The base class is built before the members, so the message is made from path and detail before
// they are moved from.
StorageError::StorageError(Step step, QString path, QString detail)
    : Error(storageErrorLine(step, path, detail)), m_step(step), m_path(std::move(path)),
      m_detail(std::move(detail))
{}

QCoro::Task<> Persistence::saveTokens(const QJsonObject &tokenReply)
{
    co_await vaultWrite(keys::tokens, tokenRecordText(tokenReply));
}

namespace {

using Records = QList<std::pair<QString, std::optional<QString>>>;

// Puts (a value) and removes (nothing) the given records, then saves once. On failure the vault is
// rolled back to what is on disk and StorageError says why.
QCoro::Task<> commitRecords(HostOperations &host, QString password, Clock *clock,
                            std::shared_ptr<VaultAccess> vault, Records records)
{
    if (!co_await openVault(host, password, clock, vault))
        throw StorageError(StorageError::Step::Open,
                           vault->failedPath.isEmpty() ? keys::vaultFileName : vault->failedPath,
                           vault->openError);
    const QString path = vault->path;
    QString failure;
    try {
        // Any failing step skips the single save, so the snapshot on disk does not get part of the
        // records.
        for (const auto &[key, value] : records) {
            if (value)
                co_await host.vault_put_record(path, keys::vaultClient, key, value->toUtf8());
            else
                co_await host.vault_remove_record(path, keys::vaultClient, key);
        }
        co_await host.vault_save(path);
    } catch (...) {
        // Kept as text because the rollback below has to co_await, which a handler cannot do;
        // empty means the save succeeded.
        failure = describeException(std::current_exception());
    }
    if (failure.isEmpty())
        co_return;
    qWarning().noquote() << "[storage] vault save failed:" << failure;
    // Rolled back before the throw, so a caller that catches the error finds the vault as on disk,
    // or marked unavailable.
    co_await reopenFromDisk(host, password, vault);
    throw StorageError(StorageError::Step::Write, path, failure);
}

} // namespace

QCoro::Task<> Persistence::saveSession(QJsonObject tokenReply, QString instanceUrl, QString clientId)
{
    // Named, not braced inside the co_await: g++ 12 destroys such temporaries twice.
    Records records{{keys::tokens, tokenRecordText(tokenReply)},
                    {keys::instanceUrl, instanceUrl},
                    {keys::clientId, clientId}};
    co_await commitRecords(d->host, d->password, d->clock, d->vault, std::move(records));
    // Reached after a successful commit, as a failure throws above. A leftover local token copy
    // must go, because loadTokens prefers a readable one and would write it over the tokens just
    // saved.
    localRemove(keys::tokens);
    localWrite(keys::instanceUrl, instanceUrl);
    localWrite(keys::clientId, clientId);
}

QCoro::Task<> Persistence::saveTokensChecked(QJsonObject tokenReply)
{
    Records records{{keys::tokens, tokenRecordText(tokenReply)}};
    co_await commitRecords(d->host, d->password, d->clock, d->vault, std::move(records));
}

QCoro::Task<> Persistence::clearTokensChecked()
{
    // Removed even if the vault step then throws; loadTokens would otherwise move this copy back
    // into the vault.
    localRemove(keys::tokens);
    Records records{{keys::tokens, std::nullopt}};
    co_await commitRecords(d->host, d->password, d->clock, d->vault, std::move(records));
}

QCoro::Task<StoredSession> Persistence::reloadStoredSession()
{
    StoredSession stored;
    const auto vault = d->vault;
    // vaultAvailable stays false on both early returns, so a caller can tell an unusable vault
    // from one without tokens.
    if (!co_await openVault(d->host, d->password, d->clock, vault))
        co_return stored;
    // Needed even when the vault is already open, to pick up what other programs have saved since.
    co_await reopenFromDisk(d->host, d->password, vault);
    if (vault->unavailable)
        co_return stored;
    stored.vaultAvailable = true;
    if (const std::optional<QString> text = co_await vaultRead(keys::tokens))
        stored.tokens = TokenRecord::fromJson(*text);
    // Not loadValue, which would prefer the local copy over what the vault holds.
    stored.instanceUrl = co_await vaultRead(keys::instanceUrl);
    co_return stored;
}

QCoro::Task<QString> Persistence::sessionLockPath()
{
    try {
        const QString dir = co_await d->host.resolve_app_data_dir();
        co_return dir + QLatin1Char('/') + SessionLock::fileName();
    } catch (...) {
        co_return QString();
    }
}

QCoro::Task<std::optional<TokenRecord>> Persistence::loadTokens()
{
    // A copy left in local storage by an earlier version moves into the vault; tokens are never
    // kept in local storage.
    if (const auto local = localRead(keys::tokens)) {
        // Removed before parsing, so an unparseable copy is dropped too and the vault is asked
        // instead.
        localRemove(keys::tokens);
        const std::optional<TokenRecord> record = TokenRecord::fromJson(*local);
        if (record) {
            co_await vaultWrite(keys::tokens, *local);
            co_return record;
        }
    }
    const std::optional<QString> stored = co_await vaultRead(keys::tokens);
    if (!stored)
        co_return std::nullopt;
    co_return TokenRecord::fromJson(*stored);
}

QCoro::Task<> Persistence::clearTokens()
{
    localRemove(keys::tokens);
    co_await vaultRemove(keys::tokens);
}

QCoro::Task<QStringList> Persistence::loadServerHistory()
{
    const std::optional<QString> text = co_await loadValue(keys::serverHistory);
    QStringList history;
    if (!text)
        co_return history;
    // Text that is not JSON parses to a null document, whose array() is empty, so a damaged
    // history reads as an empty one.
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    for (const QJsonValue &v : doc.array())
        if (v.isString())
            history << v.toString();
    co_return history;
}

QCoro::Task<> Persistence::updateServerHistory(const QString &address)
{
    const QString a = address;
    QStringList history = co_await loadServerHistory();
    // Removing first keeps entries unique and moves a known address to the front: with the limit
    // of 5, adding C to A B C D E gives C A B D E, while adding F gives F A B C D and drops E.
    history.removeAll(a);
    history.prepend(a);
    while (history.size() > serverHistoryLimit)
        history.removeLast();
    co_await storeValue(
        keys::serverHistory,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(history)).toJson(QJsonDocument::Compact)));
}

} // namespace calvex
