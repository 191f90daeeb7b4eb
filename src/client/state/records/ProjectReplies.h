/*
 * Holds the replies that carry projects with their tickets, converted from and to JSON.
 */
#pragma once

#include "client/state/records/Project.h"
#include "client/state/records/Ticket.h"

#include <QJsonObject>

#include <optional>
#include <vector>

namespace calvex {

// Reply of the active-project resource.
struct ActiveProjectReply
{
    std::optional<Project> project;
    std::vector<Ticket> tickets;
    QJsonObject extra;

    static ActiveProjectReply fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// Reply of the projects resource.
struct ProjectsReply
{
    std::optional<Project> activeProject;
    // No value means the key was missing, null or not a list; an empty vector means a list did
    // arrive.
    std::optional<std::vector<Ticket>> activeTickets;
    std::vector<Project> completedProjects;
    QJsonObject extra;

    static ProjectsReply fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

} // namespace calvex
