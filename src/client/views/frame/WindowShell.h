#pragma once

#include "client/realtime/workspace/WorkspaceRoot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "SignInViewModel.h"
#include "SignedInViewModel.h"

class QJSEngine;
class QQmlEngine;
class QWindow;

namespace calvex {

class SessionService;
class SignInViewModel;
class SignedInViewModel;
struct StartupOptions;

// The root of the window: which screen it shows (the loading screen until start-up has decided,
// then the workspace while the session holds an access token and the sign-in screen otherwise)
// and the workspace itself. While signed in it owns one WorkspaceRoot, built for the address of
// the server that issued the session's tokens, and destroyed on sign-out or when that address
// changes; QML reaches it as `WindowShell.workspace`, null outside a signed-in period. One per
// window; the application makes it before loading the QML and QML reaches it as the singleton
// "WindowShell".
class WindowShell : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool restoring READ restoring NOTIFY restoringChanged)
    Q_PROPERTY(bool authenticated READ authenticated NOTIFY authenticatedChanged)
    Q_PROPERTY(calvex::SignInViewModel *signIn READ signIn CONSTANT)
    Q_PROPERTY(calvex::SignedInViewModel *signedIn READ signedIn CONSTANT)
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace NOTIFY workspaceChanged)

public:
    // `parts`: the process-wide parts every workspace of this window is built on; `session` is
    // required.
    explicit WindowShell(WorkspaceRootParts parts, QObject *parent = nullptr);
    ~WindowShell() override;

    bool loading() const { return m_loading; }
    // While loading: a stored session is being restored, so a workspace is likely to follow. The
    // window may build the workspace's frame meanwhile, hidden and without a workspace.
    bool restoring() const { return m_restoring; }
    bool authenticated() const;
    SignInViewModel *signIn() const { return m_signIn; }
    SignedInViewModel *signedIn() const { return m_signedIn; }
    WorkspaceRoot *workspace() const { return m_workspace; }

    // Runs start-up once. `serverHint` pre-fills the field when no address is stored.
    void start(const StartupOptions &options, const QString &serverHint = {});
    // Follows the window's focus and visibility into the workspace.
    void followWindow(QWindow *window);

    // The instance QML gets; set by the application before the engine loads anything.
    static void setInstance(WindowShell *shell);
    static WindowShell *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    void loadingChanged();
    void restoringChanged();
    void authenticatedChanged();
    void workspaceChanged();

private:
    void followSession();
    void applyWindowState();

    WorkspaceRootParts m_parts;
    SessionService &m_session;
    SignInViewModel *m_signIn;
    SignedInViewModel *m_signedIn;
    WorkspaceRoot *m_workspace = nullptr;
    QPointer<QWindow> m_window;
    bool m_loading = true;
    bool m_restoring = false;
    bool m_started = false;
};

} // namespace calvex
