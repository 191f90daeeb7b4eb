#include "client/session/InstanceUrl.h"

#include <QHostAddress>

namespace calvex {

namespace {

// The host part of an address typed without a scheme: up to the port, path, query or fragment.
QString hostOf(const QString &address)
{
    qsizetype end = address.size();
    for (const QChar stop : {QLatin1Char(':'), QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = address.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    return address.left(end);
}

// Plain http is for this machine and private networks, named by an address, not by a name that
// only begins like one ("localhost.example.com", "10.example.org").
bool isLocalHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress ip(host);
    if (ip.protocol() != QAbstractSocket::IPv4Protocol || host.count(QLatin1Char('.')) != 3)
        return false;
    for (const char *prefix : {"127.", "0.0.0.0", "192.168.", "10."})
        if (host.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

QString normalizeInstanceUrl(const QString &address)
{
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (address.startsWith(scheme, Qt::CaseInsensitive))
            return scheme + address.mid(scheme.size());
    }
    if (isLocalHost(hostOf(address)))
        return QStringLiteral("http://") + address;
    return QStringLiteral("https://") + address;
}

} // namespace calvex
