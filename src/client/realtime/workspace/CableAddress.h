#pragma once

#include <QCoroTask>
#include <QString>

class QNetworkAccessManager;

namespace calvex {

// The cable address of a workspace: the base address with its leading "http" turned into "ws"
// (so "https" becomes "wss") followed by "/cable".
QString defaultCableAddress(const QString &baseUrl);

// The cable address given the instance configuration's `cableUrl`. A ws: or wss: address is used
// unchanged; an http: or https: address gets the matching ws scheme; anything else is a path on
// the base address. Nothing (or an empty text) means the default address, and so does a full
// address that cableAddressRefusal() refuses (with a warning).
QString cableAddressFor(const QString &baseUrl, const QString &cableUrl);

// Why the full cable address `address` must not carry the access token of the server at `baseUrl`,
// or an empty text when it may: plain ws: only for a plain-http server on a loopback address, and
// another host than the server's only over wss: from an https server.
QString cableAddressRefusal(const QString &baseUrl, const QString &address);

// Reads the instance configuration ("/calvex/api/v1/oauth_config", no authentication) and answers
// the cable address it names. Every failure (transport, non-2xx, not JSON, time-out) silently
// yields the default address: the cable must still come up against a server without the key.
QCoro::Task<QString> resolveCableAddress(QNetworkAccessManager &network, QString baseUrl,
                                         int timeoutMs = 30'000);

} // namespace calvex
