#pragma once

// The real session services over an in-memory host, a local-storage file in a temporary folder
// and a manual clock, as the client tests of this folder use them.

#include "client/session/AuthStore.h"
#include "client/session/SessionService.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/Persistence.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Clock.h"
#include "support/FakeHost.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

// FakeHost with one fix: its resolve_app_data_dir `co_return`s the member itself, which QCoro 0.8
// moves out (its return_value(U&&) overload applies std::move to lvalues), so a second call would
// answer "" and open another vault. Returning a copy keeps the folder for every run.
class TestHost : public FakeHost
{
public:
    QCoro::Task<QString> resolve_app_data_dir() override
    {
        calls << QStringLiteral("resolve_app_data_dir");
        const QString dir = appDataDir;
        co_return dir;
    }
};

struct SessionFixture
{
    explicit SessionFixture(qint64 epochMs = 1'700'000'000'000) : clock(epochMs)
    {
        local = std::make_unique<calvex::LocalStorage>(dir.filePath(QStringLiteral("local.json")));
        persistence =
            std::make_unique<calvex::Persistence>(host, *local, QStringLiteral("test-password"), &clock);
        calvex::SessionOptions options;
        options.clock = &clock;
        session = std::make_unique<calvex::SessionService>(host, *persistence, store, options);
    }

    QString vaultPath() const { return host.appDataDir + QStringLiteral("/vault.hold"); }

    // The token record as the vault holds it now (not only as saved).
    std::optional<QJsonObject> vaultTokens() const
    {
        const auto bytes = host.openRecord(vaultPath(), calvex::keys::vaultClient, calvex::keys::tokens);
        if (!bytes)
            return std::nullopt;
        return QJsonDocument::fromJson(*bytes).object();
    }

    void storeTokens(const QString &access, const QString &refresh, qint64 expiresAt)
    {
        QCoro::waitFor(persistence->vaultWrite(
            calvex::keys::tokens,
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("accessToken"), access},
                                                        {QStringLiteral("refreshToken"), refresh},
                                                        {QStringLiteral("expiresAt"), double(expiresAt)}})
                                  .toJson(QJsonDocument::Compact))));
    }

    QTemporaryDir dir;
    calvex::ManualClock clock;
    TestHost host;
    std::unique_ptr<calvex::LocalStorage> local;
    std::unique_ptr<calvex::Persistence> persistence;
    calvex::AuthStore store;
    std::unique_ptr<calvex::SessionService> session;
};
