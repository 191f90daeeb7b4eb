#include "client/session/InstanceUrl.h"

namespace calvex {

QString normalizeInstanceUrl(const QString &address)
{
    if (address.startsWith(QLatin1String("http")))
        return address;
    for (const char *local : {"localhost", "127.", "0.0.0.0", "192.168.", "10."})
        if (address.startsWith(QLatin1String(local)))
            return QStringLiteral("http://") + address;
    return QStringLiteral("https://") + address;
}

} // namespace calvex
