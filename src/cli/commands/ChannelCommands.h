#pragma once

#include "cli/Command.h"

namespace calvex::cli {

// `channels`: the initial load (channels and direct conversations with their counts).
class ChannelsCommand : public Command
{
public:
    CommandSpec spec() const override;
    QCoro::Task<int> run(CliContext &context) override;
};

// `read <channel> [--limit N] [--before ID]`: a page of messages, oldest first.
class ReadCommand : public Command
{
public:
    CommandSpec spec() const override;
    QCoro::Task<int> run(CliContext &context) override;
};

// `send <channel> <text>`: the optimistic send with a client id.
class SendCommand : public Command
{
public:
    CommandSpec spec() const override;
    QCoro::Task<int> run(CliContext &context) override;
};

} // namespace calvex::cli
