#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "SignInViewModel.h"
#include "SignedInViewModel.h"

class QJSEngine;
class QQmlEngine;

namespace calvex {

class SessionService;
class SignInViewModel;
class SignedInViewModel;
struct StartupOptions;

// Which screen the window shows: the loading screen until start-up has decided, then the
// signed-in screen while the session holds an access token and the sign-in screen otherwise.
// One per window; the application makes it before loading the QML and QML reaches it as the
// singleton "SignInShell".
class SignInShell : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool authenticated READ authenticated NOTIFY authenticatedChanged)
    Q_PROPERTY(calvex::SignInViewModel *signIn READ signIn CONSTANT)
    Q_PROPERTY(calvex::SignedInViewModel *signedIn READ signedIn CONSTANT)

public:
    explicit SignInShell(SessionService &session, QObject *parent = nullptr);
    ~SignInShell() override;

    bool loading() const { return m_loading; }
    bool authenticated() const;
    SignInViewModel *signIn() const { return m_signIn; }
    SignedInViewModel *signedIn() const { return m_signedIn; }

    // Runs start-up once. `serverHint` pre-fills the field when no address is stored.
    void start(const StartupOptions &options, const QString &serverHint = {});

    // The instance QML gets; set by the application before the engine loads anything.
    static void setInstance(SignInShell *shell);
    static SignInShell *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    void loadingChanged();
    void authenticatedChanged();

private:
    void updateSignedInAddress();

    SessionService &m_session;
    SignInViewModel *m_signIn;
    SignedInViewModel *m_signedIn;
    bool m_loading = true;
    bool m_started = false;
    QString m_startupSessionAddress;
};

} // namespace calvex
