/*
 * Builds the JSON text of the frames the server writes to clients. Each function fills a small
 * object and passes it through compact(), which gives UTF-8 without line breaks.
 */
#include "CableFrames.h"

#include <QJsonDocument>

namespace devserver::cable {

namespace {
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

QByteArray welcomeFrame()
{
    return compact({{"type", "welcome"}});
}

QByteArray pingFrame(qint64 epochSeconds)
{
    return compact({{"type", "ping"}, {"message", epochSeconds}});
}

QByteArray confirmFrame(const QString &identifier)
{
    return compact({{"identifier", identifier}, {"type", "confirm_subscription"}});
}

QByteArray rejectFrame(const QString &identifier)
{
    return compact({{"identifier", identifier}, {"type", "reject_subscription"}});
}

QByteArray disconnectFrame(const QString &reason, bool reconnect)
{
    return compact({{"type", "disconnect"}, {"reason", reason}, {"reconnect", reconnect}});
}

// This frame has no "type": Action Cable clients take it as data for the subscription named by the
// identifier.
QByteArray messageFrame(const QString &identifier, const QJsonObject &message)
{
    return compact({{"identifier", identifier}, {"message", message}});
}

} // namespace devserver::cable
