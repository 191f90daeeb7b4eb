#pragma once

#include "CableHub.h"
#include "CableServer.h"
#include "sim/SimClock.h"

#include <QObject>

#include <memory>

namespace devserver {

class AgentResponder;
class MissionSimulator;
class ProjectSimulator;
class Server;

struct CableOptions
{
    int pingIntervalMs = CableServer::kDefaultPingIntervalMs;
    // Pace of the simulated agents: 1 for a demo, higher in tests, 0 to switch them off.
    double simSpeed = 1.0;
    // The seeded projects at work carry on from the start instead of waiting to be approved or
    // started through the control endpoint (`make demo`). Off by default, so that tests see the seed.
    bool startSeededProjects = false;
};

// The live half of the devserver put into a Server: the cable on its "/cable" upgrade hook, the
// event hub behind the workspace, the simulated agents, and the /__devserver/ control endpoints
// that act as any seeded user and inject faults. Build it before Server::start(), then call
// startSimulation() once the seed is loaded.
class CableService : public QObject
{
    Q_OBJECT

public:
    CableService(Server &server, CableOptions options, QObject *parent = nullptr);
    ~CableService() override;

    void startSimulation();

    CableServer &cable() { return *m_cable; }
    CableHub &hub() { return *m_hub; }
    MissionSimulator &missions() { return *m_missions; }
    ProjectSimulator &projects() { return *m_projects; }
    const SimClock &simClock() const { return m_clock; }

private:
    Server &m_server;
    SimClock m_clock;
    bool m_startSeededProjects;
    std::unique_ptr<CableServer> m_cable;
    std::unique_ptr<CableHub> m_hub;
    std::unique_ptr<AgentResponder> m_agents;
    std::unique_ptr<MissionSimulator> m_missions;
    std::unique_ptr<ProjectSimulator> m_projects;
};

} // namespace devserver
