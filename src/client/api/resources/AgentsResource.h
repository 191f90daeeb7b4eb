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

// The `agents` resource group: the agent directory.
class AgentsResource
{
public:
    explicit AgentsResource(ApiClient *client) : m_client(client) {}

    QCoro::Task<std::vector<AgentProfile>> list();

private:
    QPointer<ApiClient> m_client;
};

} // namespace calvex
