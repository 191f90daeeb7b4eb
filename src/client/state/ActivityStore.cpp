#include "client/state/ActivityStore.h"

#include <cmath>

namespace calvex {

void ActivityStore::setActivity(const QString &channelId, const Project &project,
                                const std::vector<Ticket> &tickets)
{
    m_projects.insert(channelId, project);
    m_tickets.insert(project.id, tickets);
    Q_EMIT activityChanged(channelId);
}

void ActivityStore::clearActivity(const QString &channelId)
{
    const auto it = m_projects.find(channelId);
    const bool hadProject = it != m_projects.end();
    if (hadProject) {
        m_tickets.remove(it->id);
        m_projects.erase(it);
    }
    const bool hadFlag = m_expanded.remove(channelId);
    if (hadProject)
        Q_EMIT activityChanged(channelId);
    if (hadFlag)
        Q_EMIT expandedChanged(channelId);
}

void ActivityStore::toggleExpanded(const QString &channelId)
{
    m_expanded.insert(channelId, !m_expanded.value(channelId, false));
    Q_EMIT expandedChanged(channelId);
}

std::optional<Project> ActivityStore::project(const QString &channelId) const
{
    const auto it = m_projects.constFind(channelId);
    if (it == m_projects.cend())
        return std::nullopt;
    return *it;
}

std::vector<Ticket> ActivityStore::tickets(const QString &projectId) const
{
    return m_tickets.value(projectId);
}

int ActivityStore::progressPercent(int done, int total)
{
    if (total <= 0)
        return 0;
    return int(std::lround(double(done) * 100.0 / double(total)));
}

} // namespace calvex
