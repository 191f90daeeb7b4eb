#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace calvex {

class AuthStore;
class SessionService;

// The signed-in placeholder screen: who is signed in, on which server, and the way out.
class SignedInViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString instanceUrl READ instanceUrl NOTIFY changed)

public:
    explicit SignedInViewModel(SessionService &session, QObject *parent = nullptr);

    QString displayName() const;
    QString instanceUrl() const { return m_instanceUrl; }
    // The session address handed to the workspace.
    void setInstanceUrl(const QString &address);

    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void changed();
    void signedOut();

private:
    SessionService &m_session;
    QString m_instanceUrl;
};

} // namespace calvex
