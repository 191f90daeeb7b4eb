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

// Resources that views call through the plain client rather than a group.

QCoro::Task<UserSettings> getSettings(ApiClient *client);
// Sends only the fields `changes` holds, each key in snake_case ("dndStart" as "dnd_start").
QCoro::Task<> updateSettings(ApiClient *client, UserSettings changes);
// `name` is trimmed and left out when nothing remains.
QCoro::Task<Snippet> createSnippet(ApiClient *client, QString name, QString content);
// People only: actor search with agents excluded.
QCoro::Task<std::vector<Actor>> searchPeople(ApiClient *client, QString q);

} // namespace calvex
