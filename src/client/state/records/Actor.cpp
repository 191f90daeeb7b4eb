/*
 * Converts actors to and from JSON through one shared field table, and derives the label and the
 * agent test from the stored fields.
 */
#include "client/state/records/Actor.h"

#include "client/state/records/RecordCodec.h"
#include "client/state/records/RecordEnums.h"

namespace calvex {

using namespace records;

namespace {

const auto &specs()
{
    // Keys must match the JSON exactly; changing one here changes both what is read and what is
    // written.
    static const std::array specs{
        field<&Actor::id>("id"),
        field<&Actor::displayName>("displayName"),
        field<&Actor::name>("name"),
        field<&Actor::type, Intern>("type"),
        field<&Actor::isMember>("isMember"),
        field<&Actor::avatarUrl>("avatarUrl"),
    };
    return specs;
}

} // namespace

Actor Actor::fromJson(const QJsonObject &json)
{
    return parseRecord(json, specs());
}

QJsonObject Actor::toJson() const
{
    return writeRecord(*this, specs(), extra);
}

QString Actor::label() const
{
    // An empty name counts as missing, so displayName is used then too.
    if (name && !name->isEmpty())
        return *name;
    return displayName;
}

bool Actor::isAgent() const
{
    return isAgentType(type);
}

} // namespace calvex
