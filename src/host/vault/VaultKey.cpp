#include "host/vault/VaultKey.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <argon2.h>
#include <sodium.h>

namespace calvex::vault {

namespace {

QByteArray readSalt(QFile &file, const QString &saltPath)
{
    if (!file.open(QIODevice::ReadOnly))
        throw VaultFatalError(
            QStringLiteral("could not read the vault salt file %1: %2").arg(saltPath, file.errorString()));
    // Read one byte more than needed, so an over-long file is caught without reading it whole.
    const QByteArray salt = file.read(saltLength + 1);
    if (salt.size() != saltLength)
        throw VaultFatalError(QStringLiteral("the vault salt file %1 must hold exactly %2 bytes")
                                  .arg(saltPath)
                                  .arg(saltLength));
    return salt;
}

} // namespace

QByteArray loadOrCreateSalt(const QString &saltPath)
{
    QFile file(saltPath);
    if (file.exists())
        return readSalt(file, saltPath);

    // The desktop app and the CLI may start together on a first run: one of them creates the salt,
    // the other waits for it and reads it, so both derive the same key.
    QLockFile lock(saltPath + QStringLiteral(".lock"));
    if (!lock.tryLock(5000))
        throw VaultFatalError(
            QStringLiteral("the vault salt file %1 is locked by another program").arg(saltPath));
    if (file.exists())
        return readSalt(file, saltPath);

    if (sodium_init() < 0)
        throw VaultFatalError(QStringLiteral("the secure random source is unavailable"));
    QByteArray salt(saltLength, Qt::Uninitialized);
    randombytes_buf(salt.data(), size_t(salt.size()));
    // Written atomically: a half-written salt would be fatal on the next start.
    QSaveFile out(saltPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(salt) != salt.size() || !out.commit())
        throw VaultFatalError(
            QStringLiteral("could not write the vault salt file %1: %2").arg(saltPath, out.errorString()));
    QFile::setPermissions(saltPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return salt;
}

QByteArray deriveVaultKey(const QByteArray &passwordUtf8, const QByteArray &salt)
{
    QByteArray key(keyLength, Qt::Uninitialized);
    const int rc = argon2_hash(argonTimeCost, argonMemoryKiB, argonLanes, passwordUtf8.constData(),
                               size_t(passwordUtf8.size()), salt.constData(), size_t(salt.size()), key.data(),
                               size_t(key.size()), nullptr, 0, Argon2_id, ARGON2_VERSION_13);
    if (rc != ARGON2_OK)
        throw VaultFatalError(QStringLiteral("vault key derivation failed: %1")
                                  .arg(QString::fromUtf8(argon2_error_message(rc))));
    return key;
}

} // namespace calvex::vault
