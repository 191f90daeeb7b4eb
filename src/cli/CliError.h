#pragma once

#include <QString>

#include <stdexcept>

namespace calvex::cli {

// Exit codes scripts can rely on.
enum ExitCode : int {
    ExitOk = 0,
    ExitFailure = 1,
    ExitUsage = 2,
    ExitNotSignedIn = 3,
    ExitNotFound = 4,
};

// A failure the CLI reports as one line on stderr with the given exit code. Its text must never
// carry a token or any other secret.
class CliError : public std::runtime_error
{
public:
    CliError(int exitCode, const QString &message)
        : std::runtime_error(message.toStdString()), m_exitCode(exitCode), m_message(message)
    {}
    int exitCode() const { return m_exitCode; }
    QString message() const { return m_message; }

private:
    int m_exitCode;
    QString m_message;
};

// A command line that cannot be understood; `command` names the subcommand whose help applies.
class UsageError : public CliError
{
public:
    UsageError(const QString &message, QString command = {})
        : CliError(ExitUsage, message), m_command(std::move(command))
    {}
    QString command() const { return m_command; }

private:
    QString m_command;
};

} // namespace calvex::cli
