/*
 * Holds a ticket and its nested subtasks as plain values that convert to and from JSON.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace calvex {

struct Subtask
{
    QString id;
    QString title;
    QString status;
    QJsonObject extra;

    static Subtask fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

struct Ticket
{
    QString id;
    QString title;
    QString status;
    QString assigneeType; // "human" or an agent
    // Unset and an empty list are different states.
    std::optional<std::vector<Subtask>> subtasks;
    // Keys the field table does not model.
    QJsonObject extra;

    static Ticket fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

} // namespace calvex
