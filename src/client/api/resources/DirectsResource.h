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

// The `directs` resource group: direct conversations.
class DirectsResource
{
public:
    explicit DirectsResource(ApiClient *client) : m_client(client) {}

    QCoro::Task<std::vector<Channel>> list();
    // The conversation with these participants, new or existing.
    QCoro::Task<Channel> create(QStringList participantIds);

private:
    QPointer<ApiClient> m_client;
};

} // namespace calvex
