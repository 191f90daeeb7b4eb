#include "client/api/resources/DirectsResource.h"

#include "client/api/resources/ResourcePaths.h"
#include "client/api/resources/ResourceReplies.h"
#include "client/api/resources/ResourceSupport.h"

#include <QJsonArray>

namespace calvex {

using detail::requireClient;

QCoro::Task<std::vector<Channel>> DirectsResource::list()
{
    ApiClient *client = requireClient(m_client);
    co_return replyListField<Channel>(co_await client->get(apiPath(QStringLiteral("/directs"))), "channels");
}

QCoro::Task<Channel> DirectsResource::create(QStringList participantIds)
{
    ApiClient *client = requireClient(m_client);
    const QJsonObject body{{QLatin1String("participant_ids"), QJsonArray::fromStringList(participantIds)}};
    co_return replyRecord<Channel>(co_await client->post(apiPath(QStringLiteral("/directs")), body));
}

} // namespace calvex
