#pragma once

#include <QString>

namespace calvex {

// The server address as the user typed it, with a scheme: "http://" in front of local and
// private-network addresses, "https://" in front of everything else. An address that already
// begins with "http" is left as it is. Callers pass trimmed text.
QString normalizeInstanceUrl(const QString &address);

} // namespace calvex
