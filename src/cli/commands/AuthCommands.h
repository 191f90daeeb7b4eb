#pragma once

#include "cli/Command.h"

namespace calvex::cli {

// `login <server>`: the browser sign-in with PKCE and the loopback listener.
class LoginCommand : public Command
{
public:
    CommandSpec spec() const override;
    QCoro::Task<int> run(CliContext &context) override;
};

// `logout`: ends the session and removes the stored tokens.
class LogoutCommand : public Command
{
public:
    CommandSpec spec() const override;
    QCoro::Task<int> run(CliContext &context) override;
};

// `whoami`: the signed-in user and server.
class WhoamiCommand : public Command
{
public:
    CommandSpec spec() const override;
    QCoro::Task<int> run(CliContext &context) override;
};

} // namespace calvex::cli
