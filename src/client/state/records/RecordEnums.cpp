/*
 * Classifies wire texts by exact, case-sensitive comparison. A value outside a predicate's list
 * gives false, except in isAgentType, which accepts any non-empty text but "User".
 */
#include "client/state/records/RecordEnums.h"

#include <QLatin1String>

namespace calvex {

bool isPrivilegedRole(QStringView role)
{
    return role == MemberRole::Owner || role == MemberRole::Admin;
}

bool isAgentType(QStringView type)
{
    return !type.isEmpty() && type != ActorType::User;
}

bool isActiveMissionStatus(QStringView status)
{
    for (const char *s : {"queued", "claimed", "provisioned", "running", "needs_input", "harvested"}) {
        if (status == QLatin1String(s))
            return true;
    }
    return false;
}

bool isTerminalMissionStatus(QStringView status)
{
    for (const char *s : {"done", "failed", "cancelled"}) {
        if (status == QLatin1String(s))
            return true;
    }
    return false;
}

bool isProjectFinishedStatus(QStringView status)
{
    // "failed" ends a mission but is not in this pair, so a failed project does not count as
    // finished.
    return status == QLatin1String("done") || status == QLatin1String("cancelled");
}

} // namespace calvex
