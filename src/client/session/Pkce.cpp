/*
 * Draws random bytes and turns them into URL-safe text: the verifier and state directly, the
 * challenge by hashing the verifier's text.
 */
#include "client/session/Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace calvex {

namespace {
QByteArray secureRandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    auto *words = reinterpret_cast<quint32 *>(bytes.data());
    // The generator fills whole 4-byte words, so count must be a multiple of 4: 32 bytes take 8
    // words, and a remainder would stay uninitialized.
    QRandomGenerator::system()->generate(words, words + count / 4);
    return bytes;
}
} // namespace

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString codeChallengeFor(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

PkceValues makePkceValues()
{
    PkceValues values;
    values.verifier = base64Url(secureRandomBytes(32));
    values.challenge = codeChallengeFor(values.verifier);
    values.state = base64Url(secureRandomBytes(16));
    return values;
}

} // namespace calvex
