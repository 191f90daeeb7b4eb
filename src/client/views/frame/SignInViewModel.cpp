/*
 * Takes an address from the field or a history chip through a browser sign-in and keeps the state
 * the screen shows meanwhile. submit() checks the address and spawns runSignIn(), which awaits the
 * session and reports back through a callback. Each attempt carries a generation number, and
 * cancel() and reset() raise the counter so that a late result is dropped. The session's own
 * signals end the signing-in state on success or supply an error text.
 */
#include "SignInViewModel.h"

#include "client/api/ApiError.h"
#include "client/i18n/TextCatalogue.h"
#include "client/session/SessionService.h"
#include "client/storage/Persistence.h"
#include "client/util/Async.h"
#include "host/HostOperations.h"

#include <QPointer>
#include <QVariantMap>

namespace calvex {

namespace {
// What the error line shows for a failed start of sign-in: the error's own text, or a generic
// one when it has none.
QString failureText(const std::exception_ptr &error)
{
    // The exception is rethrown to sort it by type, so `error` must not be null. One that matches
    // no typed handler leaves the text empty and gets the generic message.
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const HostError &e) {
        text = e.message();
    } catch (const Error &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    return text.isEmpty() ? qtTrId("ui.signin.failed") : text;
}

QCoro::Task<> runSignIn(QPointer<SignInViewModel> model, SessionService *session, QString address,
                        quint64 generation, const quint64 *current,
                        std::function<void(bool ok, QString error)> done)
{
    try {
        const bool opened = co_await session->signIn(address);
        // `current` points into the model, so the model is tested first: once it is gone, the
        // pointer must not be read. The test is repeated after each await, as the model can go or
        // the attempt be overtaken during either.
        if (!model || generation != *current)
            co_return;
        if (!opened)
            co_return;
        co_await session->persistence().updateServerHistory(address);
        if (model && generation == *current)
            done(true, {});
    } catch (...) {
        if (model && generation == *current)
            done(false, failureText(std::current_exception()));
    }
}
} // namespace

SignInViewModel::SignInViewModel(SessionService &session, QObject *parent)
    : QObject(parent), m_session(session)
{
    // A completed sign-in leaves the screen ready for the next time it is shown.
    connect(&m_session, &SessionService::signedIn, this, [this] {
        setSigningIn(false);
        setError({});
    });
    // The callback failed after the browser step; the screen stays waiting for "Annuler", and
    // says why.
    connect(&m_session, &SessionService::callbackFailed, this, [this](const QString &message) {
        // A callback that fails after cancel() or reset() must not put an error on an idle screen.
        if (m_signingIn)
            setError(message);
    });
    // Signing in or out could not change the stored session: say which file and what to do, also
    // after a sign-out, which brings this screen back.
    connect(&m_session, &SessionService::storageFailed, this,
            [this](int step, const QString &path, const QString &detail) {
                // Every step other than Open is reported as a failed write.
                const char *key = step == int(StorageError::Step::Open) ? "ui.signin.vaultOpenFailed"
                                                                        : "ui.signin.vaultWriteFailed";
                setError(i18n::fill(qtTrId(key),
                                    {{QStringLiteral("path"), path}, {QStringLiteral("detail"), detail}}));
            });
}

void SignInViewModel::setFieldText(const QString &text)
{
    if (text == m_fieldText)
        return;
    m_fieldText = text;
    Q_EMIT fieldTextChanged();
    // The chips' `highlighted` flag compares with the field text, so they change with it.
    Q_EMIT chipsChanged();
}

void SignInViewModel::setHistory(const QStringList &history)
{
    if (history == m_history)
        return;
    m_history = history;
    Q_EMIT historyChanged();
    Q_EMIT chipsChanged();
}

QVariantList SignInViewModel::chips() const
{
    QVariantList list;
    // The comparison is exact: a field text with a trailing space highlights no chip, although
    // submit() would trim it to the same address.
    for (const QString &address : m_history)
        list.append(QVariantMap{{QStringLiteral("address"), address},
                                {QStringLiteral("label"), chipLabel(address)},
                                {QStringLiteral("highlighted"), address == m_fieldText}});
    return list;
}

QString SignInViewModel::chipLabel(const QString &address)
{
    for (const char *scheme : {"http://", "https://"})
        if (address.startsWith(QLatin1String(scheme)))
            return address.mid(int(qstrlen(scheme)));
    return address;
}

QString SignInViewModel::placeholder() const
{
    return i18n::fill(qtTrId("ui.signin.placeholder"),
                      {{QStringLiteral("example"), QStringLiteral("calvex.example.com")}});
}

void SignInViewModel::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void SignInViewModel::setSigningIn(bool signingIn)
{
    if (signingIn == m_signingIn)
        return;
    m_signingIn = signingIn;
    Q_EMIT signingInChanged();
    // showChips depends on the signing-in state and is notified through chipsChanged.
    Q_EMIT chipsChanged();
}

void SignInViewModel::submit()
{
    if (m_signingIn)
        return;
    const QString address = m_fieldText.trimmed();
    if (address.isEmpty()) {
        setError(qtTrId("ui.signin.emptyAddress"));
        return;
    }
    setError({});
    setSigningIn(true);
    // If this attempt gets 3 and cancel() then moves the counter to 4, its result no longer
    // matches and is ignored.
    const quint64 generation = ++m_generation;
    QPointer<SignInViewModel> self(this);
    spawn(runSignIn(self, &m_session, address, generation, &m_generation,
                    [self, address](bool ok, const QString &error) {
                        if (!self)
                            return;
                        // Success leaves the signing-in state alone; the session's signedIn signal
                        // clears it.
                        if (ok) {
                            QStringList history = self->m_history;
                            // Removing before prepending keeps addresses unique: with a, b, c, d,
                            // e stored, signing in to c gives c, a, b, d, e, while a new f gives
                            // f, a, b, c, d.
                            history.removeAll(address);
                            history.prepend(address);
                            self->setHistory(history.mid(0, 5));
                        } else {
                            self->setError(error);
                            self->setSigningIn(false);
                        }
                    }),
          "[signin]");
}

void SignInViewModel::cancel()
{
    m_session.cancelSignIn();
    ++m_generation;
    setSigningIn(false);
    setError({});
}

void SignInViewModel::chooseChip(int index)
{
    if (index >= 0 && index < m_history.size())
        setFieldText(m_history.at(index));
}

void SignInViewModel::reset()
{
    // Unlike cancel(), this leaves the session alone and only makes a running attempt stale. Field
    // text and history stay.
    ++m_generation;
    setSigningIn(false);
    setError({});
}

} // namespace calvex
