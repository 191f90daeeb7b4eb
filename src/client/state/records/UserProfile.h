#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace calvex {

// The signed-in user as the profile resource returns it.
struct UserProfile
{
    QString id;
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    QJsonObject extra;

    static UserProfile fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

} // namespace calvex
