#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace calvex {

// One entry of the user's activity feed.
struct ActivityItem
{
    QString id;
    QString kind; // "mention"; anything else is a reaction
    std::optional<QString> actorName;
    QString channelId;
    QString channelName;
    std::optional<QString> preview;
    std::optional<QString> emoji;
    QString createdAt;
    QJsonObject extra;

    static ActivityItem fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    bool isMention() const;
    // "?" when the server names nobody.
    QString displayActorName() const;
    // "👍" when the reaction names no emoji.
    QString displayEmoji() const;
};

} // namespace calvex
