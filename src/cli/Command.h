#pragma once

#include "cli/CommandLine.h"

#include <QCoroTask>

#include <memory>
#include <vector>

namespace calvex::cli {

class CliContext;

// One subcommand: its description for parsing and help, and its run. run() answers the exit
// code; failures are thrown (CliError and the core's typed errors) and reported by CliApp.
class Command
{
public:
    virtual ~Command() = default;
    virtual CommandSpec spec() const = 0;
    virtual QCoro::Task<int> run(CliContext &context) = 0;
};

std::vector<std::unique_ptr<Command>> makeCommands();

} // namespace calvex::cli
