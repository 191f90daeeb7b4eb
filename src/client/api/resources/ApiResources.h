#pragma once

#include "client/api/resources/ActivityResource.h"
#include "client/api/resources/AgentsResource.h"
#include "client/api/resources/ChannelsResource.h"
#include "client/api/resources/ClientResources.h"
#include "client/api/resources/DirectsResource.h"
#include "client/api/resources/MeResource.h"
#include "client/api/resources/MissionsResource.h"

namespace calvex {

// The resource groups over one client, as the workspace hands them to views.
struct ApiResources
{
    explicit ApiResources(ApiClient *client)
        : channels(client), missions(client), directs(client), agents(client), me(client), activity(client)
    {}

    ChannelsResource channels;
    MissionsResource missions;
    DirectsResource directs;
    AgentsResource agents;
    MeResource me;
    ActivityResource activity;
};

} // namespace calvex
