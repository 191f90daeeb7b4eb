/*
 * Reads and writes the two project replies, each through one key table that serves both
 * directions. Nested projects and tickets are converted by their own types, and unknown keys are
 * kept in extra.
 */
#include "client/state/records/ProjectReplies.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

namespace {

const auto &activeProjectReplySpecs()
{
    static const std::array specs{
        field<&ActiveProjectReply::project>("project"),
        field<&ActiveProjectReply::tickets>("tickets"),
    };
    return specs;
}

const auto &projectsReplySpecs()
{
    // activeTickets is optional and its key is left out when unset, whereas completedProjects is
    // written even when empty, as [].
    static const std::array specs{
        field<&ProjectsReply::activeProject>("activeProject"),
        field<&ProjectsReply::activeTickets>("activeTickets"),
        field<&ProjectsReply::completedProjects>("completedProjects"),
    };
    return specs;
}

} // namespace

ActiveProjectReply ActiveProjectReply::fromJson(const QJsonObject &json)
{
    return parseRecord(json, activeProjectReplySpecs());
}

QJsonObject ActiveProjectReply::toJson() const
{
    return writeRecord(*this, activeProjectReplySpecs(), extra);
}

ProjectsReply ProjectsReply::fromJson(const QJsonObject &json)
{
    return parseRecord(json, projectsReplySpecs());
}

QJsonObject ProjectsReply::toJson() const
{
    return writeRecord(*this, projectsReplySpecs(), extra);
}

} // namespace calvex
