#pragma once

#include "client/state/records/Attachment.h"
#include "client/state/records/MessageBlock.h"
#include "client/state/records/Reaction.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace calvex {

class JsonTextReader;

// A message of a channel. Fields not listed here (from newer servers) stay in `extra`, so that a
// message patched by a live event or a local edit keeps every key it arrived with.
struct Message
{
    QString id;
    QString channelId;
    QString senderId;
    std::optional<QString> senderName;
    std::optional<QString> senderType;
    QString content;
    QString messageType;
    std::optional<QString> parentId;
    int threadRepliesCount = 0;
    QString createdAt;
    std::optional<QString> editedAt;
    std::optional<QString> deletedAt;
    std::optional<bool> pinned;
    std::vector<Reaction> reactions;
    std::vector<Attachment> attachments;
    QStringList mentionedActorIds;
    QStringList mentionedDocumentIds;
    std::optional<std::vector<MessageBlock>> blocks;
    std::optional<QJsonObject> metadata;
    std::optional<QString> clientId;
    // Client only: "pending" or "failed" on an optimistic copy.
    std::optional<QString> sendStatus;
    QJsonObject extra;

    static Message fromJson(const QJsonObject &json);
    // The message that `json` holds as its one object, read straight from the text with the result
    // fromJson gives on the parsed object; nullopt when the reader refuses the text (then parse it
    // with QJsonDocument: the reader refuses some valid texts) or it is not an object.
    static std::optional<Message> fromJsonText(QStringView json);
    // The same for the object at the reader's position (a message inside a larger frame).
    static bool readJsonText(Message &into, JsonTextReader &reader);
    QJsonObject toJson() const;
    // Shallow merge, as a live "message_updated" or updateMessage applies it.
    void merge(const QJsonObject &patch);

    // Displayed as an agent's message: "agent_response", or sent by "Agents::Agent".
    bool isAgentMessage() const;
    // Any sender type other than "User": the sender is an agent for the presence store.
    bool senderIsAgent() const;
    bool isSystem() const;
    bool isDeleted() const { return deletedAt.has_value(); }
    bool isEdited() const { return editedAt.has_value(); }
    bool isPinned() const { return pinned.value_or(false); }
    bool isThreadReply() const { return parentId.has_value(); }
    // metadata.visibleTo, else metadata.visible_to: the one user who may see an ephemeral notice.
    std::optional<QString> visibleTo() const;
    // metadata.pendingAttachmentIds of an optimistic copy, kept for a retry.
    QStringList pendingAttachmentIds() const;
    // createdAt in milliseconds since the epoch; 0 when it does not parse.
    qint64 createdAtMs() const;
};

// ISO 8601 text to milliseconds since the epoch (UTC when no offset is given); 0 when invalid.
qint64 parseTimeMs(const QString &text);
// Milliseconds to the client's own time form: UTC with milliseconds and a final "Z".
QString formatTimeMs(qint64 epochMs);

// A hit of message search.
struct MessageSearchHit
{
    QString id;
    QString content;
    std::optional<QString> senderName;
    std::optional<QString> channelName;
    QString channelId;
    QJsonObject extra;

    static MessageSearchHit fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

} // namespace calvex
