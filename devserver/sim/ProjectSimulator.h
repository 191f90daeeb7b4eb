#pragma once

#include "SimClock.h"

#include <QHash>
#include <QObject>

namespace devserver {

class Workspace;

// The agent of a project at work: once the project runs (approved, or active at start-up) it takes
// the tickets one by one, in order, from open to in progress to done — each change reaching the
// channel as an "activity_update" — and completes the project when every ticket is done. Tickets
// waiting for a person or blocked stop the agent there. Asked to modify a proposal, the agent asks
// in the channel what to change.
class ProjectSimulator : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTicketStepMs = 4000;

    ProjectSimulator(Workspace *workspace, SimClock clock, QObject *parent = nullptr);

    void startActiveProjects();
    void start(const QString &projectId);
    bool isRunning(const QString &projectId) const { return m_runs.contains(projectId); }

private:
    void onDecided(const QString &channelId, const QString &projectId, const QString &decision);
    void step(const QString &projectId, quint64 generation);

    Workspace *m_workspace;
    SimClock m_clock;
    QHash<QString, quint64> m_runs; // project id -> generation
    quint64 m_nextGeneration = 1;
};

} // namespace devserver
