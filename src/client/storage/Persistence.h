#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

// Local storage as a cache in front of the vault, the vault's lazy open with its deadline, and the
// token rule (tokens live in the vault only). No function here ever throws.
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
