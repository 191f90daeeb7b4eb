#include "client/realtime/workspace/CableAddress.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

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

} // namespace

QString defaultCableAddress(const QString &baseUrl)
{
    return appendPath(toWebSocketScheme(baseUrl), QStringLiteral("/cable"));
}

QString cableAddressFor(const QString &baseUrl, const QString &cableUrl)
{
    if (cableUrl.isEmpty())
        return defaultCableAddress(baseUrl);
    if (hasScheme(cableUrl, QLatin1String("ws://")) || hasScheme(cableUrl, QLatin1String("wss://")))
        return cableUrl;
    // A full web address is the same endpoint over WebSocket; taking it as a path would give an
    // address like "ws://host/https://host/cable" that can never connect.
    if (hasScheme(cableUrl, QLatin1String("http://")) || hasScheme(cableUrl, QLatin1String("https://")))
        return toWebSocketScheme(cableUrl);
    return appendPath(toWebSocketScheme(baseUrl), cableUrl);
}

QCoro::Task<QString> resolveCableAddress(QNetworkAccessManager &network, QString baseUrl, int timeoutMs)
{
    QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/calvex/api/v1/oauth_config")));
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        co_return defaultCableAddress(baseUrl);
    const QJsonObject config = QJsonDocument::fromJson(reply->readAll()).object();
    co_return cableAddressFor(baseUrl, config.value(QStringLiteral("cableUrl")).toString());
}

} // namespace calvex
