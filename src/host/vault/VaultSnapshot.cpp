/*
 * Turns the vault's clients into an encrypted, authenticated snapshot and back. Sealing encodes
 * the records as JSON, encrypts them and puts the header and nonce in front; opening checks the
 * header, decrypts, and parses the JSON only once authentication has passed. Both directions use
 * the same header bytes as associated data and must agree on the layout. The functions keep no
 * state of their own and do no file access.
 */
#include "host/vault/VaultSnapshot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <sodium.h>

namespace calvex::vault {

namespace {

QByteArray header()
{
    // The explicit length leaves out the terminating zero of the character array. With the version
    // the header is 8 + 2 = 10 bytes.
    QByteArray h(snapshot::magic, snapshot::magicLength);
    char version[2];
    qToBigEndian<quint16>(snapshot::version, version);
    h.append(version, 2);
    return h;
}

// Builds nested objects: client, then key, then record. A client "web" whose key "k" holds the
// bytes "hi" becomes {"clients":{"web":{"k":{"value":"aGk="}}}}. A client without records is
// written as an empty object, so it survives a reload.
QByteArray encodeRecords(const VaultClients &clients)
{
    QJsonObject root;
    QJsonObject clientsJson;
    for (auto c = clients.begin(); c != clients.end(); ++c) {
        QJsonObject records;
        for (auto r = c->begin(); r != c->end(); ++r) {
            // Base64, because a value may be arbitrary bytes and a JSON string can only hold text.
            QJsonObject record{{QStringLiteral("value"), QString::fromLatin1(r->value.toBase64())}};
            // Left out when the record does not expire; decodeRecords() reads a missing field that
            // way. A double holds whole numbers exactly up to 2^53, far above present-day
            // millisecond times.
            if (r->expiresAtMs)
                record.insert(QStringLiteral("expiresAt"), double(*r->expiresAtMs));
            records.insert(r.key(), record);
        }
        clientsJson.insert(c.key(), records);
    }
    root.insert(QStringLiteral("clients"), clientsJson);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

VaultClients decodeRecords(const QByteArray &plain)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(plain, &error);
    // Only a document that is not a JSON object is refused. Further in, a missing or wrongly typed
    // value reads as an empty one.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw SnapshotError(QStringLiteral("vault snapshot records are malformed"));
    VaultClients clients;
    const QJsonObject clientsJson = doc.object().value(QStringLiteral("clients")).toObject();
    for (auto c = clientsJson.begin(); c != clientsJson.end(); ++c) {
        // Created before its records are read, so that a client with none is kept.
        ClientRecords &records = clients[c.key()];
        const QJsonObject recordsJson = c.value().toObject();
        for (auto r = recordsJson.begin(); r != recordsJson.end(); ++r) {
            const QJsonObject record = r.value().toObject();
            VaultRecord out;
            out.value = QByteArray::fromBase64(record.value(QStringLiteral("value")).toString().toLatin1());
            if (record.contains(QStringLiteral("expiresAt")))
                out.expiresAtMs = qint64(record.value(QStringLiteral("expiresAt")).toDouble());
            records.insert(r.key(), out);
        }
    }
    return clients;
}

void requireSodium()
{
    // May be called repeatedly: libsodium returns 1 when it is already initialised, and only a
    // negative result is a failure.
    if (sodium_init() < 0)
        throw SnapshotError(QStringLiteral("libsodium could not be initialised"));
}

} // namespace

QByteArray sealSnapshot(const VaultClients &clients, const QByteArray &key)
{
    requireSodium();
    // The cipher takes a bare pointer and reads a fixed number of bytes, so a shorter key would be
    // read past its end.
    if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        throw SnapshotError(QStringLiteral("vault key has the wrong length"));
    QByteArray plain = encodeRecords(clients);
    const QByteArray ad = header();
    QByteArray nonce(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, Qt::Uninitialized);
    // A fresh nonce for each seal, since the same key is used for save after save and a nonce must
    // not repeat under one key. At 24 bytes it is long enough to be picked at random.
    randombytes_buf(nonce.data(), size_t(nonce.size()));

    // Room for the 16-byte tag that the cipher appends. 100 bytes of JSON give 116 here and a file
    // of 10 + 24 + 116 = 150 bytes.
    QByteArray cipher(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char *>(cipher.data()), &cipherLength,
        reinterpret_cast<const unsigned char *>(plain.constData()), quint64(plain.size()),
        reinterpret_cast<const unsigned char *>(ad.constData()), quint64(ad.size()), nullptr,
        reinterpret_cast<const unsigned char *>(nonce.constData()),
        reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(plain.data(), size_t(plain.size()));
    cipher.resize(qsizetype(cipherLength));
    return ad + nonce + cipher;
}

VaultClients openSnapshot(const QByteArray &file, const QByteArray &key)
{
    requireSodium();
    constexpr int nonceLength = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr int tagLength = crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // Checked before the minimum length, so a short foreign file is reported as not a snapshot
    // rather than as a truncated one.
    if (file.size() < snapshot::magicLength ||
        !file.startsWith(QByteArray(snapshot::magic, snapshot::magicLength)))
        throw SnapshotError(QStringLiteral("not a vault snapshot"));
    // At least 10 + 24 + 16 = 50 bytes. The offsets and subtractions below rely on this: exactly
    // 50 leaves a plaintext of length zero, not a negative one.
    if (file.size() < snapshot::headerLength + nonceLength + tagLength)
        throw SnapshotError(QStringLiteral("vault snapshot is truncated"));
    const quint16 version = qFromBigEndian<quint16>(file.constData() + snapshot::magicLength);
    // Tested before decrypting, so that an unknown version gets its own message instead of the one
    // for a wrong password.
    if (version != snapshot::version)
        throw SnapshotError(QStringLiteral("unsupported vault snapshot version %1").arg(version));
    if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        throw SnapshotError(QStringLiteral("vault key has the wrong length"));

    const QByteArray ad = file.left(snapshot::headerLength);
    const char *nonce = file.constData() + snapshot::headerLength;
    const char *cipher = nonce + nonceLength;
    // Still includes the tag: a file of 150 bytes gives 116, and the plaintext buffer gets 100.
    const qsizetype cipherLength = file.size() - snapshot::headerLength - nonceLength;
    QByteArray plain(cipherLength - tagLength, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    // A non-zero result means the tag did not match. A wrong key and altered bytes look the same
    // at this point, hence the shared message.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(plain.data()), &plainLength, nullptr,
            reinterpret_cast<const unsigned char *>(cipher), quint64(cipherLength),
            reinterpret_cast<const unsigned char *>(ad.constData()), quint64(ad.size()),
            reinterpret_cast<const unsigned char *>(nonce),
            reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        throw SnapshotError(
            QStringLiteral("snapshot could not be decrypted: wrong password or damaged file"));
    plain.resize(qsizetype(plainLength));
    VaultClients clients = decodeRecords(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return clients;
}

} // namespace calvex::vault
