#pragma once

#include <QString>
#include <QStringList>

namespace calvex {

// The shape an address must have before the host hands it to the system's default handler:
// mailto:, tel:, http: or https:, each followed by at least one word character and more text.
// Anything else (file:, javascript:, data:, custom schemes) is refused.
bool isPermittedExternalAddress(const QString &address);

// The operations the main window may call through the command bridge, by name.
bool isPermittedOperation(const QString &operation);
QStringList permittedOperations();

} // namespace calvex
