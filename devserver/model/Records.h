#pragma once

// The devserver's own picture of a workspace. These are server-side rows, not wire records: the wire
// forms (camelCase, per viewer) are made by WireJson from them.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace devserver {

inline constexpr auto kUserType = "User";
inline constexpr auto kAgentType = "Agents::Agent";

struct User
{
    QString id;
    QString email;
    QString firstName;
    QString lastName;
    QString displayName;
    QString avatarUrl;
    QString presence = QStringLiteral("offline"); // online, away, offline
    QString statusEmoji;
    QString statusText;
    QJsonObject settings; // camelCase keys, as GET /settings answers them
};

struct Agent
{
    QString id;
    QString displayName;
    QString model;
    QString description;
    QJsonArray tools;
    QString avatarUrl;
};

struct Member
{
    QString actorId;
    QString role = QStringLiteral("member"); // owner, admin, member
    bool favorite = false;
    QString notificationPreference = QStringLiteral("all_messages");
    QString lastReadMessageId;
    QString lastReadAt;
    QString joinedAt;
    // Unread and mention counts as last computed; -1 when they must be counted again. Kept up to date
    // by new messages so that busy channels do not recount their history on every post.
    mutable int cachedUnread = -1;
    mutable int cachedMentions = 0;
};

struct Reaction
{
    QString emoji;
    QStringList actorIds;
};

// One file on one message; the stored file itself is a Document.
struct Attachment
{
    QString id;
    QString documentId;
};

struct Message
{
    QString id;
    QString channelId;
    QString senderId;
    QString content;
    QString messageType = QStringLiteral("text");
    QString parentId;
    QString createdAt;
    QString editedAt;
    QString deletedAt;
    QString clientId;
    bool pinned = false;
    int threadRepliesCount = 0;
    std::vector<Reaction> reactions;
    std::vector<Attachment> attachments;
    QStringList mentionedActorIds;
    QStringList mentionedDocumentIds;
    QJsonArray blocks;
    QJsonObject metadata;
    // The wire form as compact JSON text, made on first use and dropped by every change (see
    // Workspace::mutableMessage): snapshots are read far more often than messages change.
    mutable QByteArray wireCache;

    QString visibleTo() const
    {
        const QString v = metadata.value(QStringLiteral("visibleTo")).toString();
        return v.isEmpty() ? metadata.value(QStringLiteral("visible_to")).toString() : v;
    }
};

struct Channel
{
    QString id;
    QString name;
    QString channelType; // public, private, direct, project, mission
    QString description;
    QString topic;
    QString createdAt;
    QString creatorId;
    bool archived = false;
    QJsonObject metadata; // mission channels: {"mission": {mission_id, agent_name, site_url, synapse_status}}
    std::vector<Member> members;
    std::vector<Message> messages;     // in creation order; thread replies included
    QHash<QString, int> messageIndex;  // message id -> index in messages
    QHash<QString, QString> clientIds; // sender id + "/" + client id -> message id

    void forgetUnreadCounts()
    {
        for (const Member &m : members)
            m.cachedUnread = -1;
    }

    const Member *member(const QString &actorId) const
    {
        for (const auto &m : members)
            if (m.actorId == actorId)
                return &m;
        return nullptr;
    }
    Member *member(const QString &actorId)
    {
        return const_cast<Member *>(static_cast<const Channel *>(this)->member(actorId));
    }
    bool isDirect() const { return channelType == QLatin1String("direct"); }
};

struct DocumentSpace
{
    QString id;
    QString name;
};

struct Folder
{
    QString id;
    QString name;
    QString workspaceId;
    QString parentId; // empty at the top of a workspace
};

// A stored file: a workspace document, an upload or a snippet.
struct Document
{
    QString id;
    QString name;
    QString path; // display path in the document space, e.g. "Marketing/Plan.md"
    QString contentType;
    qint64 size = 0;
    QString workspaceId;
    QString folderId;
    QString uploaderId; // uploads and snippets
    QString createdAt;
    QByteArray content;  // small files kept in memory (seed, snippets)
    QString filePath;    // uploads: the file in the server's temporary directory
    QString previewPath; // optional separate preview image (seed)
    QByteArray previewContent;
    QString previewContentType;
};

struct Ticket
{
    QString id;
    QString title;
    QString status = QStringLiteral("open");
    QString assigneeType = QStringLiteral("agent");
    QJsonArray subtasks; // {id, title, status}
};

struct Project
{
    QString id;
    QString channelId;
    QString label;
    QString status;
    QString createdAt;
    QString completedAt;
    std::vector<Ticket> tickets;
};

struct Mission
{
    QString id;
    QString channelId;
    QString agentId;
    QString status = QStringLiteral("queued");
    QString siteUrl;
    QJsonArray events;          // the stream so far, each with seq
    QStringList deliverableIds; // documents
    qint64 nextSeq = 1;

    QString streamName() const { return QStringLiteral("mission:") + id; }
};

struct ActivityItem
{
    QString id;
    QString userId; // whose feed
    QString kind;   // mention, reaction
    QString actorName;
    QString channelId;
    QString channelName;
    QString preview;
    QString emoji;
    QString createdAt;
};

} // namespace devserver
