#pragma once

#include "client/state/MissionStreamState.h"

namespace calvex {

class Clock;
class MissionsResource;

// The real backend of a MissionStreamState: the mission resources of the workspace's REST client,
// and a SignedStreamClient of its own per live stream.
MissionStreamState::Backend makeMissionBackend(const MissionsResource &missions, Clock *clock = nullptr);

} // namespace calvex
