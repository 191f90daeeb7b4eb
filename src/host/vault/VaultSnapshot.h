#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace calvex::vault {

struct VaultRecord
{
    QByteArray value;
    std::optional<qint64> expiresAtMs; // absent: never expires

    bool expired(qint64 nowMs) const { return expiresAtMs && *expiresAtMs <= nowMs; }
    bool operator==(const VaultRecord &) const = default;
};

using ClientRecords = QMap<QString, VaultRecord>;
using VaultClients = QMap<QString, ClientRecords>;

// A snapshot that is not ours, of a version we do not know, or that fails to authenticate.
class SnapshotError : public std::runtime_error
{
public:
    explicit SnapshotError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The snapshot file: magic "CLVXHOLD", a big-endian 16-bit version (1), a 24-byte nonce, then the
// XChaCha20-Poly1305 ciphertext of the records (JSON, values in base64) with the magic and version
// as associated data, so a changed header fails authentication like changed records do.
namespace snapshot {
inline constexpr char magic[] = "CLVXHOLD";
inline constexpr int magicLength = 8;
inline constexpr quint16 version = 1;
inline constexpr int headerLength = magicLength + 2;
} // namespace snapshot

QByteArray sealSnapshot(const VaultClients &clients, const QByteArray &key);
// Throws SnapshotError; never returns records it could not authenticate.
VaultClients openSnapshot(const QByteArray &file, const QByteArray &key);

} // namespace calvex::vault
