#pragma once

#include <QByteArray>
#include <QString>

#include <sodium.h>

namespace calvex::updater {

// A minisign (Ed25519) public key: its 8-byte key id and the 32-byte key.
struct MinisignPublicKey
{
    QByteArray keyId;
    QByteArray key;

    // From the build setting: the base64 text of the two-line public-key file, or the key line of
    // that file by itself. Throws HostError when it is neither.
    static MinisignPublicKey parse(const QString &text);
};

// A minisign signature file: the signature of the data (over the data itself, or over its
// BLAKE2b-512 hash for a "prehashed" signature), the trusted comment, and the global signature that
// binds the trusted comment to the data's signature.
struct MinisignSignature
{
    bool prehashed = false;
    QByteArray keyId;
    QByteArray signature;
    QString trustedComment;
    QByteArray globalSignature;

    // Throws HostError when `text` is not a minisign signature file.
    static MinisignSignature parse(const QString &text);
};

// Checks data against a signature as it streams past: feed every byte with update() and call
// finish(), which throws HostError unless both the signature and the trusted comment's signature
// hold for `key`. A prehashed signature costs one hash over the data and no copy; a legacy one keeps
// the data until finish().
class MinisignVerifier
{
public:
    // Throws HostError when the signature was made by another key.
    MinisignVerifier(const MinisignPublicKey &key, MinisignSignature signature);

    void update(const char *data, qsizetype size);
    void finish();

private:
    MinisignPublicKey m_key;
    MinisignSignature m_signature;
    crypto_generichash_state m_hash;
    QByteArray m_data;
    bool m_finished = false;
};

// The whole file at `path` checked with a MinisignVerifier. Throws HostError.
void verifyFile(const QString &path, const MinisignSignature &signature, const MinisignPublicKey &key);

} // namespace calvex::updater
