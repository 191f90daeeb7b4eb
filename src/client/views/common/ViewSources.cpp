/*
 * Gathers one workspace's stores, client, clock and user id into a plain struct of borrowed
 * pointers; the id is copied at the call, so a later change of user does not reach it.
 */
#include "ViewSources.h"

#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/util/Clock.h"

namespace calvex {

ViewSources ViewSources::fromWorkspace(WorkspaceRoot *workspace)
{
    ViewSources sources;
    sources.clock = Clock::system();
    if (workspace) {
        sources.channels = workspace->channelStore();
        sources.client = &workspace->client();
        sources.api = &workspace->api();
        sources.storage = &workspace->localStorage();
        sources.clock = &workspace->clock();
        sources.currentUserId = workspace->currentUserId();
    }
    return sources;
}

} // namespace calvex
