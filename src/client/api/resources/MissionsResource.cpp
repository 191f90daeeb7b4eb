#include "client/api/resources/MissionsResource.h"

#include "client/api/resources/ResourcePaths.h"
#include "client/api/resources/ResourceReplies.h"
#include "client/api/resources/ResourceSupport.h"

namespace calvex {

using detail::requireClient;

QString MissionsResource::missionPath(const QString &missionId, const QString &tail)
{
    return apiPath(QLatin1String("/missions/") + encodeComponent(missionId) + tail);
}

QCoro::Task<MissionStreamReply> MissionsResource::stream(QString missionId)
{
    ApiClient *client = requireClient(m_client);
    co_return replyRecord<MissionStreamReply>(
        co_await client->get(missionPath(missionId, QStringLiteral("/stream"))));
}

QCoro::Task<> MissionsResource::respondInteraction(QString missionId, QString interactionId,
                                                   InteractionReply reply)
{
    ApiClient *client = requireClient(m_client);
    co_await client->post(
        missionPath(missionId, QLatin1String("/interactions/") + encodeComponent(interactionId) + "/respond"),
        reply.toJson());
}

QCoro::Task<> MissionsResource::cancel(QString missionId)
{
    ApiClient *client = requireClient(m_client);
    co_await client->post(missionPath(missionId, QStringLiteral("/cancel")));
}

QCoro::Task<MissionWakeReply> MissionsResource::wake(QString missionId)
{
    ApiClient *client = requireClient(m_client);
    co_return replyRecord<MissionWakeReply>(
        co_await client->post(missionPath(missionId, QStringLiteral("/wake"))));
}

QCoro::Task<DeliverablesReply> MissionsResource::deliverables(QString missionId)
{
    ApiClient *client = requireClient(m_client);
    co_return replyRecord<DeliverablesReply>(
        co_await client->get(missionPath(missionId, QStringLiteral("/deliverables"))));
}

} // namespace calvex
