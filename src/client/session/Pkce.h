#pragma once

#include <QByteArray>
#include <QString>

namespace calvex {

// The proof-key values of one sign-in: a 43-character verifier from 32 random bytes, its S256
// challenge (43 characters) and a 22-character state from 16 random bytes.
struct PkceValues
{
    QString verifier;
    QString challenge;
    QString state;
};

// base64url without the trailing "=".
QString base64Url(const QByteArray &bytes);
// SHA-256 of the verifier's UTF-8 bytes, base64url.
QString codeChallengeFor(const QString &verifier);
// Fresh values from the system's secure random source.
PkceValues makePkceValues();

} // namespace calvex
