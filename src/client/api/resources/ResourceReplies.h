#pragma once

// Reading replies into records. A reply of the wrong shape (nothing, a list where an object is due,
// an object where a list is due) reads as the empty record or list: the caller gets usable values
// and the record rules give every field its default.

#include "client/state/records/RecordCodec.h"

#include <QJsonValue>

#include <optional>
#include <vector>

namespace calvex {

inline QJsonObject replyObject(const std::optional<QJsonValue> &reply)
{
    return reply && reply->isObject() ? reply->toObject() : QJsonObject();
}

template <class R>
R replyRecord(const std::optional<QJsonValue> &reply)
{
    return R::fromJson(replyObject(reply));
}

// A reply that is itself a list of records.
template <class R>
std::vector<R> replyList(const std::optional<QJsonValue> &reply)
{
    if (!reply || !reply->isArray())
        return {};
    return records::JsonCodec<std::vector<R>>::read(*reply);
}

// A list of records under `key` of the reply object; absent means empty.
template <class R>
std::vector<R> replyListField(const std::optional<QJsonValue> &reply, const char *key)
{
    const QJsonValue v = replyObject(reply).value(QLatin1String(key));
    if (!v.isArray())
        return {};
    return records::JsonCodec<std::vector<R>>::read(v);
}

} // namespace calvex
