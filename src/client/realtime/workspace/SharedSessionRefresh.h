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
// user out everywhere (a refused refresh clears the stored tokens). So the vault is read again
// from disk first; when it holds a different access token with more than 60 s left, another
// program refreshed, and its tokens are taken up. Only otherwise is the session refreshed.
// True when a new access token is in place.
QCoro::Task<bool> refreshSharedSession(HostOperations &host, SessionService &session, QString vaultPath,
                                       QString vaultPassword, QString sessionAddress, Clock *clock = nullptr);

} // namespace calvex
