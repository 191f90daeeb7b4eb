#pragma once

#include "client/realtime/loading/InitialLoader.h"
#include "client/realtime/stream/ChannelStreamSubscription.h"
#include "client/realtime/stream/MissingChannelFetcher.h"

namespace calvex {

struct ApiResources;
class CableTransport;
class ActivityStore;
class ChannelsResource;
class ChannelStore;
class PresenceStore;

// The stores of one workspace, owned by its root.
struct WorkspaceStores
{
    ChannelStore *channels = nullptr;
    PresenceStore *presence = nullptr;
    ActivityStore *activity = nullptr;
};

// The live-state pieces wired to the workspace's REST resources and transport, as the workspace
// root and the channel page build them. The resource groups are copied into each call, so a
// request in flight outlives the groups it came from.

// subscribeToChannel on `transport`, the channel events resource, the workspace's stores.
ChannelStreamSubscription::Dependencies channelStreamDependencies(CableTransport &transport,
                                                                  const ChannelsResource &channels,
                                                                  const WorkspaceStores &stores,
                                                                  Clock *clock = nullptr);

// The channel show resource.
MissingChannelFetcher::Show missingChannelShow(const ChannelsResource &channels);

// The channel and direct-conversation lists and the unread counters, the workspace's stores.
InitialLoader::Dependencies initialLoaderDependencies(const ApiResources &api, const WorkspaceStores &stores,
                                                      Clock *clock = nullptr);

} // namespace calvex
