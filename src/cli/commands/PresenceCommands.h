#pragma once

#include "cli/Command.h"

namespace calvex::cli {

// `presence away|available` over the account stream.
class PresenceCommand : public Command
{
public:
    CommandSpec spec() const override;
    QCoro::Task<int> run(CliContext &context) override;
};

// `status set <emoji> <text>` and `status clear` over the account stream.
class StatusCommand : public Command
{
public:
    CommandSpec spec() const override;
    QCoro::Task<int> run(CliContext &context) override;
};

} // namespace calvex::cli
