/*
 * Fetches the agent directory with one GET and decodes the reply itself as the list, with no field
 * name to look under.
 */
#include "client/api/resources/AgentsResource.h"

#include "client/api/resources/ResourcePaths.h"
#include "client/api/resources/ResourceReplies.h"
#include "client/api/resources/ResourceSupport.h"

namespace calvex {

QCoro::Task<std::vector<AgentProfile>> AgentsResource::list()
{
    ApiClient *client = detail::requireClient(m_client);
    co_return replyList<AgentProfile>(co_await client->get(apiPath(QStringLiteral("/actors/agents"))));
}

} // namespace calvex
