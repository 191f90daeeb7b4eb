/*
 * Holds one directory entry with its JSON conversions.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace calvex {

// An entry of the agent directory.
struct AgentProfile
{
    QString id;
    QString displayName;
    std::optional<QString> model;
    std::optional<QString> description;
    std::optional<QJsonArray> tools;
    QJsonObject extra;

    static AgentProfile fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // Gives 0 for an absent list and for an empty one; test tools itself to tell them apart.
    int toolCount() const { return tools ? int(tools->size()) : 0; }
};

} // namespace calvex
