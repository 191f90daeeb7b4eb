/*
 * Turns the channel names on the command line into a list of distinct channels and lets a
 * TailSession follow them. The session and the channel list are awaited before the first lookup,
 * and all lookups finish before the TailSession is made, so an exception from one ends the command
 * before following begins.
 */
#include "cli/commands/TailCommand.h"

#include "cli/CliContext.h"
#include "cli/TailSession.h"

#include "client/state/records/Channel.h"

#include <algorithm>

namespace calvex::cli {

CommandSpec TailCommand::spec() const
{
    return {
        QStringLiteral("tail"),
        QStringLiteral("<channel>..."),
        QStringLiteral("Follow channels live, one JSON line per event"),
        QStringLiteral("Prints every event the channels' streams deliver from now on as one line of JSON on\n"
                       "stdout, each event once, flushed at once. Events missed while the connection was\n"
                       "down are fetched when it returns. Runs until interrupted (Ctrl-C or SIGTERM)."),
        {},
        1,
        -1};
}

QCoro::Task<int> TailCommand::run(CliContext &context)
{
    co_await context.requireSession();
    co_await context.loadChannels();
    std::vector<Channel> targets;
    for (const QString &name : context.arguments()) {
        Channel channel = co_await context.findChannel(name);
        // Compares ids rather than names, so two arguments that resolve to the same channel give
        // one target. The first mention keeps its place in the order.
        if (std::none_of(targets.begin(), targets.end(),
                         [&](const Channel &held) { return held.id == channel.id; }))
            targets.push_back(std::move(channel));
    }
    TailSession session(context, std::move(targets));
    co_await session.run();
    co_return 0;
}

} // namespace calvex::cli
