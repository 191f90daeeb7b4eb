/*
 * Answers people's messages with a scripted agent reply. The workspace's messagePosted signal
 * leads to onMessagePosted(), which picks at most one agent; answer() then puts three typing
 * signals and the reply on the simulation clock. Typing signals go out through the hub as
 * transient events, while the reply is posted to the workspace like any other message. With the
 * clock disabled nothing is answered.
 */
#include "AgentResponder.h"

#include "cable/CableHub.h"
#include "model/Workspace.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAgents, "devserver.sim.agents")

namespace devserver {

namespace {

// simplified() folds line breaks into spaces, which keeps the quote on a single "> " line. A text
// of 141 characters or more becomes 139 plus an ellipsis, so the result is at most 140 long.
QString excerpt(const QString &text)
{
    QString plain = text.simplified();
    if (plain.size() > 140)
        plain = plain.left(139) + QChar(0x2026);
    return plain;
}

// The three values go in through one arg() call, so a "%1" inside the person's text is not taken
// for a placeholder. The opening is a mention token carrying the person's id.
QString replyText(const QString &personName, const QString &personId, const QString &text)
{
    return QStringLiteral("**Bien reçu**, @[%1](%2) !\n\n"
                          "> %3\n\n"
                          "Voici comment je propose de procéder :\n\n"
                          "1. relire les éléments du dossier ;\n"
                          "2. vérifier les points *sensibles* ;\n"
                          "3. vous envoyer une synthèse.\n\n"
                          "Dites-moi si je dois ajuster quelque chose — par exemple `le délai`.")
        .arg(personName, personId, excerpt(text));
}

} // namespace

AgentResponder::AgentResponder(Workspace *workspace, CableHub *hub, SimClock clock, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_hub(hub), m_clock(clock)
{
    connect(workspace, &Workspace::messagePosted, this, &AgentResponder::onMessagePosted);
}

void AgentResponder::onMessagePosted(const QString &channelId, const QString &messageId)
{
    if (!m_clock.enabled())
        return;
    const Channel *channel = m_workspace->channel(channelId);
    const Message *message = m_workspace->message(channelId, messageId);
    // Agents answer people only: an agent's own reply must never set off another.
    if (!channel || !message || m_workspace->isAgent(message->senderId) ||
        message->messageType == QLatin1String("system") || channel->channelType == QLatin1String("mission"))
        return;
    QString agentId;
    if (channel->isDirect()) {
        const QString other = m_workspace->otherMember(*channel, message->senderId);
        // Only a one-to-one conversation is answered without a mention; a direct conversation with
        // more members stays silent.
        if (m_workspace->isAgent(other) && channel->members.size() == 2)
            agentId = other;
    } else {
        // The first mentioned agent who belongs to the channel answers; later ones are ignored.
        for (const QString &actor : message->mentionedActorIds) {
            if (m_workspace->isAgent(actor) && channel->member(actor)) {
                agentId = actor;
                break;
            }
        }
    }
    if (!agentId.isEmpty())
        answer(channelId, agentId, message->senderId, message->content);
}

void AgentResponder::typing(const QString &channelId, const QString &agentId, const QString &status)
{
    m_hub->publishTransient(channelId, {{"type", "typing"},
                                        {"channelId", channelId},
                                        {"userId", agentId},
                                        {"userName", m_workspace->actorName(agentId)},
                                        {"status", status}});
}

// The delays all count from this call, so they do not add up. The lambdas copy their arguments
// because they run after the references are gone; the quoted text is therefore the one first
// posted, while names are looked up at firing time.
void AgentResponder::answer(const QString &channelId, const QString &agentId, const QString &personId,
                            const QString &text)
{
    m_clock.after(kThinkingAt, this, [=, this] { typing(channelId, agentId, QStringLiteral("thinking")); });
    m_clock.after(kToolsAt, this, [=, this] { typing(channelId, agentId, QStringLiteral("using_tools")); });
    m_clock.after(kWritingAt, this,
                  [=, this] { typing(channelId, agentId, QStringLiteral("generating_response")); });
    m_clock.after(kReplyAt, this, [=, this] {
        try {
            PostOptions options;
            options.messageType = QStringLiteral("agent_response");
            m_workspace->postMessage(channelId, agentId,
                                     replyText(m_workspace->actorName(personId), personId, text), options);
        } catch (const std::exception &e) {
            // The channel may have gone (archived, agent removed) while the agent was thinking.
            qCInfo(lcAgents) << "agent reply dropped:" << e.what();
        }
    });
}

} // namespace devserver
