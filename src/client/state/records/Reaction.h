#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace calvex {

class JsonTextReader;

// One emoji on one message, summarised.
struct Reaction
{
    QString emoji;
    int count = 0;
    QStringList actorIds;
    QJsonObject extra;

    static Reaction fromJson(const QJsonObject &json);
    // The object at the reader, read straight from its text into a default record (nested in messages).
    static bool readJsonText(Reaction &into, JsonTextReader &reader);
    QJsonObject toJson() const;
    bool hasActor(const QString &actorId) const { return actorIds.contains(actorId); }
};

} // namespace calvex
