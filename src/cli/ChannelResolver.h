#pragma once

#include "client/state/records/Channel.h"

#include <QString>
#include <vector>

namespace calvex::cli {

// Finds the channel a user names on the command line: by id, or by name ("#" or "@" in front is
// allowed; an exact match wins over one ignoring case, which wins over one ignoring accents too). A name two
// channels share is refused rather than guessed. An id-shaped text the list does not hold is answered as a
// bare id, for the server to judge. Throws CliError (not found, ambiguous).
Channel resolveChannel(const std::vector<Channel> &channels, const QString &name);

} // namespace calvex::cli
