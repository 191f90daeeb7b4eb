#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace calvex {

// One entry of a channel's member list.
struct ChannelMember
{
    QString id;
    QString name;
    QString type;
    QString role;
    std::optional<bool> online;
    QJsonObject extra;

    static ChannelMember fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    void merge(const QJsonObject &patch);

    bool isAgent() const;
    bool isPrivileged() const;
};

} // namespace calvex
