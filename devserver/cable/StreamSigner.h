#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace devserver {

// Signs stream names for the "$pubsub" cable channel. A signed name is the only credential a
// mission-stream subscriber shows, so it is an HMAC-SHA256 over the base64 of the name under a key
// drawn at random for each server process: "base64(name)--hexdigest". Names from an earlier process
// stop verifying, exactly as if the server had rotated its secret.
class StreamSigner
{
public:
    StreamSigner();
    explicit StreamSigner(QByteArray key);

    QString sign(const QString &streamName) const;
    // The stream name inside a signed name, or nothing when the signature does not match.
    std::optional<QString> verify(const QString &signedName) const;

private:
    QByteArray digest(const QByteArray &data) const;
    QByteArray m_key;
};

} // namespace devserver
