#pragma once

#include <QCoroTask>
#include <QStringList>

namespace calvex::cli {

// Parses the command line, runs the subcommand and turns every failure into one line on stderr
// ("calvex-cli: <reason>") and an exit code. Nothing thrown escapes it.
QCoro::Task<int> runCli(QStringList arguments);

} // namespace calvex::cli
