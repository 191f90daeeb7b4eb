#pragma once

#include <QCoroTask>
#include <QString>

namespace calvex {

class Clock;
class HostOperations;
class SessionService;

// The refresh action of a program that shares its stored session with others running at the
// same time (the desktop client and calvex-cli). The server rotates refresh tokens: once one
// program has refreshed, the others' refresh tokens are dead, and spending one would sign the
// user out everywhere. The session's refresh therefore works under a lock shared by all of them
// and takes up tokens another program stored before it spends its own (SessionService::refresh);
// this is that refresh for the session's address. The host, vault and clock arguments are no
// longer needed and are ignored. True when a new access token is in place.
QCoro::Task<bool> refreshSharedSession(HostOperations &host, SessionService &session, QString vaultPath,
                                       QString vaultPassword, QString sessionAddress, Clock *clock = nullptr);

} // namespace calvex
