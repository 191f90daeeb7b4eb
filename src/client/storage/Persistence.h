#pragma once

#include "client/util/Error.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace calvex {

class HostOperations;
class LocalStorage;
class Clock;

// The stored sign-in tokens. expiresAt: seconds since 1970-01-01 UTC.
struct TokenRecord
{
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0;

    QJsonObject toJson() const;
    static std::optional<TokenRecord> fromJson(const QString &text);
};

// A change of the stored session that did not reach the disk. what() is one line naming the file
// and what the user can do about it.
class StorageError : public Error
{
public:
    enum class Step { Open, Write };
    StorageError(Step step, QString path, QString detail);

    Step step() const { return m_step; }
    // The vault snapshot's path (its file name alone when the data folder is not known).
    QString path() const { return m_path; }
    // What went wrong, as the host said it.
    QString detail() const { return m_detail; }

private:
    Step m_step;
    QString m_path;
    QString m_detail;
};

// What the vault on disk holds for the session right now, read afresh.
struct StoredSession
{
    bool vaultAvailable = false;
    std::optional<TokenRecord> tokens;
    // The server the tokens were stored with; nothing for a vault written before they were kept
    // together.
    std::optional<QString> instanceUrl;
};

// Local storage as a cache in front of the vault, the vault's lazy open with its deadline, and the
// token rule (tokens live in the vault only). The functions of the interface never throw; the
// checked ones below, for the steps a user must hear about, throw StorageError.
class Persistence
{
public:
    Persistence(HostOperations &host, LocalStorage &local, QString vaultPassword, Clock *clock = nullptr);
    ~Persistence();

    // Local storage with the "calvex:" prefix applied.
    std::optional<QString> localRead(const QString &key) const;
    void localWrite(const QString &key, const QString &value);
    void localRemove(const QString &key);

    QCoro::Task<std::optional<QString>> vaultRead(const QString &key);
    QCoro::Task<> vaultWrite(const QString &key, const QString &value);
    QCoro::Task<> vaultRemove(const QString &key);

    QCoro::Task<std::optional<QString>> loadValue(const QString &key);
    QCoro::Task<> storeValue(const QString &key, const QString &value);
    QCoro::Task<> removeValue(const QString &key);

    // tokenReply: the token endpoint's reply (access_token, refresh_token, created_at, expires_in).
    QCoro::Task<> saveTokens(const QJsonObject &tokenReply);
    QCoro::Task<std::optional<TokenRecord>> loadTokens();
    QCoro::Task<> clearTokens();

    // Sign-in's one step: the tokens, the address they were issued by and the client id go into
    // the vault in a single save, so that the vault never holds one server's tokens beside another
    // server's address; the local copies follow once that save succeeded. On failure nothing of it
    // is kept, in memory or on disk.
    QCoro::Task<> saveSession(QJsonObject tokenReply, QString instanceUrl, QString clientId);
    // saveTokens that reports a failed save (and then forgets the unsaved tokens).
    QCoro::Task<> saveTokensChecked(QJsonObject tokenReply);
    // clearTokens that reports a removal which did not reach the disk.
    QCoro::Task<> clearTokensChecked();
    // Re-reads the vault from disk, discarding nothing that was saved, and answers what it holds for
    // the session: what other programs sharing it saved since this one last looked.
    QCoro::Task<StoredSession> reloadStoredSession();
    // The lock file that serialises session changes between programs (SessionLock).
    QCoro::Task<QString> sessionLockPath();

    QCoro::Task<QStringList> loadServerHistory();
    QCoro::Task<> updateServerHistory(const QString &address);

    // True once an open has failed or timed out in this run.
    bool vaultUnavailable() const;

    LocalStorage &localStorage() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace calvex
