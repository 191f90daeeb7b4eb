#pragma once

// The workspace the devserver serves: people, agents, channels, messages, documents, projects,
// missions, activity. One instance per server, used on the server's thread only.
//
// Every operation that changes something checks what a real server would check (membership,
// ownership, roles), throws ApiFailure when it refuses, and after the change tells the EventHub
// about it with the live event a client expects. The REST handlers and the simulated agents go
// through these same operations, so a change looks the same on the wire whoever makes it.

#include "model/ApiFailure.h"
#include "model/Records.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <map>
#include <optional>

namespace devserver {

class EventHub;

struct PostOptions
{
    QString parentId;
    QStringList attachmentIds; // document ids (uploads, snippets, workspace documents)
    QString clientId;
    QString messageType = QStringLiteral("text");
    QJsonArray blocks;
    QJsonObject metadata;
};

struct UnreadState
{
    int count = 0;
    int mentions = 0;
};

class Workspace : public QObject
{
    Q_OBJECT

public:
    explicit Workspace(QObject *parent = nullptr);
    ~Workspace() override;

    void setEventHub(EventHub *hub) { m_hub = hub; }
    EventHub *eventHub() const { return m_hub; }
    // The time source for every stored time (tests may replace it).
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }
    QString nowText() const;
    // Attachment addresses are made by the file store (signed, so that they need no bearer token).
    void setFileUrlMaker(std::function<QString(const Document &, bool preview)> maker)
    {
        m_fileUrl = std::move(maker);
    }
    // The address of a stored file, or of its preview (empty when it has none).
    QString fileUrl(const Document &document, bool preview) const;
    static QString newId();

    // Replaces the whole workspace with a seed document (see resources/seed.json). Throws
    // ApiFailure(422) with a reason when the seed is malformed.
    void loadSeed(const QJsonObject &seed);

    // --- lookups (nullptr when unknown) ---
    const User *user(const QString &id) const;
    User *user(const QString &id);
    const User *userByEmail(const QString &email) const;
    const Agent *agent(const QString &id) const;
    bool isAgent(const QString &actorId) const { return agent(actorId) != nullptr; }
    QString actorName(const QString &actorId) const;
    QString actorType(const QString &actorId) const; // "User" or "Agents::Agent"; empty when unknown
    const Channel *channel(const QString &id) const;
    Channel *channel(const QString &id);
    const Message *message(const QString &channelId, const QString &messageId) const;
    const Document *document(const QString &id) const;
    Document *document(const QString &id);
    const Project *project(const QString &id) const;
    const Mission *mission(const QString &id) const;
    Mission *mission(const QString &id);
    const Mission *missionForChannel(const QString &channelId) const;

    const std::vector<User> &users() const { return m_users; }
    const std::vector<Agent> &agents() const { return m_agents; }
    const std::map<QString, Channel> &channels() const { return m_channels; }
    const std::vector<DocumentSpace> &documentSpaces() const { return m_spaces; }
    const std::vector<Folder> &folders() const { return m_folders; }
    const std::map<QString, Document> &documents() const { return m_documents; }
    const std::vector<Project> &projects() const { return m_projects; }
    const std::vector<ActivityItem> &activity() const { return m_activity; }
    const Folder *folder(const QString &id) const;
    const DocumentSpace *documentSpace(const QString &id) const;

    // --- access rules ---
    bool canRead(const Channel &channel, const QString &userId) const; // public, or a member
    bool isAdmin(const Channel &channel, const QString &userId) const; // owner or admin
    bool canSee(const Message &message, const QString &userId) const;  // ephemeral notices
    // The channel for a user, or ApiFailure 404 (unknown, archived, or private and not a member:
    // a private channel's existence is not disclosed).
    const Channel &readableChannel(const QString &channelId, const QString &userId) const;

    // --- reads that depend on the viewer ---
    UnreadState unread(const Channel &channel, const QString &userId) const;
    // Top-level messages (or the replies of parentId) visible to the user, oldest first: at most
    // limit before the message `before` (the newest when empty). hasMore tells whether older ones exist.
    std::vector<const Message *> page(const Channel &channel, const QString &userId, const QString &before,
                                      int limit, const QString &parentId, bool *hasMore) const;
    const Message *lastTopLevelMessage(const Channel &channel, const QString &userId) const;
    QString directName(const Channel &channel, const QString &viewerId) const;
    QString otherMember(const Channel &channel, const QString &viewerId) const;

    // --- channels ---
    const Channel &createChannel(const QString &creatorId, const QString &name, const QString &description,
                                 const QString &channelType, const QStringList &memberIds);
    const Channel &createProjectChannel(const QString &creatorId, const QString &name,
                                        const QString &description, const QString &agentId);
    void updateChannel(const QString &userId, const QString &channelId, const QJsonObject &fields);
    void archiveChannel(const QString &userId, const QString &channelId);
    void destroyChannel(const QString &userId, const QString &channelId);
    void leaveChannel(const QString &userId, const QString &channelId);
    const Member &addMember(const QString &userId, const QString &channelId, const QString &memberId);
    void removeMember(const QString &userId, const QString &channelId, const QString &memberId);
    QString setNotificationPreference(const QString &userId, const QString &channelId,
                                      const QString &preference);
    bool toggleFavorite(const QString &userId, const QString &channelId);
    void markRead(const QString &userId, const QString &channelId, const QString &messageId);
    // The direct conversation between the user and the participants: the existing one when there is
    // one, else a new one. created tells which.
    const Channel &openDirect(const QString &userId, const QStringList &participantIds, bool *created);

    // --- messages ---
    const Message &postMessage(const QString &channelId, const QString &senderId, const QString &content,
                               const PostOptions &options = {});
    void editMessage(const QString &userId, const QString &channelId, const QString &messageId,
                     const QString &content);
    void deleteMessage(const QString &userId, const QString &channelId, const QString &messageId);
    void addReaction(const QString &actorId, const QString &channelId, const QString &messageId,
                     const QString &emoji);
    void removeReaction(const QString &actorId, const QString &channelId, const QString &messageId,
                        const QString &emoji);
    void setPinned(const QString &userId, const QString &channelId, const QString &messageId, bool pinned);
    void interact(const QString &userId, const QString &channelId, const QString &messageId,
                  const QString &blockId, const QString &actionId, const QJsonValue &values);
    // Replaces a message's blocks (and content when given) as its sender, e.g. a progress notice.
    void updateMessageBlocks(const QString &channelId, const QString &messageId, const QJsonArray &blocks);

    // --- documents ---
    const Document &storeUpload(const QString &userId, const QString &name, const QString &contentType,
                                const QString &filePath, qint64 size);
    const Document &createSnippet(const QString &userId, const QString &name, const QString &content);
    QByteArray documentBytes(const Document &document, bool preview) const;

    // --- people ---
    void setPresence(const QString &userId, const QString &status);
    void setCustomStatus(const QString &userId, const QString &emoji, const QString &text);
    void updateSettings(const QString &userId, const QJsonObject &camelCaseFields);

    // --- projects ---
    const Project *activeProject(const QString &channelId) const;
    void decideProject(const QString &userId, const QString &channelId, const QString &projectId,
                       const QString &decision); // approve, modify, reject
    void setProjectStatus(const QString &projectId, const QString &status);
    void setTicketStatus(const QString &projectId, const QString &ticketId, const QString &status);
    void publishActivity(const Project &project);

    // --- missions (their running belongs to the simulation; these keep the record and tell clients) ---
    void setMissionStatus(const QString &missionId, const QString &status);
    QJsonObject appendMissionEvent(const QString &missionId, QJsonObject event);
    void respondToMission(const QString &userId, const QString &missionId, const QString &interactionId,
                          const QJsonObject &reply);
    void cancelMission(const QString &userId, const QString &missionId);
    bool wakeMission(const QString &userId, const QString &missionId);
    void addDeliverable(const QString &missionId, const QString &documentId);
    void requireMissionAccess(const QString &userId, const Mission &mission) const;

    void addActivity(ActivityItem item);

signals:
    // For the simulated agents: something happened they may answer.
    void messagePosted(const QString &channelId, const QString &messageId);
    void blockInteraction(const QString &userId, const QString &channelId, const QString &messageId,
                          const QString &blockId, const QString &actionId, const QJsonValue &values);
    void missionResponded(const QString &missionId, const QString &interactionId, const QJsonObject &reply);
    void missionCancelled(const QString &missionId);
    void missionWoken(const QString &missionId);
    void projectDecided(const QString &channelId, const QString &projectId, const QString &decision);

private:
    friend class SeedLoader;
    Message &mutableMessage(const QString &channelId, const QString &messageId);
    Message *findMessage(const QString &channelId, const QString &messageId);
    void softDelete(const QString &channelId, Message &message);
    const Channel &writableChannel(const QString &channelId, const QString &userId) const;
    void publishChannel(const QString &channelId, const QJsonObject &event);
    void publishUser(const QString &userId, const QJsonObject &event);
    void publishMessageUpdated(const Channel &channel, const Message &message);
    void publishChannelAdded(const Channel &channel, const QString &userId);
    void publishUnread(const Channel &channel, const QString &userId, const Message *last, bool notify);
    void notifyMentions(const Channel &channel, const Message &message);
    Project *mutableProject(const QString &id);
    void clear();

    EventHub *m_hub = nullptr;
    std::function<QDateTime()> m_now;
    std::function<QString(const Document &, bool)> m_fileUrl;
    std::vector<User> m_users;
    std::vector<Agent> m_agents;
    std::map<QString, Channel> m_channels;
    std::vector<DocumentSpace> m_spaces;
    std::vector<Folder> m_folders;
    std::map<QString, Document> m_documents;
    std::vector<Project> m_projects;
    std::map<QString, Mission> m_missions;
    std::vector<ActivityItem> m_activity;
};

} // namespace devserver
