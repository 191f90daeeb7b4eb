/*
 * Converts member list entries to and from JSON, applies patches to them and classifies a member
 * by type and role. The same key table drives parsing, writing and merging.
 */
#include "client/state/records/ChannelMember.h"

#include "client/state/records/RecordCodec.h"
#include "client/state/records/RecordEnums.h"

namespace calvex {

using namespace records;

namespace {

const auto &specs()
{
    static const std::array specs{
        field<&ChannelMember::id>("id"),
        field<&ChannelMember::name, Intern>("name"),
        field<&ChannelMember::type, Intern>("type"),
        field<&ChannelMember::role, Intern>("role"),
        field<&ChannelMember::online>("online"),
    };
    return specs;
}

} // namespace

ChannelMember ChannelMember::fromJson(const QJsonObject &json)
{
    return parseRecord(json, specs());
}

QJsonObject ChannelMember::toJson() const
{
    return writeRecord(*this, specs(), extra);
}

void ChannelMember::merge(const QJsonObject &patch)
{
    mergeRecord(*this, patch, specs(), extra);
}

// Uses the same isAgentType test as Channel and Message, so a change to that rule reaches the
// member list, direct conversations and message senders together.
bool ChannelMember::isAgent() const
{
    return isAgentType(type);
}

bool ChannelMember::isPrivileged() const
{
    return isPrivilegedRole(role);
}

} // namespace calvex
