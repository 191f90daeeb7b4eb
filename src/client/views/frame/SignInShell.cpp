/*
 * Ties the session to the sign-in and signed-in view models and carries start-up to its end. The
 * constructor makes both models and wires them to the session's store. start() then runs start-up
 * in a coroutine, which fills the sign-in field and history before it ends the loading state. QML
 * gets the object through create(), which relies on an earlier setInstance().
 */
#include "SignInShell.h"

#include "SignInViewModel.h"
#include "SignedInViewModel.h"
#include "client/session/AuthStore.h"
#include "client/session/SessionService.h"
#include "client/session/SessionStartup.h"
#include "client/util/Async.h"

#include <QPointer>
#include <QQmlEngine>

namespace calvex {

namespace {
QPointer<SignInShell> g_instance;
}

SignInShell::SignInShell(SessionService &session, QObject *parent)
    : QObject(parent), m_session(session), m_signIn(new SignInViewModel(session, this)),
      m_signedIn(new SignedInViewModel(session, this))
{
    // The address is brought up to date before the signal goes on, so a screen that switches on it
    // reads the new address.
    connect(&m_session.store(), &AuthStore::authenticatedChanged, this, [this] {
        updateSignedInAddress();
        Q_EMIT authenticatedChanged();
    });
    connect(m_signIn, &SignInViewModel::sessionAddressChanged, this, &SignInShell::updateSignedInAddress);
    connect(m_signedIn, &SignedInViewModel::signedOut, m_signIn, &SignInViewModel::reset);
}

SignInShell::~SignInShell() = default;

bool SignInShell::authenticated() const
{
    return m_session.store().isAuthenticated();
}

void SignInShell::updateSignedInAddress()
{
    // The address of the session: the one restored at start-up or signed in to, else the field.
    QString address = m_signIn->sessionAddress();
    if (address.isEmpty())
        address = m_startupSessionAddress;
    if (address.isEmpty())
        address = m_signIn->fieldText().trimmed();
    m_signedIn->setInstanceUrl(address);
}

void SignInShell::start(const StartupOptions &options, const QString &serverHint)
{
    if (m_started)
        return;
    m_started = true;
    QPointer<SignInShell> self(this);
    // The lambda captures nothing: its parameters are copied into the coroutine's frame, while
    // captures would go with the temporary lambda once the coroutine suspends.
    spawn(
        [](QPointer<SignInShell> self, SessionService *session, StartupOptions options,
           QString hint) -> QCoro::Task<> {
            const StartupOutcome outcome = co_await runStartup(*session, options);
            // The shell may be destroyed while start-up is awaited.
            if (!self)
                co_return;
            self->m_signIn->setFieldText(outcome.storedUrl.isEmpty() ? hint : outcome.storedUrl);
            self->m_signIn->setHistory(outcome.history);
            self->m_startupSessionAddress = outcome.sessionAddress;
            self->updateSignedInAddress();
            self->m_loading = false;
            Q_EMIT self->loadingChanged();
        }(self, &m_session, options, serverHint),
        "[init]");
}

void SignInShell::setInstance(SignInShell *shell)
{
    g_instance = shell;
}

SignInShell *SignInShell::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(g_instance, "SignInShell", "the application must set the instance before loading QML");
    // Keeps the engine from deleting a shell that C++ owns.
    QQmlEngine::setObjectOwnership(g_instance.data(), QQmlEngine::CppOwnership);
    return g_instance.data();
}

} // namespace calvex
