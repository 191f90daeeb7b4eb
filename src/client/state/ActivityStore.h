#pragma once

#include "client/state/records/Project.h"
#include "client/state/records/Ticket.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace calvex {

// The active agent project shown in each channel, its tickets, and whether the channel's ticket
// panel is open.
class ActivityStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void setActivity(const QString &channelId, const Project &project, const std::vector<Ticket> &tickets);
    void clearActivity(const QString &channelId);
    void toggleExpanded(const QString &channelId);

    std::optional<Project> project(const QString &channelId) const;
    std::vector<Ticket> tickets(const QString &projectId) const;
    bool isExpanded(const QString &channelId) const { return m_expanded.value(channelId, false); }
    // done * 100 / total, rounded; 0 without tickets.
    static int progressPercent(int done, int total);

    const QHash<QString, Project> &projects() const { return m_projects; }

Q_SIGNALS:
    void activityChanged(const QString &channelId);
    void expandedChanged(const QString &channelId);

private:
    QHash<QString, Project> m_projects;
    QHash<QString, std::vector<Ticket>> m_tickets;
    QHash<QString, bool> m_expanded;
};

} // namespace calvex
