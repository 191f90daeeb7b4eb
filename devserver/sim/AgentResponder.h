#pragma once

#include "SimClock.h"

#include <QObject>

namespace devserver {

class CableHub;
class Workspace;

// Simulated agents answering people: a message in a direct conversation with an agent, or one that
// mentions an agent who is a member of the channel, brings the agent's typing signals (thinking,
// using tools, writing) and then a markdown reply from the agent.
class AgentResponder : public QObject
{
    Q_OBJECT

public:
    // Script times of the answer, in milliseconds after the person's message.
    static constexpr int kThinkingAt = 400;
    static constexpr int kToolsAt = 1400;
    static constexpr int kWritingAt = 2600;
    static constexpr int kReplyAt = 3600;

    AgentResponder(Workspace *workspace, CableHub *hub, SimClock clock, QObject *parent = nullptr);

private:
    void onMessagePosted(const QString &channelId, const QString &messageId);
    void answer(const QString &channelId, const QString &agentId, const QString &personId,
                const QString &text);
    void typing(const QString &channelId, const QString &agentId, const QString &status);

    Workspace *m_workspace;
    CableHub *m_hub;
    SimClock m_clock;
};

} // namespace devserver
