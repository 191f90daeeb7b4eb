/*
 * Turns a stream name into a signed text and back, keeping no record of what was signed: verify()
 * recomputes the HMAC over the base64 part with the same key and compares. A name therefore
 * verifies only with a signer that holds the key it was signed with.
 */
#include "StreamSigner.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace devserver {

namespace {

// Compares without an early exit, so the time taken tells nothing about how many bytes matched.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray randomKey()
{
    // The 32 bytes are filled as eight 32-bit words, so the length must stay a multiple of four.
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(key.data()),
                                         reinterpret_cast<quint32 *>(key.data() + key.size()));
    return key;
}

} // namespace

StreamSigner::StreamSigner() : m_key(randomKey()) {}

StreamSigner::StreamSigner(QByteArray key) : m_key(std::move(key)) {}

QByteArray StreamSigner::digest(const QByteArray &data) const
{
    return QMessageAuthenticationCode::hash(data, m_key, QCryptographicHash::Sha256).toHex();
}

QString StreamSigner::sign(const QString &streamName) const
{
    const QByteArray data = streamName.toUtf8().toBase64();
    return QString::fromLatin1(data + "--" + digest(data));
}

std::optional<QString> StreamSigner::verify(const QString &signedName) const
{
    const QByteArray text = signedName.toLatin1();
    if (signedName.size() != text.size())
        return std::nullopt; // not Latin-1: cannot be ours
    // Neither standard base64 nor hex contains "-", so the last "--" is the separator sign()
    // wrote. The test below refuses a missing separator (-1) as well as an empty data part (0).
    const qsizetype cut = text.lastIndexOf("--");
    if (cut <= 0)
        return std::nullopt;
    const QByteArray data = text.left(cut);
    // The signature is checked over the base64 text as received, before anything is decoded, so
    // only data signed under this key reaches the decoder.
    if (!constantTimeEquals(text.mid(cut + 2), digest(data)))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QString::fromUtf8(*decoded);
}

} // namespace devserver
