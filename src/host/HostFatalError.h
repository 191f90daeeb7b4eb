#pragma once

#include <QString>

#include <stdexcept>

namespace calvex {

// A failure after which the host cannot go on (the local-data directory, the vault's salt file,
// the key derivation). The app entry reports it and stops the process.
class HostFatalError : public std::runtime_error
{
public:
    explicit HostFatalError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace calvex
