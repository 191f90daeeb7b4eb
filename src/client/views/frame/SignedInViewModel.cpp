/*
 * Gives the signed-in screen the user's name, read afresh from the session's store on each call,
 * and the server address, and starts signing out.
 */
#include "SignedInViewModel.h"

#include "client/session/AuthStore.h"
#include "client/session/SessionService.h"
#include "client/state/records/CurrentUser.h"
#include "client/util/Async.h"

namespace calvex {

SignedInViewModel::SignedInViewModel(SessionService &session, QObject *parent)
    : QObject(parent), m_session(session)
{
    connect(&m_session.store(), &AuthStore::changed, this, &SignedInViewModel::changed);
}

QString SignedInViewModel::displayName() const
{
    return CurrentUser::fromProfile(m_session.store().user()).displayName;
}

void SignedInViewModel::setInstanceUrl(const QString &address)
{
    if (address == m_instanceUrl)
        return;
    m_instanceUrl = address;
    Q_EMIT changed();
}

void SignedInViewModel::signOut()
{
    spawn(m_session.signOut(), "[signOut]");
    // Emitted without awaiting the spawned sign-out, so listeners must not take it as finished.
    Q_EMIT signedOut();
}

} // namespace calvex
