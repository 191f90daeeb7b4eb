#include "client/realtime/workspace/SharedSessionRefresh.h"

#include "client/session/AuthStore.h"
#include "client/session/InstanceUrl.h"
#include "client/session/SessionService.h"
#include "client/storage/Persistence.h"
#include "client/util/Clock.h"
#include "host/HostOperations.h"

#include <QDebug>

namespace calvex {

QCoro::Task<bool> refreshSharedSession(HostOperations &host, SessionService &session, QString vaultPath,
                                       QString vaultPassword, QString sessionAddress, Clock *clock)
{
    // Opening the snapshot again reads what other programs saved since this one opened it.
    try {
        co_await host.vault_initialize(vaultPath, vaultPassword);
    } catch (...) {
        // The vault as this program knows it stays in use.
    }
    AuthStore &store = session.store();
    const std::optional<TokenRecord> stored = co_await session.persistence().loadTokens();
    const qint64 nowSeconds = (clock ? clock : Clock::system())->epochMs() / 1000;
    if (stored && !stored->accessToken.isEmpty() &&
        stored->accessToken != store.accessToken().value_or(QString()) &&
        stored->expiresAt - 60 > nowSeconds) {
        qInfo().noquote() << "[session] taking up the tokens another client stored";
        store.setTokens(stored->accessToken, stored->refreshToken);
        co_return true;
    }
    co_return co_await session.refreshSession(normalizeInstanceUrl(sessionAddress));
}

} // namespace calvex
