#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace calvex {

class JsonTextReader;

// A file attached to a message, or an entry of a channel's file list.
struct Attachment
{
    QString id;
    std::optional<QString> name;
    QString url;
    std::optional<QString> previewUrl;
    std::optional<QString> contentType;
    std::optional<qint64> size;
    QString attachableId;
    std::optional<QString> sharedBy;
    QJsonObject extra;

    static Attachment fromJson(const QJsonObject &json);
    // The object at the reader, read straight from its text into a default record (nested in messages).
    static bool readJsonText(Attachment &into, JsonTextReader &reader);
    QJsonObject toJson() const;

    bool isImage() const;
    // url and previewUrl as addresses that can be opened (see resolveServerUrl).
    QString resolvedUrl(const QString &serverUrl) const;
    QString resolvedPreviewUrl(const QString &serverUrl) const;
    // The stored document's page on the server.
    QString documentUrl(const QString &serverUrl) const;
};

// Addresses from the server may be paths on the instance: returns `address` unchanged when it is
// empty or starts with "http:", "https:", "data:" or "blob:", and `serverUrl` followed by it
// otherwise.
QString resolveServerUrl(const QString &serverUrl, const QString &address);

// The page of a stored document or deliverable: server address + "/documents/files/" + id.
QString documentFileUrl(const QString &serverUrl, const QString &documentId);

} // namespace calvex
