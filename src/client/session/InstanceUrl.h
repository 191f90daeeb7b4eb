#pragma once

#include <QString>

namespace calvex {

// The server address as the user typed it, with a scheme: "http://" in front of "localhost" and of
// loopback and private-network IPv4 addresses (127., 0.0.0.0, 192.168., 10.), "https://" in front
// of everything else. An address that already begins with "http://" or "https://", in any case,
// is left as it is but for the scheme, written in lower case. Callers pass trimmed text.
QString normalizeInstanceUrl(const QString &address);

} // namespace calvex
