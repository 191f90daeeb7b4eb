/*
 * Turns the argument list into a ParsedCommandLine and writes the help texts from the same specs
 * that drive the parsing, so both follow one description of commands and options. parseCommandLine
 * walks the arguments once: the first plain word picks the command, later ones become its
 * arguments, and options are looked up among the global ones and then the command's own. What does
 * not fit is thrown as a UsageError. Commands read the result back through value() and
 * positiveIntegerOption().
 */
#include "cli/CommandLine.h"

#include "cli/CliError.h"

namespace calvex::cli {

namespace {

// The answer points into the given list, so it holds only while that list lives unchanged; null
// means there is no such option.
const OptionSpec *findOption(const QList<OptionSpec> &options, const QString &name)
{
    for (const OptionSpec &option : options) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

const CommandSpec *findCommand(const QList<CommandSpec> &commands, const QString &name)
{
    for (const CommandSpec &command : commands) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

QString optionLines(const QList<OptionSpec> &options)
{
    QString text;
    for (const OptionSpec &option : options) {
        QString left = QStringLiteral("  --") + option.name;
        if (!option.valueName.isEmpty())
            left += QLatin1Char(' ') + option.valueName;
        // Padding never cuts: "  --server URL" has 14 characters and gets 12 spaces, while a left
        // part longer than 26 pushes its help text to the right and keeps the one space between
        // them.
        text += left.leftJustified(26) + QLatin1Char(' ') + option.help + QLatin1Char('\n');
    }
    return text;
}

} // namespace

std::optional<QString> ParsedCommandLine::value(const QString &name) const
{
    const auto it = values.constFind(name);
    if (it == values.constEnd())
        return std::nullopt;
    // An option given as "--server=" is present with an empty string, which callers can tell from
    // nullopt for one not given at all.
    return *it;
}

const QList<OptionSpec> &globalOptions()
{
    static const QList<OptionSpec> options = {
        {QStringLiteral("server"), QStringLiteral("URL"),
         QStringLiteral("the server to work with (refused unless it is the signed-in one)")},
        {QStringLiteral("data-dir"), QStringLiteral("DIR"),
         QStringLiteral("data directory to use instead of the desktop client's")},
        {QStringLiteral("json"), {}, QStringLiteral("print listings as JSON")},
        {QStringLiteral("verbose"), {}, QStringLiteral("print diagnostic lines on stderr")},
        {QStringLiteral("help"), {}, QStringLiteral("show help and exit")},
        {QStringLiteral("version"), {}, QStringLiteral("show the version and exit")},
    };
    return options;
}

ParsedCommandLine parseCommandLine(const QStringList &arguments, const QList<CommandSpec> &commands)
{
    ParsedCommandLine line;
    const CommandSpec *command = nullptr;
    bool optionsEnded = false;

    // Stores one option as a value or a flag, depending on whether its spec names a value. index
    // is the loop's own counter, taken by reference: for "--data-dir DIR" at position 0 the value
    // is read from position 1 and the loop goes on at 2. The next word is taken whatever it looks
    // like, even with leading dashes.
    auto place = [&](const QString &name, const OptionSpec *spec, std::optional<QString> value, int &index) {
        if (!spec->valueName.isEmpty()) {
            if (!value) {
                if (index + 1 >= arguments.size())
                    throw UsageError(QStringLiteral("option --%1 needs a value").arg(name), line.command);
                value = arguments.at(++index);
            }
            line.values.insert(name, *value);
        } else {
            if (value)
                throw UsageError(QStringLiteral("option --%1 takes no value").arg(name), line.command);
            line.flags.insert(name);
        }
    };

    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" counts as a plain word, and after the first "--" everything does, including a
        // second "--".
        const bool isOption =
            !optionsEnded && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-");
        if (!isOption) {
            if (!command) {
                // Until a command is found only global options are known, so a command's own
                // options have to come after its name.
                command = findCommand(commands, argument);
                if (!command)
                    throw UsageError(QStringLiteral("unknown command '%1'").arg(argument));
                line.command = command->name;
            } else {
                line.arguments.append(argument);
            }
            continue;
        }
        if (argument == QLatin1String("-h")) {
            line.help = true;
            continue;
        }
        if (!argument.startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("unknown option '%1'").arg(argument), line.command);
        QString name = argument.mid(2);
        std::optional<QString> value;
        // Only the first '=' splits: "--server=a=b" gives the name "server" and the value "a=b". A
        // flag written as "--json=" also carries a value, an empty one, and is refused by place().
        if (const int eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        // Global options are searched first, so a command option of the same name would never be
        // reached.
        const OptionSpec *spec = findOption(globalOptions(), name);
        if (!spec && command)
            spec = findOption(command->options, name);
        if (!spec)
            throw UsageError(QStringLiteral("unknown option '--%1'").arg(name), line.command);
        place(name, spec, value, i);
    }

    line.help = line.help || line.flags.contains(QStringLiteral("help"));
    line.version = line.flags.contains(QStringLiteral("version"));
    // Help and version requests skip the argument counts, so "<command> --help" works without the
    // required arguments. Without a command there is no spec to check against, and the caller
    // decides what to do.
    if (line.help || line.version || !command)
        return line;

    const int count = int(line.arguments.size());
    if (count < command->minArguments)
        throw UsageError(QStringLiteral("%1: missing arguments (%2)").arg(command->name, command->arguments),
                         command->name);
    // A negative maxArguments means no upper limit. With a maximum of 1 and three arguments, index
    // 1 is the first one too many, and the message names it.
    if (command->maxArguments >= 0 && count > command->maxArguments)
        throw UsageError(QStringLiteral("%1: unexpected argument '%2'")
                             .arg(command->name, line.arguments.at(command->maxArguments)),
                         command->name);
    return line;
}

QString programHelp(const QList<CommandSpec> &commands)
{
    QString text = QStringLiteral("Usage: calvex-cli [options] <command> [arguments]\n\n"
                                  "Scripts the calvex workspace with the desktop client's session.\n\n"
                                  "Commands:\n");
    for (const CommandSpec &command : commands) {
        QString left = QStringLiteral("  ") + command.name;
        if (!command.arguments.isEmpty())
            left += QLatin1Char(' ') + command.arguments;
        text += left.leftJustified(36) + QLatin1Char(' ') + command.summary + QLatin1Char('\n');
    }
    text += QStringLiteral("\nOptions:\n") + optionLines(globalOptions());
    // These numbers repeat the ExitCode enum as plain text and have to be changed together with
    // it.
    text +=
        QStringLiteral("\nRun 'calvex-cli <command> --help' for a command's own options.\n"
                       "Exit codes: 0 success, 1 failure, 2 usage error, 3 not signed in, 4 not found.\n");
    return text;
}

QString commandHelp(const CommandSpec &command)
{
    QString text = QStringLiteral("Usage: calvex-cli %1").arg(command.name);
    if (!command.arguments.isEmpty())
        text += QLatin1Char(' ') + command.arguments;
    if (!command.options.isEmpty())
        text += QStringLiteral(" [options]");
    text += QStringLiteral("\n\n") + command.summary + QLatin1Char('\n');
    if (!command.details.isEmpty())
        text += QLatin1Char('\n') + command.details + QLatin1Char('\n');
    if (!command.options.isEmpty())
        text += QStringLiteral("\nOptions:\n") + optionLines(command.options);
    text += QStringLiteral("\nGlobal options:\n") + optionLines(globalOptions());
    return text;
}

std::optional<int> positiveIntegerOption(const ParsedCommandLine &line, const QString &name)
{
    const std::optional<QString> text = line.value(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    // toInt also fails for an empty text and for numbers beyond the range of int, so "0", "-3",
    // "ten" and "99999999999" all end here. Passing both texts in one arg() call keeps a "%1"
    // typed by the user from being replaced.
    if (!ok || value <= 0)
        throw UsageError(
            QStringLiteral("option --%1 needs a positive whole number, not '%2'").arg(name, *text),
            line.command);
    return value;
}

} // namespace calvex::cli
