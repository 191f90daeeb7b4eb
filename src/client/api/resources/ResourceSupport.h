#pragma once

// Internal to the resource groups: the client a call runs on, and the JSON body helpers.

#include "client/api/ApiClient.h"
#include "client/api/ApiError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace calvex::detail {

// The client of a group, checked once when a call starts. A group whose client has gone fails the
// call like a request that never reached the server.
inline ApiClient *requireClient(const QPointer<ApiClient> &client)
{
    if (!client)
        throw TransportError(QStringLiteral("[API] no REST client"));
    return client.data();
}

// Body fields: absent values are left out altogether, never sent as null.
inline void put(QJsonObject &body, const char *key, const std::optional<QString> &value)
{
    if (value)
        body.insert(QLatin1String(key), *value);
}

inline void putNonEmpty(QJsonObject &body, const char *key, const QString &value)
{
    if (!value.isEmpty())
        body.insert(QLatin1String(key), value);
}

inline void putList(QJsonObject &body, const char *key, const QStringList &values)
{
    if (!values.isEmpty())
        body.insert(QLatin1String(key), QJsonArray::fromStringList(values));
}

} // namespace calvex::detail
