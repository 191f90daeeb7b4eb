#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace calvex {

// The user's settings on the server. Read with camelCase keys; written back (only the changed
// fields) with snake_case keys, see toPatch().
struct UserSettings
{
    std::optional<bool> emailDigestEnabled;
    std::optional<int> emailDigestInterval; // minutes: 15, 30, 60 or 240
    std::optional<bool> showMessagePreview;
    std::optional<bool> dndEnabled;
    std::optional<QString> dndStart; // "HH:MM"
    std::optional<QString> dndEnd;
    std::optional<bool> mentionsBypassDnd;
    QJsonObject extra;

    static UserSettings fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    void merge(const QJsonObject &patch);

    // Quiet hours as shown: "22:00" and "08:00" when the server has none.
    QString effectiveDndStart() const;
    QString effectiveDndEnd() const;
};

// "emailDigestEnabled" -> "email_digest_enabled": each capital becomes "_" and its lower case.
QString toSnakeCase(const QString &key);
// A settings change, camelCase keys as the record has them, as the PATCH body: keys in snake_case,
// absent (undefined) values left out.
QJsonObject snakeCaseKeys(const QJsonObject &changes);

// A text snippet stored as a document, attached to the next message.
struct Snippet
{
    QString id;
    std::optional<QString> name;
    std::optional<qint64> size;
    std::optional<QString> contentType;
    QJsonObject extra;

    static Snippet fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// The instance configuration, read before sign-in.
struct InstanceConfig
{
    QString clientId;
    std::optional<QString> cableUrl;
    QJsonObject extra;

    static InstanceConfig fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// The reply of a file upload: its `id` is the attachment id to send with the message.
struct UploadReply
{
    QString id;
    QJsonObject extra;

    static UploadReply fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

} // namespace calvex
