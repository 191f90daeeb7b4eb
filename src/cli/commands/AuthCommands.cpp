/*
 * Implements signing in, signing out and showing the current user. The commands hold no state of
 * their own: each spec() describes the syntax, and each run() works through the CliContext it is
 * given and returns ExitOk or lets an exception report the failure. Login and logout print one
 * line of text, while whoami can also print JSON.
 */
#include "cli/commands/AuthCommands.h"

#include "cli/CliContext.h"
#include "cli/CliError.h"
#include "cli/Console.h"
#include "cli/Formatting.h"

#include "client/api/ApiError.h"
#include "client/session/Deadline.h"

#include <QJsonObject>

#include <limits>

namespace calvex::cli {

// The minimum of 0 arguments is deliberate although the synopsis shows <server>: run() also
// accepts the address from the --server option, and raises the usage error itself when both are
// empty.
CommandSpec LoginCommand::spec() const
{
    return {QStringLiteral("login"),
            QStringLiteral("<server>"),
            QStringLiteral("Sign in to a server through the browser"),
            QStringLiteral(
                "Opens the server's sign-in page in the system browser and waits for its redirect to a\n"
                "one-shot listener on 127.0.0.1. The session is stored with the desktop client's, so\n"
                "either program can use it afterwards."),
            {{QStringLiteral("no-browser"),
              {},
              QStringLiteral("print the sign-in address on stderr instead of opening a browser")},
             {QStringLiteral("timeout"), QStringLiteral("SECONDS"),
              QStringLiteral("give up when the browser has not come back in time (default 300)")}},
            0,
            1};
}

QCoro::Task<int> LoginCommand::run(CliContext &context)
{
    // value(0) gives an empty string when there is no argument, where at(0) would be out of range.
    // A positional address wins over --server, and one made of blanks counts as absent.
    QString server = context.arguments().value(0).trimmed();
    if (server.isEmpty())
        server = context.line().value(QStringLiteral("server")).value_or(QString()).trimmed();
    if (server.isEmpty())
        throw UsageError(QStringLiteral("login: missing arguments (<server>)"), QStringLiteral("login"));
    // Without the option this is 300 s, or 300000 ms. A value of 3000000 s would be 3000000000 ms,
    // more than an int holds, so the product is formed in 64 bits and capped at 2147483647.
    const int timeoutSeconds = positiveIntegerOption(context.line(), QStringLiteral("timeout")).value_or(300);
    // Beyond what a timer can wait (24 days), a time-out is as good as none.
    const int timeoutMs = int(qMin<qint64>(qint64(timeoutSeconds) * 1000, std::numeric_limits<int>::max()));
    // Set before signIn() starts, since the choice concerns how that sign-in presents its address.
    context.setBrowserDisabled(context.line().flag(QStringLiteral("no-browser")));

    // The bound covers the whole sign-in, the server's configuration and the token exchange
    // included, not only the wait for the browser.
    const QString expired = QStringLiteral("the sign-in did not finish within %1 s").arg(timeoutSeconds);
    QJsonObject user;
    try {
        user = co_await withDeadline(context.signIn(server, timeoutMs), timeoutMs, &context.clock(), expired);
    } catch (const TimeoutError &e) {
        // The message text tells this deadline apart from other time-outs. Only the overall limit
        // becomes a CliError with ExitFailure; a TimeoutError with a different message is passed
        // on unchanged.
        if (QString::fromUtf8(e.what()) == expired)
            throw CliError(ExitFailure, expired);
        throw;
    }
    console::outLine(QStringLiteral("Signed in as ") + formatUser(user, server));
    co_return int(ExitOk);
}

CommandSpec LogoutCommand::spec() const
{
    return {QStringLiteral("logout"),
            {},
            QStringLiteral("Sign out and remove the stored tokens"),
            QStringLiteral(
                "The server address stays stored, so 'calvex-cli login' and the desktop client offer it\n"
                "again. The desktop client shares the session and is signed out too."),
            {},
            0,
            0};
}

// Does not call requireSession(), unlike whoami, so signing out does not first demand a session.
QCoro::Task<int> LogoutCommand::run(CliContext &context)
{
    co_await context.signOut();
    console::outLine(QStringLiteral("Signed out."));
    co_return int(ExitOk);
}

CommandSpec WhoamiCommand::spec() const
{
    return {QStringLiteral("whoami"), {}, QStringLiteral("Show the signed-in user and server"), {}, {}, 0, 0};
}

// The session is awaited before the user and address are read from the context. The JSON form
// carries the whole user record, and the text form only what formatUser() picks from it.
QCoro::Task<int> WhoamiCommand::run(CliContext &context)
{
    co_await context.requireSession();
    const QJsonObject user = context.userJson();
    if (context.json())
        console::outJson(
            QJsonObject{{QStringLiteral("server"), context.sessionAddress()}, {QStringLiteral("user"), user}},
            true);
    else
        console::outLine(formatUser(user, context.sessionAddress()));
    co_return int(ExitOk);
}

} // namespace calvex::cli
