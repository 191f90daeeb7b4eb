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

// The `missions` resource group.
class MissionsResource
{
public:
    explicit MissionsResource(ApiClient *client) : m_client(client) {}

    QCoro::Task<MissionStreamReply> stream(QString missionId);
    // The reply object itself is the body: `selected` and/or `text`.
    QCoro::Task<> respondInteraction(QString missionId, QString interactionId, InteractionReply reply);
    QCoro::Task<> cancel(QString missionId);
    QCoro::Task<MissionWakeReply> wake(QString missionId);
    QCoro::Task<DeliverablesReply> deliverables(QString missionId);

    static QString missionPath(const QString &missionId, const QString &tail = {});

private:
    QPointer<ApiClient> m_client;
};

} // namespace calvex
