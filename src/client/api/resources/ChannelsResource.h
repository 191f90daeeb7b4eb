#pragma once

#include "client/api/ApiClient.h"
#include "client/state/records/Records.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace calvex {

// Fields of a new channel. An empty description and an empty member list are left out.
struct NewChannel
{
    QString name;
    QString description;
    QString channelType = ChannelType::Public; // "public" or "private"
    QStringList memberIds;
};

// Fields of a new project channel; empty fields are left out.
struct NewProjectChannel
{
    QString name;
    QString description;
    QString agentId;
    QString projectTypeId;
};

// A channel edit; the fields given are sent (an empty text clears the field on the server).
struct ChannelChanges
{
    std::optional<QString> name;
    std::optional<QString> topic;
    std::optional<QString> description;
};

struct MembershipChanges
{
    std::optional<QString> notificationPreference;
};

// Which messages to list; each is sent only when given, in the order before, limit, parent_id.
struct MessageQuery
{
    std::optional<QString> before;
    std::optional<int> limit;
    std::optional<QString> parentId;
};

// A message to send. Absent fields are left out of the body.
struct OutgoingMessage
{
    QString content;
    std::optional<QString> parentId;
    std::optional<QStringList> attachmentIds;
    std::optional<QString> clientId;
};

// The `channels` resource group: every call is one ApiClient request; failures are those of the
// client (ApiError, TimeoutError, TransportError, JsonSyntaxError) and are left to the caller.
// Calls only read the group before their first suspension, so a call in flight survives the group.
class ChannelsResource
{
public:
    explicit ChannelsResource(ApiClient *client) : m_client(client) {}

    QCoro::Task<std::vector<Channel>> list();
    QCoro::Task<ChannelSnapshot> show(QString channelId);
    QCoro::Task<Channel> create(NewChannel fields);
    QCoro::Task<Channel> createProjectChannel(NewProjectChannel fields);
    QCoro::Task<> update(QString channelId, ChannelChanges fields);
    QCoro::Task<> destroy(QString channelId);
    QCoro::Task<> archive(QString channelId);
    QCoro::Task<> leave(QString channelId);

    QCoro::Task<std::vector<ChannelMember>> members(QString channelId);
    QCoro::Task<ChannelMember> addMember(QString channelId, QString memberId);
    QCoro::Task<> removeMember(QString channelId, QString memberId);
    // The preference the server now holds (`notificationPreference` of the reply).
    QCoro::Task<std::optional<QString>> updateMembership(QString channelId, MembershipChanges fields);
    // The favourite state the server now holds (`isFavorite` of the reply).
    QCoro::Task<std::optional<bool>> toggleFavorite(QString channelId);
    QCoro::Task<> markRead(QString channelId, QString messageId);

    QCoro::Task<MessagePage> messages(QString channelId, MessageQuery options = {});
    QCoro::Task<Message> sendMessage(QString channelId, OutgoingMessage fields);
    QCoro::Task<> updateMessage(QString channelId, QString messageId, QString content);
    QCoro::Task<> deleteMessage(QString channelId, QString messageId);
    QCoro::Task<> addReaction(QString channelId, QString messageId, QString emoji);
    QCoro::Task<> removeReaction(QString channelId, QString messageId, QString emoji);
    QCoro::Task<> pinMessage(QString channelId, QString messageId);
    QCoro::Task<> unpinMessage(QString channelId, QString messageId);
    QCoro::Task<> messageInteraction(QString channelId, QString messageId, QString blockId, QString actionId,
                                     std::optional<QJsonValue> values = std::nullopt);
    QCoro::Task<std::vector<Message>> pins(QString channelId);
    QCoro::Task<std::vector<Attachment>> attachments(QString channelId);
    QCoro::Task<EventPage> events(QString channelId, qint64 sinceSeq);
    QCoro::Task<UnreadCountsReply> unreadCounts();

    QCoro::Task<std::vector<Actor>> searchActors(QString q);
    // One multipart part "file" holding the file; the reply's `id` is the attachment id.
    QCoro::Task<UploadReply> uploadFile(FormData form);
    static FormData fileForm(const QString &fileName, const QByteArray &data, const QString &contentType);
    // The same for a file on disk, streamed from it while the request goes out (never held whole in
    // memory); the upload fails with UploadSourceError when the file cannot be read to its end.
    static FormData diskFileForm(const QString &filePath, const QString &fileName,
                                 const QString &contentType);
    QCoro::Task<std::vector<Actor>> mentionableActors(QString channelId, QString q);
    QCoro::Task<std::vector<ChannelRef>> mentionableChannels(QString channelId, QString q);
    QCoro::Task<std::vector<DocumentRef>> mentionableDocuments(QString channelId, QString q);
    QCoro::Task<std::vector<DocumentRef>> searchDocuments(QString q);
    QCoro::Task<DocumentBrowseReply> browseDocuments(BrowseLocation location = {});
    QCoro::Task<std::vector<MessageSearchHit>> searchMessages(QString q);

    QCoro::Task<ActiveProjectReply> activeProject(QString channelId);
    QCoro::Task<ProjectsReply> projects(QString channelId);
    QCoro::Task<> approveProject(QString channelId, QString projectId);
    QCoro::Task<> modifyProject(QString channelId, QString projectId);
    QCoro::Task<> rejectProject(QString channelId, QString projectId);

    // Paths of the group, for callers that need them (and for tests).
    static QString channelPath(const QString &channelId, const QString &tail = {});
    static QString messagePath(const QString &channelId, const QString &messageId, const QString &tail = {});
    static QString messagesQuery(const MessageQuery &options);

private:
    QPointer<ApiClient> m_client;
};

} // namespace calvex
