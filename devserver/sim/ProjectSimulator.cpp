/*
 * Drives each running project forward with a chain of timers. start() gives the project a
 * generation number and schedules step(), which makes one ticket change and schedules itself again
 * until the work ends or cannot go on. m_runs holds the current generation per project, so a
 * callback left over from an earlier start finds another number and does nothing. Decisions arrive
 * through the workspace's projectDecided signal: an approval enters the same chain, while a
 * request to modify only posts one message.
 */
#include "ProjectSimulator.h"

#include "model/Workspace.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProjects, "devserver.sim.projects")

namespace devserver {

namespace {
// Checked at start-up and again at each step, so a project that leaves these statuses ends its run
// at the next tick.
const QStringList kRunning{"active", "open", "in_progress"};
} // namespace

ProjectSimulator::ProjectSimulator(Workspace *workspace, SimClock clock, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_clock(clock)
{
    connect(workspace, &Workspace::projectDecided, this, &ProjectSimulator::onDecided);
}

void ProjectSimulator::startActiveProjects()
{
    for (const Project &project : m_workspace->projects()) {
        if (kRunning.contains(project.status))
            start(project.id);
    }
}

void ProjectSimulator::start(const QString &projectId)
{
    // With the clock stopped, after() would drop the callback and an entry in m_runs would stay
    // for good, so none is made.
    if (!m_clock.enabled())
        return;
    const quint64 generation = m_nextGeneration++;
    // Replaces any earlier generation. Started twice, a project may hold 1 and then 2; the timer
    // carrying 1 still fires but step() ignores it, so two chains never advance the same tickets.
    m_runs.insert(projectId, generation);
    m_clock.after(kTicketStepMs, this, [this, projectId, generation] { step(projectId, generation); });
}

void ProjectSimulator::onDecided(const QString &channelId, const QString &projectId, const QString &decision)
{
    if (decision == QLatin1String("approve")) {
        start(projectId);
        return;
    }
    if (decision != QLatin1String("modify") || !m_clock.enabled())
        return;
    // Only ids are captured: the project or channel may have gone during the delay, so both are
    // looked up afresh.
    m_clock.after(1500, this, [this, channelId, projectId] {
        const Project *project = m_workspace->project(projectId);
        const Channel *channel = m_workspace->channel(channelId);
        if (!project || !channel)
            return;
        QString agentId;
        // The first agent in member order speaks; a channel without one gets no message.
        for (const Member &m : channel->members) {
            if (m_workspace->isAgent(m.actorId)) {
                agentId = m.actorId;
                break;
            }
        }
        if (agentId.isEmpty())
            return;
        try {
            PostOptions options;
            options.messageType = QStringLiteral("agent_response");
            m_workspace->postMessage(
                channelId, agentId,
                QStringLiteral("Entendu : que faut-il changer dans le projet **%1** ? "
                               "Décrivez-moi les ajustements et je reprends la proposition.")
                    .arg(project->label),
                options);
        } catch (const std::exception &e) {
            qCInfo(lcProjects) << "agent could not ask about the change:" << e.what();
        }
    });
}

void ProjectSimulator::step(const QString &projectId, quint64 generation)
{
    // A project absent from m_runs yields 0, which no run uses because generations begin at 1.
    if (m_runs.value(projectId) != generation)
        return;
    const Project *project = m_workspace->project(projectId);
    if (!project || !kRunning.contains(project->status)) {
        m_runs.remove(projectId);
        return;
    }
    try {
        // Searching from the front each time keeps the tickets in order. Two open tickets take
        // four ticks, and a fifth finds none left and completes the project: 20 seconds at speed
        // 1. A project without tickets completes on its first tick.
        const Ticket *next = nullptr;
        for (const Ticket &t : project->tickets) {
            if (t.status != QLatin1String("done")) {
                next = &t;
                break;
            }
        }
        if (!next) {
            m_workspace->setProjectStatus(projectId, QStringLiteral("completed"));
            m_runs.remove(projectId);
            return;
        }
        if (next->status == QLatin1String("open")) {
            m_workspace->setTicketStatus(projectId, next->id, QStringLiteral("in_progress"));
        } else if (next->status == QLatin1String("in_progress")) {
            m_workspace->setTicketStatus(projectId, next->id, QStringLiteral("done"));
        } else {
            // Waiting for a person, blocked or failed: the agent cannot go on by itself.
            m_runs.remove(projectId);
            // Later open tickets wait too, since the search never skips this one; going on takes a
            // new start().
            return;
        }
    } catch (const std::exception &e) {
        // Caught here because an exception must not escape into Qt's event loop.
        qCInfo(lcProjects) << "project step failed:" << e.what();
        m_runs.remove(projectId);
        return;
    }
    m_clock.after(kTicketStepMs, this, [this, projectId, generation] { step(projectId, generation); });
}

} // namespace devserver
