/*
 * Carries out the commands that change the user's presence and custom status. Both `run` methods
 * check their arguments before they ask for a session, then give PresenceChange two callables: one
 * issues the change on the subscription, the other recognises the server's echo of it. The success
 * line follows the awaited `apply`, so an exception from there leaves the command without printing
 * it.
 */
#include "cli/commands/PresenceCommands.h"

#include "cli/CliContext.h"
#include "cli/CliError.h"
#include "cli/Console.h"
#include "cli/PresenceChange.h"

#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/stream/PresenceSubscription.h"

#include <QJsonObject>

namespace calvex::cli {

namespace {

// How long the server gets to echo a change back on the account stream.
constexpr int confirmTimeoutMs = 15'000;

// A missing key or a value that is not a string gives an empty string. The status matcher relies
// on this: after a clear, an entry without `emoji` or `text` still compares equal to the empty
// values it expects.
QString str(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

CommandSpec PresenceCommand::spec() const
{
    return {QStringLiteral("presence"),
            QStringLiteral("away|available"),
            QStringLiteral("Set your presence"),
            QStringLiteral("Sends the change on the account stream and waits until the server confirms it.\n"
                           "Presence belongs to connected clients: it lasts while one of your clients (the\n"
                           "desktop client, say) stays connected."),
            {},
            1,
            1};
}

QCoro::Task<int> PresenceCommand::run(CliContext &context)
{
    // Needs at least one argument, as `at(0)` does no fallback for an empty list.
    const QString wanted = context.arguments().at(0);
    // The match is exact and case-sensitive, so `Away` ends in a usage error before any session is
    // needed.
    if (wanted != QLatin1String("away") && wanted != QLatin1String("available"))
        throw UsageError(QStringLiteral("presence: say away or available, not '%1'").arg(wanted),
                         QStringLiteral("presence"));
    co_await context.requireSession();
    // The word typed and the status echoed differ for one choice: `presence available` calls
    // setAvailable() and then waits for an entry whose status is `online`, while the final message
    // still says `available`.
    const QString status =
        wanted == QLatin1String("away") ? QStringLiteral("away") : QStringLiteral("online");
    PresenceChange change(context);
    // The lambdas capture locals by reference. That holds because those locals live in this
    // coroutine's frame, which stays suspended here until `apply` completes.
    co_await change.apply(
        [&](PresenceSubscription &presence) {
            if (status == QLatin1String("away"))
                presence.setAway();
            else
                presence.setAvailable();
        },
        [&](const QJsonObject &entry) { return str(entry, "status") == status; },
        QStringLiteral("presence_update"), confirmTimeoutMs);
    console::outLine(QStringLiteral("Presence set to %1.").arg(wanted));
    co_return int(ExitOk);
}

CommandSpec StatusCommand::spec() const
{
    return {QStringLiteral("status"),
            QStringLiteral("set <emoji> <text> | clear"),
            QStringLiteral("Set or clear your custom status"),
            QStringLiteral("'status set' takes the emoji and then the text (several words are joined with\n"
                           "spaces); 'status clear' removes the status. Waits until the server confirms it."),
            {},
            1,
            -1};
}

QCoro::Task<int> StatusCommand::run(CliContext &context)
{
    const QStringList args = context.arguments();
    // `set` needs an emoji and at least one word of text, so `status set X` is refused. `clear`
    // must stand alone, so `status clear now` is refused too.
    const bool set = args.at(0) == QLatin1String("set") && args.size() >= 3;
    const bool clear = args.at(0) == QLatin1String("clear") && args.size() == 1;
    if (!set && !clear)
        throw UsageError(QStringLiteral("status: say set <emoji> <text> or clear"), QStringLiteral("status"));
    // For `status set X out to lunch`, `emoji` is `X` and `mid(2)` joins the remaining three
    // arguments into `out to lunch`. For `clear` both strings stay empty, and the matcher below
    // then waits for an entry with both fields empty.
    const QString emoji = set ? args.at(1) : QString();
    const QString text = set ? args.mid(2).join(QLatin1Char(' ')) : QString();

    co_await context.requireSession();
    PresenceChange change(context);
    co_await change.apply(
        [&](PresenceSubscription &presence) {
            if (set)
                presence.updateCustomStatus(emoji, text);
            else
                presence.clearCustomStatus();
        },
        [&](const QJsonObject &entry) { return str(entry, "emoji") == emoji && str(entry, "text") == text; },
        QStringLiteral("status_update"), confirmTimeoutMs);
    console::outLine(set ? QStringLiteral("Status set.") : QStringLiteral("Status cleared."));
    co_return int(ExitOk);
}

} // namespace calvex::cli
