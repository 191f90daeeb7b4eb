#include "client/api/resources/ResourcePaths.h"

#include <QUrl>

namespace calvex {

QString encodeComponent(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!'()*")));
}

QString apiPath(const QString &rest)
{
    return QLatin1String(apiPrefix) + rest;
}

void addQuery(QString &query, const char *name, const QString &value)
{
    if (!query.isEmpty())
        query.append(u'&');
    query.append(QLatin1String(name));
    query.append(u'=');
    query.append(encodeComponent(value));
}

QString withQuery(const QString &path, const QString &query)
{
    return query.isEmpty() ? path : path + u'?' + query;
}

} // namespace calvex
