/*
 * Sorts members into agents, online and offline in one pass.
 */
#include "client/state/MemberGrouping.h"

#include "client/state/PresenceStore.h"

namespace calvex {

MemberGroups groupMembers(const std::vector<ChannelMember> &members, const PresenceStore &presence)
{
    MemberGroups groups;
    for (const ChannelMember &member : members) {
        GroupedMember entry{member, member.type != QLatin1String("User"), false};
        // Agents count as online whatever presence says. For a person either source is enough:
        // isOnline() false with member.online true gives online, and an unset member.online counts
        // as false.
        entry.online = entry.isAgent || presence.isOnline(member.id) || member.online.value_or(false);
        if (entry.isAgent)
            groups.agents.push_back(std::move(entry));
        else if (entry.online)
            groups.online.push_back(std::move(entry));
        else
            groups.offline.push_back(std::move(entry));
    }
    return groups;
}

} // namespace calvex
