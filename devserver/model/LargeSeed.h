#pragma once

#include <QJsonObject>

namespace devserver {

// The large workspace for measurements and long-list views, added to a seed (--seed-large): 50 more
// people, 200 channels, a direct conversation between the seed's first user and each new person,
// and the channel "flood" with 10 000 messages written as a busy team writes them. Deterministic:
// the same seed gives the same workspace, run after run.
inline constexpr int largeSeedPeople = 50;
inline constexpr int largeSeedChannels = 200;
inline constexpr int largeSeedFloodMessages = 10'000;

QJsonObject withLargeWorkspace(QJsonObject seed);

} // namespace devserver
