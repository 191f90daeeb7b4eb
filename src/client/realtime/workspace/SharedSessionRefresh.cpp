/*
 * Passes the session's address, once normalised, to SessionService::refreshSession() and hands
 * back its answer; the unnamed parameters are not used.
 */
#include "client/realtime/workspace/SharedSessionRefresh.h"

#include "client/session/InstanceUrl.h"
#include "client/session/SessionService.h"

namespace calvex {

QCoro::Task<bool> refreshSharedSession(HostOperations &, SessionService &session, QString, QString,
                                       QString sessionAddress, Clock *)
{
    co_return co_await session.refreshSession(normalizeInstanceUrl(sessionAddress));
}

} // namespace calvex
