#pragma once

#include <QString>

namespace calvex {

class ApiClient;
class ChannelStore;
class Clock;
class LocalStorage;
class WorkspaceRoot;
struct ApiResources;

// The parts of a workspace that a view model reaches the server and the stores through. From a
// live workspace with fromWorkspace(); tests fill in what they have. Everything must outlive the
// model that holds it.
struct ViewSources
{
    ChannelStore *channels = nullptr;
    ApiClient *client = nullptr;
    ApiResources *api = nullptr;
    LocalStorage *storage = nullptr;
    Clock *clock = nullptr;
    QString currentUserId;

    // Everything null (and the system clock for `clock`) without a workspace.
    static ViewSources fromWorkspace(WorkspaceRoot *workspace);
};

} // namespace calvex
