#include "client/api/resources/MeResource.h"

#include "client/api/resources/ResourcePaths.h"
#include "client/api/resources/ResourceReplies.h"
#include "client/api/resources/ResourceSupport.h"

namespace calvex {

using detail::requireClient;

QCoro::Task<UserProfile> MeResource::profile()
{
    ApiClient *client = requireClient(m_client);
    co_return replyRecord<UserProfile>(co_await client->get(apiPath(QStringLiteral("/me"))));
}

QCoro::Task<std::vector<Actor>> MeResource::searchActors(QString q, ActorSearchOptions options)
{
    ApiClient *client = requireClient(m_client);
    QString query;
    addQuery(query, "q", q);
    if (options.includeAgents == false)
        query.append(QLatin1String("&include_agents=false"));
    co_return replyList<Actor>(
        co_await client->get(withQuery(apiPath(QStringLiteral("/actors/search")), query)));
}

} // namespace calvex
