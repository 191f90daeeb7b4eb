/*
 * Builds the list of subcommands the CLI offers, as one polymorphic object for each, and hands
 * their ownership to the caller.
 */
#include "cli/Command.h"

#include "cli/commands/AuthCommands.h"
#include "cli/commands/ChannelCommands.h"
#include "cli/commands/PresenceCommands.h"
#include "cli/commands/TailCommand.h"

namespace calvex::cli {

std::vector<std::unique_ptr<Command>> makeCommands()
{
    std::vector<std::unique_ptr<Command>> commands;
    // The vector keeps this order, so whatever walks it meets login first and status last. A new
    // command class becomes part of the list only by a push_back here.
    commands.push_back(std::make_unique<LoginCommand>());
    commands.push_back(std::make_unique<LogoutCommand>());
    commands.push_back(std::make_unique<WhoamiCommand>());
    commands.push_back(std::make_unique<ChannelsCommand>());
    commands.push_back(std::make_unique<ReadCommand>());
    commands.push_back(std::make_unique<SendCommand>());
    commands.push_back(std::make_unique<TailCommand>());
    commands.push_back(std::make_unique<PresenceCommand>());
    commands.push_back(std::make_unique<StatusCommand>());
    return commands;
}

} // namespace calvex::cli
