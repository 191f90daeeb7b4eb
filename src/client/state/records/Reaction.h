#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace calvex {

// One emoji on one message, summarised.
struct Reaction
{
    QString emoji;
    int count = 0;
    QStringList actorIds;
    QJsonObject extra;

    static Reaction fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool hasActor(const QString &actorId) const { return actorIds.contains(actorId); }
};

} // namespace calvex
