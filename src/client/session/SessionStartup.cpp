#include "client/session/SessionStartup.h"

#include "client/session/Deadline.h"
#include "client/session/SessionService.h"
#include "client/storage/Persistence.h"
#include "client/storage/StorageKeys.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace calvex {

namespace {
struct Stored
{
    QString url;
    QStringList history;
};

QStringList parseHistory(const std::optional<QString> &text)
{
    QStringList list;
    if (!text)
        return list;
    const QJsonDocument parsed = QJsonDocument::fromJson(text->toUtf8());
    for (const QJsonValue &entry : parsed.array())
        if (entry.isString())
            list.append(entry.toString());
    return list;
}

QCoro::Task<Stored> readStored(Persistence &persistence)
{
    // Both reads start at once; the second shares the vault open the first one begins.
    QCoro::Task<std::optional<QString>> url = persistence.loadValue(keys::instanceUrl);
    QCoro::Task<std::optional<QString>> history = persistence.loadValue(keys::serverHistory);
    Stored stored;
    stored.url = (co_await std::move(url)).value_or(QString());
    stored.history = parseHistory(co_await std::move(history));
    co_return stored;
}
} // namespace

QCoro::Task<StartupOutcome> runStartup(SessionService &session, StartupOptions options)
{
    QPointer<SessionService> guard(&session);
    StartupOutcome outcome;
    try {
        const Stored stored = co_await withDeadline(readStored(session.persistence()), options.storageBoundMs,
                                                    options.clock, QStringLiteral("timeout"));
        qInfo().noquote() << "[init] stored url:" << stored.url << "history:" << stored.history;
        outcome.storedUrl = stored.url;
        outcome.history = stored.history;
        if (!stored.url.isEmpty() && guard) {
            try {
                // The restore begins at once (the vault's key derivation on its worker thread)
                // before the interface is told, so that nothing it prepares holds the key back.
                QCoro::Task<bool> restore = session.restoreSession(stored.url);
                if (options.onRestoring)
                    options.onRestoring();
                const bool restored = co_await withDeadline(std::move(restore), options.restoreBoundMs,
                                                            options.clock, QStringLiteral("timeout"));
                qInfo().noquote() << "[init] session restored:" << restored;
                if (restored)
                    outcome.sessionAddress = stored.url;
            } catch (...) {
                qWarning().noquote() << "[init] session restore failed:"
                                     << describeException(std::current_exception());
            }
        }
    } catch (...) {
        qWarning().noquote() << "[init] storage error:" << describeException(std::current_exception());
    }
    co_return outcome;
}

} // namespace calvex
