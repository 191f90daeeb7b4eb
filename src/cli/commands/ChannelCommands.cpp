/*
 * Implements listing channels, reading a channel's messages and posting a message. Each run()
 * checks its own input first, then awaits the session, and only then resolves a channel or loads
 * data. Records are turned into JSON rows that serve both outputs: printed as they are with
 * --json, or handed to a formatter for people. Posting also keeps the local channel store in step,
 * through a temporary copy of the message.
 */
#include "cli/commands/ChannelCommands.h"

#include "cli/CliContext.h"
#include "cli/CliError.h"
#include "cli/Console.h"
#include "cli/Formatting.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/realtime/workspace/AccountServices.h"
#include "client/session/AuthStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/records/Message.h"
#include "client/util/Clock.h"

#include <QJsonArray>

namespace calvex::cli {

namespace {

// The optimistic send of the channel page: a pending copy with a fresh client id goes into the
// store first; the server's copy replaces it (by client id) whichever of the reply and the live
// echo comes first. A failed post leaves the copy marked "failed" and reports the failure.
QCoro::Task<Message> sendOptimistically(CliContext &context, QString channelId, QString text)
{
    ChannelStore &store = context.channelStore();
    const qint64 now = context.clock().epochMs();
    Message copy;
    // This id exists only locally; at clock value 5000 it is "temp-5000". The failure path below
    // finds the copy by it.
    copy.id = QStringLiteral("temp-") + QString::number(now);
    copy.channelId = channelId;
    copy.senderId = context.userId();
    copy.senderName = context.userJson().value(QLatin1String("displayName")).toString();
    copy.content = text;
    copy.messageType = QStringLiteral("text");
    copy.createdAt = formatTimeMs(now);
    copy.clientId = newClientId();
    copy.sendStatus = QStringLiteral("pending");
    store.addMessage(channelId, copy);

    OutgoingMessage fields;
    fields.content = text;
    // The post must carry the same client id as the stored copy. With a different one the server's
    // message could not be matched to the copy, and both would stay in the store.
    fields.clientId = copy.clientId;
    try {
        Message stored = co_await context.account().api().channels.sendMessage(channelId, fields);
        store.addMessage(channelId, stored);
        co_return stored;
    } catch (...) {
        // Only sendStatus is changed, so the text stays in the store. The rethrow passes the
        // original exception to the command, which then prints no id.
        store.updateMessage(channelId, copy.id,
                            QJsonObject{{QStringLiteral("sendStatus"), QStringLiteral("failed")}});
        throw;
    }
}

} // namespace

CommandSpec ChannelsCommand::spec() const
{
    return {
        QStringLiteral("channels"),
        {},
        QStringLiteral("List channels and direct conversations with unread and mention counts"),
        QStringLiteral("Direct conversations come first, then channels, in the server's order. With --json\n"
                       "each entry is the channel record plus `unreadCount` and `mentionCount`."),
        {},
        0,
        0};
}

// The channels must be loaded before the store is read, as the rows and both counts come from it.
// A channel without a known count is shown with 0.
QCoro::Task<int> ChannelsCommand::run(CliContext &context)
{
    co_await context.requireSession();
    co_await context.loadChannels();
    const ChannelStore &store = context.channelStore();
    QJsonArray rows;
    for (const Channel &channel : store.channels()) {
        QJsonObject row = channel.toJson();
        row.insert(QStringLiteral("unreadCount"), store.unreadCount(channel.id).value_or(0));
        row.insert(QStringLiteral("mentionCount"), store.mentionCount(channel.id).value_or(0));
        rows.append(row);
    }
    if (context.json())
        console::outJson(rows, true);
    else
        console::out(formatChannelTable(rows));
    co_return int(ExitOk);
}

CommandSpec ReadCommand::spec() const
{
    return {QStringLiteral("read"),
            QStringLiteral("<channel>"),
            QStringLiteral("Print messages of a channel, oldest first"),
            QStringLiteral(
                "A channel is named by its id or its name (\"#\" or \"@\" in front is allowed). Without\n"
                "--before the newest messages are shown."),
            {{QStringLiteral("limit"), QStringLiteral("N"), QStringLiteral("at most N messages")},
             {QStringLiteral("before"), QStringLiteral("ID"),
              QStringLiteral("only messages older than message ID")}},
            1,
            1};
}

// The limit is parsed before the session is awaited, so a bad number is reported without waiting
// for the server. Options left out stay empty in the query and are not replaced by a default here.
QCoro::Task<int> ReadCommand::run(CliContext &context)
{
    const std::optional<int> limit = positiveIntegerOption(context.line(), QStringLiteral("limit"));
    const std::optional<QString> before = context.line().value(QStringLiteral("before"));
    co_await context.requireSession();
    // at(0) relies on the minimum of one argument declared in spec().
    const Channel channel = co_await context.findChannel(context.arguments().at(0));
    MessageQuery query;
    query.before = before;
    query.limit = limit;
    const MessagePage page = co_await context.account().api().channels.messages(channel.id, query);
    QJsonArray rows;
    for (const Message &message : page.messages)
        rows.append(message.toJson());
    if (context.json())
        console::outJson(rows, true);
    else
        console::out(formatMessages(rows));
    co_return int(ExitOk);
}

// The maximum of -1 lets the text be given as any number of separate words, and the minimum of 2
// stands for the channel and at least one word.
CommandSpec SendCommand::spec() const
{
    return {
        QStringLiteral("send"),
        QStringLiteral("<channel> <text>"),
        QStringLiteral("Post a message (\"-\" as the text reads it from stdin)"),
        QStringLiteral("The text is the message content (markdown and mention tokens as the desktop client\n"
                       "writes them); several words are joined with spaces. Prints the stored message's id,\n"
                       "or the message itself with --json."),
        {},
        2,
        -1};
}

QCoro::Task<int> SendCommand::run(CliContext &context)
{
    // Drops the channel, which is argument 0, and keeps the words of the text.
    QStringList words = context.arguments().mid(1);
    QString text;
    // Only a lone "-" means standard input; "- milk" is posted as written. Just one line ending is
    // removed: "hi" followed by two line feeds keeps the first of them.
    if (words == QStringList{QStringLiteral("-")}) {
        text = console::readStandardInput();
        // The line feed that ends the last line of a file or an echo is not part of the message.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
    } else {
        // Words the shell has already split are joined by one space each, so wider gaps survive
        // only inside quotes.
        text = words.join(QLatin1Char(' '));
    }
    // Trimming is only for this test. Leading and trailing blanks of a text that is not blank are
    // posted as given.
    if (text.trimmed().isEmpty())
        throw UsageError(QStringLiteral("send: the message text is empty"), QStringLiteral("send"));

    // Reached only after the text is known, so an empty message fails without a request for the
    // channel.
    co_await context.requireSession();
    const Channel channel = co_await context.findChannel(context.arguments().at(0));
    const Message stored = co_await sendOptimistically(context, channel.id, text);
    // A script reads the id as the proof of the post; a reply without one is no such proof.
    if (stored.id.isEmpty())
        throw CliError(ExitFailure, QStringLiteral("the server's reply to the post carries no message id"));
    if (context.json())
        console::outJson(stored.toJson(), true);
    else
        console::outLine(stored.id);
    co_return int(ExitOk);
}

} // namespace calvex::cli
