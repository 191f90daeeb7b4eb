/*
 * Fetches the activity feed with one GET and decodes the records listed under "items" in the
 * reply.
 */
#include "client/api/resources/ActivityResource.h"

#include "client/api/resources/ResourcePaths.h"
#include "client/api/resources/ResourceReplies.h"
#include "client/api/resources/ResourceSupport.h"

namespace calvex {

QCoro::Task<std::vector<ActivityItem>> ActivityResource::list(std::optional<int> limit)
{
    ApiClient *client = detail::requireClient(m_client);
    QString query;
    // A limit goes out even when the caller gives none: list() asks for limit=30.
    addQuery(query, "limit", QString::number(limit.value_or(defaultLimit)));
    co_return replyListField<ActivityItem>(
        co_await client->get(withQuery(apiPath(QStringLiteral("/activity")), query)), "items");
}

} // namespace calvex
