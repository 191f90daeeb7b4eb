/*
 * Parses minisign public keys and signatures and checks data against them with libsodium. The two
 * parse functions cut decoded base64 into fixed-size fields. A MinisignVerifier then takes a key
 * and a signature, refuses differing key ids at once, receives the data in order through update()
 * and gives its verdict in finish(); verifyFile() drives that sequence for a file on disk.
 * Failures are thrown through fail(), so a normal return from finish() is the sign of success.
 */
#include "host/updater/Minisign.h"

#include "host/HostOperations.h"

#include <QFile>
#include <QStringList>

namespace calvex::updater {

namespace {

// A decoded key is 2 algorithm bytes, these 8 and 32 key bytes, 42 in all; a decoded signature is
// 2 + 8 + 64 = 74.
constexpr qsizetype keyIdBytes = 8;
constexpr QLatin1StringView trustedPrefix("trusted comment: ");

[[noreturn]] void fail(const QString &why)
{
    throw HostError(why);
}

// One character outside the base64 alphabet empties the whole result; the callers catch that by
// testing the size or the line count.
QByteArray strictBase64(const QString &text)
{
    const auto result =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}

QStringList lines(const QString &text)
{
    QStringList out = text.split(QLatin1Char('\n'));
    for (QString &line : out)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // Only trailing blank lines go. One in the middle stays and changes the count that the parsers
    // test.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

void ensureSodium()
{
    // sodium_init() returns 1 when it has already run, so calling it for each verifier does no
    // harm; only a negative result is a failure.
    if (sodium_init() < 0)
        fail(QStringLiteral("the signature check could not start"));
}

} // namespace

MinisignPublicKey MinisignPublicKey::parse(const QString &text)
{
    // The algorithm bytes "Ed" encode to base64 starting with "RW", while a file starting with
    // "untrusted" encodes to "dW", so the first two characters tell the forms apart.
    QString keyLine = text.trimmed();
    // The whole key file in base64: its second line is the key.
    if (!keyLine.startsWith(QLatin1String("RW"))) {
        const QStringList fileLines = lines(QString::fromUtf8(strictBase64(keyLine)));
        // Any other shape leaves keyLine empty, which then fails the size test below.
        keyLine = fileLines.size() == 2 && fileLines[0].startsWith(QLatin1String("untrusted comment:"))
                      ? fileLines[1]
                      : QString();
    }
    const QByteArray raw = strictBase64(keyLine);
    if (raw.size() != 2 + keyIdBytes + crypto_sign_PUBLICKEYBYTES || !raw.startsWith("Ed"))
        fail(QStringLiteral("the update key is not a minisign public key"));
    return {raw.mid(2, keyIdBytes), raw.mid(2 + keyIdBytes)};
}

MinisignSignature MinisignSignature::parse(const QString &text)
{
    const QStringList l = lines(text);
    if (l.size() != 4 || !l[0].startsWith(QLatin1String("untrusted comment:")) ||
        !l[2].startsWith(trustedPrefix))
        fail(QStringLiteral("the package signature is not a minisign signature"));
    const QByteArray raw = strictBase64(l[1]);
    const QByteArray global = strictBase64(l[3]);
    if (raw.size() != 2 + keyIdBytes + crypto_sign_BYTES || global.size() != crypto_sign_BYTES)
        fail(QStringLiteral("the package signature is not a minisign signature"));
    MinisignSignature signature;
    // The two algorithm names differ only in case, so this comparison must stay case-sensitive.
    const QByteArray algorithm = raw.left(2);
    if (algorithm == "ED")
        signature.prehashed = true;
    else if (algorithm != "Ed")
        fail(QStringLiteral("the package signature uses an unknown algorithm"));
    signature.keyId = raw.mid(2, keyIdBytes);
    signature.signature = raw.mid(2 + keyIdBytes);
    // Kept without its prefix, because the global signature covers only the comment's text;
    // finish() needs exactly these characters.
    signature.trustedComment = l[2].mid(trustedPrefix.size());
    signature.globalSignature = global;
    return signature;
}

MinisignVerifier::MinisignVerifier(const MinisignPublicKey &key, MinisignSignature signature)
    : m_key(key), m_signature(std::move(signature))
{
    ensureSodium();
    if (m_signature.keyId != m_key.keyId)
        fail(QStringLiteral("the package was signed with another key"));
    // The digest length given here must equal the one passed to crypto_generichash_final() in
    // finish().
    if (m_signature.prehashed)
        crypto_generichash_init(&m_hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void MinisignVerifier::update(const char *data, qsizetype size)
{
    if (m_signature.prehashed)
        crypto_generichash_update(&m_hash, reinterpret_cast<const unsigned char *>(data), size_t(size));
    else
        m_data.append(data, size);
}

void MinisignVerifier::finish()
{
    // The flag is set before the check, so a failed run counts too. A second run would find the
    // hash state used up or m_data moved away.
    if (std::exchange(m_finished, true))
        fail(QStringLiteral("the signature check has already run"));
    const auto *pk = reinterpret_cast<const unsigned char *>(m_key.key.constData());
    QByteArray message;
    if (m_signature.prehashed) {
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&m_hash, reinterpret_cast<unsigned char *>(message.data()),
                                 size_t(message.size()));
    } else {
        message = std::move(m_data);
    }
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char *>(m_signature.signature.constData()),
            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), pk) != 0)
        fail(QStringLiteral("the package's signature does not match it"));
    // The signed message is the 64 signature bytes followed by the comment in UTF-8, so neither
    // can be exchanged without the other.
    const QByteArray signed_ = m_signature.signature + m_signature.trustedComment.toUtf8();
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char *>(m_signature.globalSignature.constData()),
            reinterpret_cast<const unsigned char *>(signed_.constData()), size_t(signed_.size()), pk) != 0)
        fail(QStringLiteral("the signature's trusted comment has been altered"));
}

void verifyFile(const QString &path, const MinisignSignature &signature, const MinisignPublicKey &key)
{
    MinisignVerifier verifier(key, signature);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        // Reads 1 MiB at a time: a file of 2.5 MiB takes three updates, and the fourth read
        // returns 0. Only the n bytes just read are passed on, since the buffer starts
        // uninitialized.
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        if (n == 0)
            break;
        verifier.update(buffer.constData(), n);
    }
    verifier.finish();
}

} // namespace calvex::updater
