#pragma once

#include "client/api/ApiClient.h"
#include "client/state/records/Records.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace calvex {

struct ActorSearchOptions
{
    // false asks the server to leave agents out; anything else sends nothing and agents are included.
    std::optional<bool> includeAgents;
};

// The `me` resource group: the signed-in user.
class MeResource
{
public:
    explicit MeResource(ApiClient *client) : m_client(client) {}

    QCoro::Task<UserProfile> profile();
    QCoro::Task<std::vector<Actor>> searchActors(QString q, ActorSearchOptions options = {});

private:
    QPointer<ApiClient> m_client;
};

} // namespace calvex
