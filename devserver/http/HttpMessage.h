/*
 * Plain value types for one HTTP exchange, with no parsing or socket work of their own. A request
 * is filled in stages: the parser sets the message fields, and the route parameters and user are
 * added later. Responses are mostly built by the static helpers, which set status, body and
 * Content-Type together, and can then be adjusted with setHeader().
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace devserver {

struct HttpRequest
{
    QByteArray method;
    QByteArray target;  // as on the request line
    QString path;       // percent-decoded, without the query
    QByteArray rawPath; // as sent
    QUrlQuery query;
    QByteArray rawQuery;
    QByteArray version;                           // "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    QHash<QString, QString> params; // route parameters, percent-decoded (set by the router)
    QString userId;                 // the bearer's user, set for authenticated API routes
    QByteArray peerAddress;

    // Compares exactly, so the argument must be in lower case like the stored names. With repeated
    // fields the first wins. An absent field and an empty one both give an empty result;
    // hasHeader() tells them apart.
    QByteArray header(const QByteArray &lowerCaseName) const
    {
        for (const auto &h : headers)
            if (h.first == lowerCaseName)
                return h.second;
        return {};
    }
    bool hasHeader(const QByteArray &lowerCaseName) const
    {
        for (const auto &h : headers)
            if (h.first == lowerCaseName)
                return true;
        return false;
    }
    // Decodes percent sequences only. A "+" has already been turned into "%20" by the parser, so
    // it arrives here as a blank.
    QString queryValue(const QString &key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    bool hasQuery(const QString &key) const { return query.hasQueryItem(key); }
};

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Replaces the value of an existing header whatever the case of its name, so setting
    // Content-Type after json() or html() does not add a second one. It returns the response
    // itself so that calls can be chained.
    HttpResponse &setHeader(const QByteArray &name, const QByteArray &value)
    {
        for (auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                h.second = value;
                return *this;
            }
        headers.append({name, value});
        return *this;
    }
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }

    static HttpResponse json(int status, const QJsonDocument &doc)
    {
        HttpResponse r;
        r.status = status;
        r.body = doc.toJson(QJsonDocument::Compact);
        r.setHeader("Content-Type", "application/json; charset=utf-8");
        return r;
    }
    static HttpResponse json(const QJsonObject &object, int status = 200)
    {
        return json(status, QJsonDocument(object));
    }
    static HttpResponse json(const QJsonArray &array, int status = 200)
    {
        return json(status, QJsonDocument(array));
    }
    // The error body every refusal carries: {"error": message, "status": status}.
    static HttpResponse error(int status, const QString &message, const QJsonObject &details = {})
    {
        // The details go in first, so "error" and "status" replace any details of the same name
        // and the body's status agrees with the status line.
        QJsonObject body = details;
        body.insert(QStringLiteral("error"), message);
        body.insert(QStringLiteral("status"), status);
        return json(body, status);
    }
    static HttpResponse html(int status, const QString &page)
    {
        HttpResponse r;
        r.status = status;
        r.body = page.toUtf8();
        r.setHeader("Content-Type", "text/html; charset=utf-8");
        return r;
    }
    static HttpResponse redirect(const QByteArray &location, int status = 302)
    {
        HttpResponse r;
        r.status = status;
        r.setHeader("Location", location);
        return r;
    }
    // A 204 reply has no body, so no Content-Type is set either.
    static HttpResponse noContent()
    {
        HttpResponse r;
        r.status = 204;
        return r;
    }
};

// The text for the status line; a code missing from its table gets the generic "Status".
QByteArray reasonPhrase(int status);

} // namespace devserver
