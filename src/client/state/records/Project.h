#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace calvex {

struct ProjectProgress
{
    int done = 0;
    int total = 0;
    QJsonObject extra;

    static ProjectProgress fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // done × 100 / total rounded to a whole number; 0 when total is 0.
    int percent() const;
};

// The agent project of a channel.
struct Project
{
    QString id;
    QString label;
    QString status;
    ProjectProgress progress;
    std::optional<QString> completedAt;
    QJsonObject extra;

    static Project fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    void merge(const QJsonObject &patch);
};

} // namespace calvex
