#include "WindowShell.h"

#include "SignInViewModel.h"
#include "SignedInViewModel.h"
#include "client/desktop/DesktopServices.h"
#include "client/session/AuthStore.h"
#include "client/session/InstanceUrl.h"
#include "client/session/SessionService.h"
#include "client/session/SessionStartup.h"
#include "client/util/Async.h"

#include <QPointer>
#include <QQmlEngine>
#include <QWindow>

#include <utility>

namespace calvex {

namespace {
QPointer<WindowShell> g_instance;
}

WindowShell::WindowShell(WorkspaceRootParts parts, QObject *parent)
    : QObject(parent), m_parts(std::move(parts)), m_session(*m_parts.session),
      m_signIn(new SignInViewModel(m_session, this)), m_signedIn(new SignedInViewModel(m_session, this))
{
    // Any change of the session may change its server (a sign-in completing while signed in, a
    // late restore); the workspace follows the session itself.
    connect(&m_session.store(), &AuthStore::changed, this, &WindowShell::followSession);
    connect(&m_session.store(), &AuthStore::authenticatedChanged, this, &WindowShell::authenticatedChanged);
    connect(m_signedIn, &SignedInViewModel::signedOut, m_signIn, &SignInViewModel::reset);
}

WindowShell::~WindowShell()
{
    // The workspace uses the session and the window; it goes while both still exist.
    delete m_workspace;
    m_workspace = nullptr;
}

bool WindowShell::authenticated() const
{
    return m_session.store().isAuthenticated();
}

void WindowShell::followSession()
{
    // The address of the session is the server its tokens were issued by, never the address a
    // sign-in in progress was started with nor the text in the field: tokens go to no other server.
    const AuthStore &store = m_session.store();
    const QString address = store.isAuthenticated() ? store.instanceUrl().value_or(QString()) : QString();
    if (!address.isEmpty())
        m_signedIn->setInstanceUrl(address);
    const bool wanted = !m_loading && !address.isEmpty();
    if (m_workspace && wanted && m_workspace->baseUrl() == normalizeInstanceUrl(address))
        return;
    if (!m_workspace && !wanted)
        return;
    // QML lets go of the old root before it is torn down; its objects are deleted once the
    // bindings that read them have been re-evaluated.
    WorkspaceRoot *old = m_workspace;
    m_workspace = nullptr;
    if (old) {
        old->teardown();
        Q_EMIT workspaceChanged();
        old->deleteLater();
    }
    if (!wanted)
        return;
    m_workspace = new WorkspaceRoot(m_parts, address, this);
    applyWindowState();
    m_workspace->start();
    attachDesktopServices(*m_workspace);
    Q_EMIT workspaceChanged();
}

void WindowShell::followWindow(QWindow *window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window)
        return;
    connect(window, &QWindow::activeChanged, this, &WindowShell::applyWindowState);
    connect(window, &QWindow::visibilityChanged, this, &WindowShell::applyWindowState);
    applyWindowState();
}

void WindowShell::applyWindowState()
{
    if (!m_workspace || !m_window)
        return;
    m_workspace->setWindowVisible(m_window->isVisible() && m_window->visibility() != QWindow::Minimized);
    m_workspace->setWindowFocused(m_window->isActive());
}

void WindowShell::start(const StartupOptions &options, const QString &serverHint)
{
    if (m_started)
        return;
    m_started = true;
    QPointer<WindowShell> self(this);
    StartupOptions startup = options;
    startup.onRestoring = [self, given = options.onRestoring] {
        if (given)
            given();
        if (!self || !self->m_loading || self->m_restoring)
            return;
        self->m_restoring = true;
        Q_EMIT self->restoringChanged();
    };
    spawn(
        [](QPointer<WindowShell> self, SessionService *session, StartupOptions options,
           QString hint) -> QCoro::Task<> {
            const StartupOutcome outcome = co_await runStartup(*session, options);
            if (!self)
                co_return;
            self->m_signIn->setFieldText(outcome.storedUrl.isEmpty() ? hint : outcome.storedUrl);
            self->m_signIn->setHistory(outcome.history);
            self->m_loading = false;
            // The workspace, when there is one, is in place before the restore's hint goes, so
            // that a frame built meanwhile passes straight to it; without one that frame goes
            // before the next screen is made.
            self->followSession();
            if (std::exchange(self->m_restoring, false))
                Q_EMIT self->restoringChanged();
            Q_EMIT self->loadingChanged();
        }(self, &m_session, std::move(startup), serverHint),
        "[init]");
}

void WindowShell::setInstance(WindowShell *shell)
{
    g_instance = shell;
}

WindowShell *WindowShell::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(g_instance, "WindowShell", "the application must set the instance before loading QML");
    QQmlEngine::setObjectOwnership(g_instance.data(), QQmlEngine::CppOwnership);
    return g_instance.data();
}

} // namespace calvex
