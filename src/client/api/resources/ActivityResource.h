/*
 * Declares the activity feed call, made through an ApiClient that is pointed to but not owned.
 */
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

// The `activity` resource group: the user's activity feed.
class ActivityResource
{
public:
    static constexpr int defaultLimit = 30;

    explicit ActivityResource(ApiClient *client) : m_client(client) {}

    QCoro::Task<std::vector<ActivityItem>> list(std::optional<int> limit = std::nullopt);

private:
    // Turns null when the client is destroyed, so a later call does not meet a dangling pointer.
    QPointer<ApiClient> m_client;
};

} // namespace calvex
