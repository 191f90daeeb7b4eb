/*
 * Converts a user profile to and from JSON with one static field table that fromJson and toJson
 * share.
 */
#include "client/state/records/UserProfile.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

namespace {

const auto &specs()
{
    static const std::array specs{
        field<&UserProfile::id>("id"),
        field<&UserProfile::email>("email"),
        field<&UserProfile::firstName>("firstName"),
        field<&UserProfile::lastName>("lastName"),
        field<&UserProfile::displayName>("displayName"),
        field<&UserProfile::avatarUrl>("avatarUrl"),
    };
    return specs;
}

} // namespace

UserProfile UserProfile::fromJson(const QJsonObject &json)
{
    return parseRecord(json, specs());
}

QJsonObject UserProfile::toJson() const
{
    // Hands extra to the writer as well, since the table alone would not cover the keys it does
    // not model.
    return writeRecord(*this, specs(), extra);
}

} // namespace calvex
