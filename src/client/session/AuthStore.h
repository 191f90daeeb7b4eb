#pragma once

#include "client/state/records/UserProfile.h"

#include <QObject>
#include <QString>

#include <optional>

namespace calvex {

// The session of this run: who is signed in, with which tokens, on which server. Observers
// re-read it on changed(); authenticatedChanged() fires only when isAuthenticated() flips.
class AuthStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<UserProfile> &user() const { return m_user; }
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QString> &refreshToken() const { return m_refreshToken; }
    // The server address of the session, as the user typed it.
    const std::optional<QString> &instanceUrl() const { return m_instanceUrl; }

    void setTokens(std::optional<QString> access, std::optional<QString> refresh);
    void setUser(std::optional<UserProfile> profile);
    void setInstanceUrl(const QString &address);
    // A new session: the server address, the tokens it issued and whose they are (nothing while not
    // yet known), in one change, so that no observer ever sees one server's tokens beside another
    // server's address or user.
    void setSession(const QString &address, std::optional<QString> access, std::optional<QString> refresh,
                    std::optional<UserProfile> profile = std::nullopt);
    // Forgets the user and both tokens; the server address stays.
    void logout();

    // True exactly when an access token is held.
    bool isAuthenticated() const { return m_accessToken.has_value() && !m_accessToken->isEmpty(); }

Q_SIGNALS:
    void changed();
    void authenticatedChanged(bool authenticated);

private:
    template <typename Change>
    void update(Change change);

    std::optional<UserProfile> m_user;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<QString> m_instanceUrl;
};

} // namespace calvex
