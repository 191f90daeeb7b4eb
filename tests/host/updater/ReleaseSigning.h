#pragma once

// Release signatures for tests, made two ways: by Debian's minisign, as a maintainer publishes, and
// by our own code with libsodium, so that the verifier is checked against an independent signer.

#include <QByteArray>
#include <QString>

struct SigningKey
{
    // The build setting's form: base64 of the two-line public-key file.
    QString publicKeySetting;
    // For minisign: the secret key file. For our own signer: the raw keys.
    QString secretKeyFile;
    QByteArray keyId;
    QByteArray publicKey;
    QByteArray secretKey;
};

// A minisign key pair in `dir` (minisign -G, no password). Empty setting on failure.
SigningKey minisignKey(const QString &dir);
// The text of `file`'s .minisig made by minisign with that trusted comment; legacy signs the data
// itself instead of its hash. Empty on failure.
QString minisignSign(const SigningKey &key, const QString &file, const QString &trustedComment, bool legacy);

// The same with libsodium.
SigningKey ownKey();
QString ownSign(const SigningKey &key, const QByteArray &data, const QString &trustedComment, bool legacy);
