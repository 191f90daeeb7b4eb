#pragma once

#include "cli/Command.h"

namespace calvex::cli {

// `tail <channel>...`: follows channel streams live, one JSON line per applied event.
class TailCommand : public Command
{
public:
    CommandSpec spec() const override;
    QCoro::Task<int> run(CliContext &context) override;
};

} // namespace calvex::cli
