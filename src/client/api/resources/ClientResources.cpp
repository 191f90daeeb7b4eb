#include "client/api/resources/ClientResources.h"

#include "client/api/resources/MeResource.h"
#include "client/api/resources/ResourcePaths.h"
#include "client/api/resources/ResourceReplies.h"
#include "client/api/resources/ResourceSupport.h"

namespace calvex {

using detail::requireClient;

QCoro::Task<UserSettings> getSettings(ApiClient *client)
{
    requireClient(client);
    co_return replyRecord<UserSettings>(co_await client->get(apiPath(QStringLiteral("/settings"))));
}

QCoro::Task<> updateSettings(ApiClient *client, UserSettings changes)
{
    requireClient(client);
    co_await client->patch(apiPath(QStringLiteral("/settings")), snakeCaseKeys(changes.toJson()));
}

QCoro::Task<Snippet> createSnippet(ApiClient *client, QString name, QString content)
{
    requireClient(client);
    QJsonObject body;
    detail::putNonEmpty(body, "name", name.trimmed());
    body.insert(QLatin1String("content"), content);
    co_return replyRecord<Snippet>(co_await client->post(apiPath(QStringLiteral("/snippets")), body));
}

QCoro::Task<std::vector<Actor>> searchPeople(ApiClient *client, QString q)
{
    // Named, not braced inside the co_await: g++ 12 destroys braced temporaries of an awaited
    // expression twice.
    MeResource me(client);
    ActorSearchOptions options;
    options.includeAgents = false;
    co_return co_await me.searchActors(q, options);
}

} // namespace calvex
