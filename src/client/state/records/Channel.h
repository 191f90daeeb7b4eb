#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace calvex {

// The `mission` object inside a mission channel's metadata. Its keys are snake_case on the wire.
struct MissionInfo
{
    QString mission_id;
    std::optional<QString> agent_name;
    std::optional<QString> site_url;
    std::optional<QString> synapse_status;
    QJsonObject extra;

    static MissionInfo fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    void merge(const QJsonObject &patch);
};

// A channel, direct conversation, project channel or mission channel.
struct Channel
{
    QString id;
    QString name;
    QString channelType;
    std::optional<QString> description;
    std::optional<QString> topic;
    QString createdAt;
    std::optional<QString> creatorName;
    int membershipsCount = 0;
    std::optional<QString> memberRole;
    std::optional<bool> isFavorite;
    std::optional<QString> notificationPreference;
    std::optional<QString> otherMemberId;
    std::optional<QString> otherMemberType;
    std::optional<QString> lastMessageAt;
    std::optional<QString> lastMessagePreview;
    std::optional<QString> lastMessageSenderName;
    std::optional<QJsonObject> metadata;
    // Keys this client does not model, kept as received.
    QJsonObject extra;

    static Channel fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // Shallow merge of a patch (a live "channel_updated" or a local change): each key replaces.
    void merge(const QJsonObject &patch);

    bool favorite() const { return isFavorite.value_or(false); }
    // The notification setting, "all_messages" when the server sent none.
    QString effectiveNotificationPreference() const;
    bool isMuted() const;
    bool isDirect() const;
    // A direct conversation whose other party is not a person.
    bool isAgentConversation() const;
    // The current user's role lets them edit the channel.
    bool canEdit() const;
    // metadata.mission of a mission channel, when it is an object.
    std::optional<MissionInfo> mission() const;
};

// A channel named by a mention suggestion: `id`, `name`, `channelType`.
struct ChannelRef
{
    QString id;
    QString name;
    QString channelType;
    QJsonObject extra;

    static ChannelRef fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

} // namespace calvex
