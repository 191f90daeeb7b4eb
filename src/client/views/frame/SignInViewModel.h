#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace calvex {

class SessionService;

// The sign-in screen's state and rules: the address field, the history chips, the error line and
// the signing-in state. The QML screen only binds to it and forwards clicks and keys.
class SignInViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString fieldText READ fieldText WRITE setFieldText NOTIFY fieldTextChanged)
    Q_PROPERTY(QStringList history READ history NOTIFY historyChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    Q_PROPERTY(bool showChips READ showChips NOTIFY chipsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)

public:
    explicit SignInViewModel(SessionService &session, QObject *parent = nullptr);

    QString fieldText() const { return m_fieldText; }
    void setFieldText(const QString &text);
    QStringList history() const { return m_history; }
    void setHistory(const QStringList &history);
    // One entry per history address: {address, label, highlighted}.
    QVariantList chips() const;
    bool showChips() const { return !m_signingIn && !m_history.isEmpty(); }
    QString error() const { return m_error; }
    bool signingIn() const { return m_signingIn; }
    QString placeholder() const;

    // The button and the Enter key. Ignored while a sign-in is in progress.
    Q_INVOKABLE void submit();
    // "Annuler": stops the sign-in in progress and clears the error.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void chooseChip(int index);
    // The workspace signed out: the screen comes back idle with the last field text.
    void reset();

    // The chip label: the address without a leading "http://" or "https://".
    static QString chipLabel(const QString &address);

Q_SIGNALS:
    void fieldTextChanged();
    void historyChanged();
    void chipsChanged();
    void errorChanged();
    void signingInChanged();

private:
    void setError(const QString &error);
    void setSigningIn(bool signingIn);

    SessionService &m_session;
    QString m_fieldText;
    QStringList m_history;
    QString m_error;
    bool m_signingIn = false;
    quint64 m_generation = 0;
};

} // namespace calvex
