/*
 * Sends one HTTP request at a time and blocks the test in a local event loop until the reply
 * finishes or 30 seconds pass. The verb helpers all go through send, which joins base URL and
 * path, adds the bearer token when there is one, and copies status, body and headers out of the
 * network reply. The resulting HttpReply stands on its own, so a test can parse or search it
 * later.
 */
#pragma once

// Blocking HTTP calls for the devserver tests: one request, a local event loop, the whole reply.

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

struct HttpReply
{
    // Is 0 when no HTTP status arrived, for example on a refused connection.
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // A body that isn't JSON, or that has an array at the top, gives an empty object rather than
    // an error.
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

class HttpCall
{
public:
    explicit HttpCall(QUrl base, QString token = {}) : m_base(std::move(base)), m_token(std::move(token)) {}
    void setToken(const QString &token) { m_token = token; }

    HttpReply send(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                   const QByteArray &contentType = "application/json",
                   const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {})
    {
        // Plain concatenation keeps a path on the base URL, so path must bring its own leading
        // slash.
        QNetworkRequest request(QUrl(m_base.toString() + path));
        // A redirect comes back as it is, so a test can check the 3xx status and the Location
        // header.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!m_token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        if (!body.isEmpty() && !contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        for (const auto &h : extraHeaders)
            request.setRawHeader(h.first, h.second);
        QNetworkReply *reply = m_nam.sendCustomRequest(request, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The timer only ends the loop; after a timeout the lines below read a reply that is still
        // unfinished.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        HttpReply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.headers = reply->rawHeaderPairs();
        // Stops a request still running after the timeout; on a finished reply it has no effect.
        reply->abort();
        reply->deleteLater();
        return out;
    }
    HttpReply get(const QString &path) { return send("GET", path); }
    HttpReply post(const QString &path, const QJsonObject &body)
    {
        return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    HttpReply patch(const QString &path, const QJsonObject &body)
    {
        return send("PATCH", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    HttpReply del(const QString &path) { return send("DELETE", path); }

private:
    QUrl m_base;
    QString m_token;
    QNetworkAccessManager m_nam;
};
