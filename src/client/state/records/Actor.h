#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace calvex {

// A person or agent from actor search or the mentionable-actors list.
struct Actor
{
    QString id;
    QString displayName;
    std::optional<QString> name;
    QString type;
    std::optional<bool> isMember;
    std::optional<QString> avatarUrl;
    QJsonObject extra;

    static Actor fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // `name` (mentionable actors) before `displayName` (actor search).
    QString label() const;
    bool isAgent() const;
    // Mentionable actors: false only when the server says the actor is not a member.
    bool memberOfChannel() const { return isMember.value_or(true); }
};

} // namespace calvex
