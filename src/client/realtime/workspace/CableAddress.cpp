#include "client/realtime/workspace/CableAddress.h"

#include "client/api/ApiClient.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrl>

namespace calvex {

namespace {

// "http…" → "ws…", so both "http" and "https" keep their secure/insecure pairing.
QString toWebSocketScheme(const QString &address)
{
    if (address.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        return QStringLiteral("ws") + address.mid(4);
    return address;
}

// Joins a path to the base without doubling the slash when the stored base ends with one.
QString appendPath(const QString &base, const QString &path)
{
    const bool baseSlash = base.endsWith(QLatin1Char('/'));
    const bool pathSlash = path.startsWith(QLatin1Char('/'));
    if (baseSlash && pathSlash)
        return base + path.mid(1);
    if (!baseSlash && !pathSlash)
        return base + QLatin1Char('/') + path;
    return base + path;
}

bool hasScheme(const QString &address, QLatin1String scheme)
{
    return address.startsWith(scheme, Qt::CaseInsensitive);
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString cableAddressRefusal(const QString &baseUrl, const QString &address)
{
    const QUrl base(baseUrl);
    const QUrl cable(address);
    const QString scheme = cable.scheme().toLower();
    if (!cable.isValid() || cable.host().isEmpty() ||
        (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")))
        return QStringLiteral("it is not a WebSocket address");
    const bool plainLoopbackServer =
        base.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && isLoopbackHost(base.host());
    if (scheme == QLatin1String("ws") && !plainLoopbackServer)
        return QStringLiteral("it is not encrypted (ws:)");
    const bool sameHost = cable.host().compare(base.host(), Qt::CaseInsensitive) == 0;
    if (!sameHost && (scheme != QLatin1String("wss") ||
                      base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0))
        return QStringLiteral("it names another host than the server without both being encrypted");
    return {};
}

QString defaultCableAddress(const QString &baseUrl)
{
    return appendPath(toWebSocketScheme(baseUrl), QStringLiteral("/cable"));
}

QString cableAddressFor(const QString &baseUrl, const QString &cableUrl)
{
    if (cableUrl.isEmpty())
        return defaultCableAddress(baseUrl);
    QString address;
    if (hasScheme(cableUrl, QLatin1String("ws://")) || hasScheme(cableUrl, QLatin1String("wss://")))
        address = cableUrl;
    // A full web address is the same endpoint over WebSocket; taking it as a path would give an
    // address like "ws://host/https://host/cable" that can never connect.
    else if (hasScheme(cableUrl, QLatin1String("http://")) || hasScheme(cableUrl, QLatin1String("https://")))
        address = toWebSocketScheme(cableUrl);
    else
        return appendPath(toWebSocketScheme(baseUrl), cableUrl);
    // The access token travels with the cable address: the instance configuration must not be able
    // to send it elsewhere or in the clear.
    if (const QString refusal = cableAddressRefusal(baseUrl, address); !refusal.isEmpty()) {
        qWarning().noquote() << "[CALVEX-RT] the configured cable address" << address
                             << "is not used:" << refusal << "- using the default address";
        return defaultCableAddress(baseUrl);
    }
    return address;
}

QCoro::Task<QString> resolveCableAddress(QNetworkAccessManager &network, QString baseUrl, int timeoutMs)
{
    QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/calvex/api/v1/oauth_config")));
    request.setRawHeader("Accept", "application/json");
    HttpReply reply;
    try {
        reply = co_await fetchWithTimeout(network, request, "GET", std::nullopt, timeoutMs);
    } catch (const std::exception &) {
        co_return defaultCableAddress(baseUrl);
    }
    if (reply.status < 200 || reply.status >= 300)
        co_return defaultCableAddress(baseUrl);
    const QJsonObject config = QJsonDocument::fromJson(reply.body).object();
    co_return cableAddressFor(baseUrl, config.value(QStringLiteral("cableUrl")).toString());
}

} // namespace calvex
