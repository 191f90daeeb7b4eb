#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace calvex::cli {

struct OptionSpec
{
    QString name;      // without the leading "--"
    QString valueName; // empty: a flag without value
    QString help;
};

struct CommandSpec
{
    QString name;
    QString arguments; // synopsis of the positional arguments, e.g. "<channel> <text>"
    QString summary;   // one line for the command list
    QString details;   // further paragraphs for the command's own help
    QList<OptionSpec> options;
    int minArguments = 0;
    int maxArguments = 0; // -1: no upper bound
};

struct ParsedCommandLine
{
    QString command; // empty when none was given
    QStringList arguments;
    QHash<QString, QString> values;
    QSet<QString> flags;
    bool help = false;
    bool version = false;

    bool flag(const QString &name) const { return flags.contains(name); }
    std::optional<QString> value(const QString &name) const;
};

// Options every command understands, before or after the command name.
const QList<OptionSpec> &globalOptions();

// Splits the arguments (program name excluded) into the command, its positional arguments and
// its options. "--name value" and "--name=value" both work; "--" ends the options, so a message
// text may begin with dashes. Throws UsageError for anything it cannot place.
ParsedCommandLine parseCommandLine(const QStringList &arguments, const QList<CommandSpec> &commands);

QString programHelp(const QList<CommandSpec> &commands);
QString commandHelp(const CommandSpec &command);

// A positive decimal integer option, or nothing when absent; UsageError otherwise.
std::optional<int> positiveIntegerOption(const ParsedCommandLine &line, const QString &name);

} // namespace calvex::cli
