/*
 * Converts agent profiles to and from JSON, with one field table used in both directions.
 */
#include "client/state/records/AgentProfile.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

namespace {

const auto &specs()
{
    // Built on the first call and then reused; a member without a row here is not mapped to a key
    // of its own.
    static const std::array specs{
        field<&AgentProfile::id>("id"),       field<&AgentProfile::displayName>("displayName"),
        field<&AgentProfile::model>("model"), field<&AgentProfile::description>("description"),
        field<&AgentProfile::tools>("tools"),
    };
    return specs;
}

} // namespace

AgentProfile AgentProfile::fromJson(const QJsonObject &json)
{
    return parseRecord(json, specs());
}

QJsonObject AgentProfile::toJson() const
{
    return writeRecord(*this, specs(), extra);
}

} // namespace calvex
