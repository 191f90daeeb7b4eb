/*
 * Holds the session in memory; the setters and logout() all go through update(), which applies the
 * whole change before it emits changed() once, even when the new values equal the old.
 */
#include "client/session/AuthStore.h"

namespace calvex {

template <typename Change>
void AuthStore::update(Change change)
{
    // Read before the change to detect a flip: replacing token "a" with "b" emits changed() alone,
    // while logout() from "a" also emits authenticatedChanged(false). An empty token counts as
    // none.
    const bool before = isAuthenticated();
    change();
    Q_EMIT changed();
    if (before != isAuthenticated())
        Q_EMIT authenticatedChanged(isAuthenticated());
}

void AuthStore::setTokens(std::optional<QString> access, std::optional<QString> refresh)
{
    update([&] {
        m_accessToken = std::move(access);
        m_refreshToken = std::move(refresh);
    });
}

void AuthStore::setUser(std::optional<UserProfile> profile)
{
    update([&] { m_user = std::move(profile); });
}

void AuthStore::setInstanceUrl(const QString &address)
{
    update([&] { m_instanceUrl = address; });
}

void AuthStore::setSession(const QString &address, std::optional<QString> access,
                           std::optional<QString> refresh, std::optional<UserProfile> profile)
{
    update([&] {
        m_instanceUrl = address;
        m_accessToken = std::move(access);
        m_refreshToken = std::move(refresh);
        m_user = std::move(profile);
    });
}

void AuthStore::logout()
{
    update([&] {
        m_user.reset();
        m_accessToken.reset();
        m_refreshToken.reset();
    });
}

} // namespace calvex
