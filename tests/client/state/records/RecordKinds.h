#pragma once

// Every record kind by name, as fromJson followed by toJson, so that tables and the fuzzer can
// drive all of them the same way.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct RecordKind
{
    QString name;
    std::function<QJsonObject(const QJsonObject &)> roundTrip;
    // fromJson, merge(patch), toJson; empty when the record has no merge.
    std::function<QJsonObject(const QJsonObject &, const QJsonObject &)> mergeThenWrite;
};

const std::vector<RecordKind> &recordKinds();
const RecordKind &recordKind(const QString &name);
