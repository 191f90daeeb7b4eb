#pragma once

#include "host/HostFatalError.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace calvex::vault {

// A failure the host cannot run past: the salt file is unusable or the key cannot be derived.
// The app entry turns it into a fatal exit; it never silently regenerates the salt, since that
// would lock the user out of every snapshot written with the old one.
class VaultFatalError : public HostFatalError
{
public:
    explicit VaultFatalError(const QString &message) : HostFatalError(message) {}
};

// These constants bind stored data: a snapshot opens only with the same password, salt file and
// derivation parameters it was written with.
inline constexpr int saltLength = 32;
inline constexpr int keyLength = 32;
inline constexpr quint32 argonMemoryKiB = 19456;
inline constexpr quint32 argonTimeCost = 2;
inline constexpr quint32 argonLanes = 1;
inline const QString saltFileName = QStringLiteral("salt.txt");

// Reads the 32-byte salt at `saltPath`, or creates it from the system's secure random source when
// the file does not exist. Any other length, or a failed read or write, throws VaultFatalError.
QByteArray loadOrCreateSalt(const QString &saltPath);

// Argon2id v0x13, 19456 KiB, t = 2, one lane, no secret, no associated data, 32-byte output.
// Throws VaultFatalError when the derivation fails. Takes tens of milliseconds: call it off the
// interface thread.
QByteArray deriveVaultKey(const QByteArray &passwordUtf8, const QByteArray &salt);

} // namespace calvex::vault
