/*
 * Makes release keys and signature texts in minisign's format, either by running the minisign
 * program or with libsodium. The two key makers fill different fields of SigningKey, so a key must
 * go to its matching signer: minisignSign needs the key file, ownSign the raw key and id. Key
 * making and minisign runs report failure by empty results, which callers have to check.
 */
#include "ReleaseSigning.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sodium.h>

namespace {

bool run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("minisign"), arguments);
    // Closing standard input gives any prompt an end of file, so minisign can't wait for an
    // answer.
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SigningKey minisignKey(const QString &dir)
{
    SigningKey key;
    const QString pk = QDir(dir).filePath(QStringLiteral("release.pub"));
    key.secretKeyFile = QDir(dir).filePath(QStringLiteral("release.key"));
    if (run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("-p"), pk,
             QStringLiteral("-s"), key.secretKeyFile}))
        key.publicKeySetting = QString::fromLatin1(readFile(pk).toBase64());
    return key;
}

QString minisignSign(const SigningKey &key, const QString &file, const QString &trustedComment, bool legacy)
{
    QStringList arguments{
        QStringLiteral("-S"), QStringLiteral("-s"), key.secretKeyFile, QStringLiteral("-m"), file,
        QStringLiteral("-t"), trustedComment};
    if (legacy)
        arguments << QStringLiteral("-l");
    if (!run(arguments))
        return {};
    return QString::fromUtf8(readFile(file + QStringLiteral(".minisig")));
}

SigningKey ownKey()
{
    if (sodium_init() < 0)
        return {};
    SigningKey key;
    key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(key.publicKey.data()),
                        reinterpret_cast<unsigned char *>(key.secretKey.data()));
    key.keyId.resize(8);
    randombytes_buf(key.keyId.data(), size_t(key.keyId.size()));
    // The key line is 2 + 8 + 32 = 42 bytes before base64. The setting then encodes the whole
    // two-line file once more.
    const QByteArray line = QByteArray("Ed") + key.keyId + key.publicKey;
    const QByteArray file = "untrusted comment: own test key\n" + line.toBase64() + "\n";
    key.publicKeySetting = QString::fromLatin1(file.toBase64());
    return key;
}

QString ownSign(const SigningKey &key, const QByteArray &data, const QString &trustedComment, bool legacy)
{
    const auto sign = [&key](const QByteArray &message) {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()),
                             size_t(message.size()),
                             reinterpret_cast<const unsigned char *>(key.secretKey.constData()));
        return signature;
    };
    QByteArray message = data;
    // The prehashed form signs the 64-byte BLAKE2b hash. Resizing detaches message from data, so
    // the hash still reads the original bytes.
    if (!legacy) {
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char *>(message.data()), size_t(message.size()),
                           reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
                           nullptr, 0);
    }
    const QByteArray signature = sign(message);
    // The second signature covers the first one followed by the trusted comment, so a changed
    // comment no longer verifies.
    const QByteArray global = sign(signature + trustedComment.toUtf8());
    // 2 + 8 + 64 = 74 bytes; the two letters tell the verifier whether the data was hashed first.
    const QByteArray line = QByteArray(legacy ? "Ed" : "ED") + key.keyId + signature;
    return QStringLiteral("untrusted comment: signature from our own signer\n%1\ntrusted comment: %2\n%3\n")
        .arg(QString::fromLatin1(line.toBase64()), trustedComment, QString::fromLatin1(global.toBase64()));
}
