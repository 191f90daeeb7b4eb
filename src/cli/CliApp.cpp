/*
 * Takes one calvex-cli call from its argument list to an exit code. runCli gathers the specs of
 * the commands, parses the arguments against them and answers usage errors, the version and help
 * directly; only after that does it build a CliContext and await the chosen command. An exception
 * from the command is held until the context is gone. Then describe() turns it into an exit code
 * and a reason, which oneLine() flattens for stderr.
 */
#include "cli/CliApp.h"

#include "cli/CliContext.h"
#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/Console.h"

#include "client/api/ApiError.h"
#include "client/i18n/TextCatalogue.h"
#include "client/session/OAuthTokenClient.h"
#include "client/session/SessionService.h"
#include "host/HostOperations.h"

#include <BuildSettings.h>

#include <QCoroTimer>

namespace calvex::cli {

namespace {

// One line, bounded: a server's error page must not flood the terminal.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.simplified();
    // 299 characters plus the ellipsis make exactly 300: a text of 300 passes unchanged, one of
    // 301 loses its last two characters.
    if (text.size() > 300)
        text = text.left(299) + QChar(0x2026);
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

struct Failure
{
    int code;
    QString reason;
};

// Handlers are tried from top to bottom, so the specific types must stand before std::exception:
// CliError derives from it and, caught there, would lose its own exit code. A UsageError thrown by
// a running command lands in the CliError handler and still yields 2.
Failure describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CliError &e) {
        return {e.exitCode(), e.message()};
    } catch (const ApiError &e) {
        // 401 and 404 get exit codes of their own, 3 and 4, so a script can tell them from the
        // other API failures, which end as 1.
        if (e.status() == 401)
            return {ExitNotSignedIn, QStringLiteral("the server refused the session; sign in again with "
                                                    "'calvex-cli login <server>'")};
        if (e.status() == 404)
            return {ExitNotFound, QStringLiteral("not found (%1)").arg(e.message())};
        return {ExitFailure, e.message()};
    } catch (const OAuthTokenError &e) {
        return {ExitFailure, e.message()};
    } catch (const SessionError &e) {
        return {ExitFailure, e.message()};
    } catch (const TimeoutError &e) {
        return {ExitFailure,
                QStringLiteral("the server did not answer in time (%1)").arg(QString::fromUtf8(e.what()))};
    } catch (const RedirectRefusedError &e) {
        return {ExitFailure, QString::fromUtf8(e.what())};
    } catch (const ReplyTooLargeError &e) {
        return {ExitFailure, QString::fromUtf8(e.what())};
    } catch (const TransportError &e) {
        return {ExitFailure, QStringLiteral("cannot reach the server (%1)").arg(QString::fromUtf8(e.what()))};
    } catch (const HostError &e) {
        return {ExitFailure, e.message()};
    } catch (const std::exception &e) {
        return {ExitFailure, QString::fromUtf8(e.what())};
    } catch (...) {
        return {ExitFailure, QStringLiteral("unexpected failure")};
    }
}

} // namespace

QCoro::Task<int> runCli(QStringList arguments)
{
    // calvex-cli speaks English: its messages are what scripts read, and the session's texts it
    // passes on (a refused sign-in, a failed refresh) read in the same language as its own.
    if (i18n::Translator *translator = i18n::installed())
        translator->setLanguage(QStringLiteral("en"));
    const std::vector<std::unique_ptr<Command>> commands = makeCommands();
    QList<CommandSpec> specs;
    for (const auto &command : commands)
        specs.append(command->spec());

    ParsedCommandLine line;
    try {
        line = parseCommandLine(arguments, specs);
    } catch (const UsageError &e) {
        const QString hint = e.command().isEmpty() ? QStringLiteral("calvex-cli --help")
                                                   : QStringLiteral("calvex-cli %1 --help").arg(e.command());
        console::errLine(QStringLiteral("calvex-cli: %1 (see '%2')").arg(e.message(), hint));
        co_return int(ExitUsage);
    }
    console::installMessageFilter(line.flag(QStringLiteral("verbose")) ||
                                  qEnvironmentVariableIsSet("CALVEX_CLI_VERBOSE"));

    if (line.version) {
        console::outLine(QStringLiteral("calvex-cli %1").arg(QString::fromLatin1(build::version)));
        co_return int(ExitOk);
    }
    Command *command = nullptr;
    for (const auto &candidate : commands) {
        if (candidate->spec().name == line.command)
            command = candidate.get();
    }
    // Help that was asked for exits with 0. A call without a command prints the program help as
    // well, but exits with 2 so that a script notices.
    if (line.help || !command) {
        if (command)
            console::out(commandHelp(command->spec()));
        else
            console::out(programHelp(specs));
        co_return int(line.help ? ExitOk : ExitUsage);
    }

    // co_await is not allowed inside a catch block, so the exception is only stored there and
    // reported after the awaits that follow.
    std::exception_ptr failure;
    int code = ExitOk;
    auto context = std::make_unique<CliContext>(line);
    try {
        code = co_await command->run(*context);
        co_await context->shutdown();
    } catch (...) {
        failure = std::current_exception();
    }
    // The last step may have resumed us from deep inside one of the context's own coroutines
    // (the vault, the session); those frames unwind before the objects they belong to go away.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    context.reset();
    // A stored failure wins over code, also when run() had returned normally and shutdown() threw.
    if (failure) {
        const Failure f = describe(failure);
        console::errLine(QStringLiteral("calvex-cli: %1: %2").arg(line.command, oneLine(f.reason)));
        co_return f.code;
    }
    co_return code;
}

} // namespace calvex::cli
