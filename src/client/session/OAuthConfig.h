#pragma once

#include <QString>

namespace calvex {

// The settings of the token client for one server.
struct OAuthConfig
{
    QString baseUrl; // normalised server address
    QString clientId;
    // The loopback callback of the sign-in in progress; refreshes never send it.
    QString redirectUri = QStringLiteral("http://127.0.0.1:0/callback");
    QString scopes = QStringLiteral("read write");
};

} // namespace calvex
