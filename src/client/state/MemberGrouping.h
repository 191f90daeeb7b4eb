#pragma once

#include "client/state/records/ChannelMember.h"

#include <vector>

namespace calvex {

class PresenceStore;

struct GroupedMember
{
    ChannelMember member;
    bool isAgent = false;
    bool online = false;
};

// A member list split for display: people online, agents, people offline, each in input order.
// Away people count as offline unless the server itself reports them online.
struct MemberGroups
{
    std::vector<GroupedMember> online;
    std::vector<GroupedMember> agents;
    std::vector<GroupedMember> offline;
};

MemberGroups groupMembers(const std::vector<ChannelMember> &members, const PresenceStore &presence);

} // namespace calvex
