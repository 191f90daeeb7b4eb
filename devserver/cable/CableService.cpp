#include "CableService.h"

#include "ControlEndpoints.h"
#include "Server.h"
#include "sim/AgentResponder.h"
#include "sim/MissionSimulator.h"
#include "sim/ProjectSimulator.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCableService, "devserver.cable")

namespace devserver {

CableService::CableService(Server &server, CableOptions options, QObject *parent)
    : QObject(parent), m_server(server), m_clock(options.simSpeed),
      m_startSeededProjects(options.startSeededProjects), m_cable(std::make_unique<CableServer>()),
      m_hub(std::make_unique<CableHub>(m_cable.get()))
{
    Workspace &ws = server.workspace();
    m_cable->setPingIntervalMs(options.pingIntervalMs);
    m_cable->setTokenValidator(
        [&server](const QString &token) { return server.oauth().userForAccessToken(token); });
    m_cable->setMembershipCheck([&ws](const QString &userId, const QString &channelId) {
        const Channel *channel = ws.channel(channelId);
        return channel && !channel->archived && channel->member(userId) != nullptr;
    });
    m_cable->setNameLookup([&ws](const QString &userId) { return ws.actorName(userId); });
    // The workspace keeps presence for its member lists and tells everyone; a refusal (an unknown
    // user, a status too long) is the workspace's to make and must not escape into the socket code.
    m_cable->setPresencePublishers(
        [&ws](const QString &userId, const QString &status) {
            try {
                ws.setPresence(userId, status);
            } catch (const std::exception &e) {
                qCInfo(lcCableService) << "presence not kept:" << e.what();
            }
        },
        [&ws](const QString &userId, const QString &emoji, const QString &text) {
            try {
                ws.setCustomStatus(userId, emoji, text);
            } catch (const std::exception &e) {
                qCInfo(lcCableService) << "custom status not kept:" << e.what();
            }
        });
    server.setEventHub(m_hub.get());
    server.http().setUpgradeHandler(
        [cable = m_cable.get()](QTcpSocket *socket) { cable->handleUpgrade(socket); });

    m_agents = std::make_unique<AgentResponder>(&ws, m_hub.get(), m_clock);
    m_missions = std::make_unique<MissionSimulator>(&ws, m_clock);
    m_projects = std::make_unique<ProjectSimulator>(&ws, m_clock);
    ControlEndpoints(server, *this).registerRoutes(server.router());
    // Stopping the server is a restart as far as clients can tell: they should come back.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [cable = m_cable.get()] { cable->disconnectAll(QStringLiteral("server_restart"), true); });
}

CableService::~CableService()
{
    // The server may outlive this service: leave it no pointer into what goes away here.
    m_server.http().setUpgradeHandler({});
    if (m_server.eventHub() == m_hub.get())
        m_server.setEventHub(nullptr);
}

void CableService::startSimulation()
{
    // Seeded presence and statuses become the registry's starting point; a seeded "online" person
    // stays online (simulated) until they connect for real.
    PresenceRegistry &presence = m_cable->presence();
    for (const User &user : m_server.workspace().users()) {
        presence.setCustomStatus(user.id, user.statusEmoji, user.statusText);
        if (user.presence != QLatin1String("offline"))
            presence.setSimulatedStatus(user.id, user.presence);
    }
    // Seeded missions already at work carry on (the seed's running mission waits for its question to
    // be answered). Seeded projects stay as seeded until approved or started through the control
    // endpoint, so that tests reading them see the seed, unless asked to move from the start.
    m_missions->startActiveMissions();
    if (m_startSeededProjects)
        m_projects->startActiveProjects();
}

} // namespace devserver
