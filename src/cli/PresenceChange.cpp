/*
 * Sends one presence or status change over the live connection and waits until the server's
 * messages show it took effect. One subscription carries the change, and a second on the same
 * connection watches for the snapshot and the echo. Two latches link the watching callback to the
 * waiting coroutine: the first holds the change back until the snapshot has come, the second ends
 * the wait.
 */
#include "cli/PresenceChange.h"

#include "cli/CliContext.h"
#include "cli/CliError.h"
#include "cli/SignalLatch.h"

#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/stream/PresenceSubscription.h"
#include "client/realtime/workspace/AccountServices.h"

#include <QJsonArray>

namespace calvex::cli {

namespace {
// A second send covers an action the server dropped (a socket replaced in between).
constexpr int resendAfterMs = 5'000;

QString str(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}
} // namespace

PresenceChange::PresenceChange(CliContext &context, QObject *parent) : QObject(parent), m_context(context) {}

// The parameters are taken by value so that they live in the coroutine's frame while it is
// suspended; the callback below refers to them. The snapshot wait and the confirmation wait each
// get timeoutMs, so the call may last about twice that, plus the time to connect.
QCoro::Task<> PresenceChange::apply(Change change, Reached reached, QString echoType, int timeoutMs)
{
    AccountServices &account = m_context.account();
    CableTransport &transport = account.transport();
    const QString me = m_context.userId();

    SignalLatch snapshotSeen;
    SignalLatch confirmed;
    PresenceSubscription presence(transport, m_context.presenceStore());
    CableSubscription watch = transport.subscribe(QStringLiteral("Calvex::PresenceChannel"));
    watch.onReceived([&](const QJsonValue &message) {
        const QJsonObject event = message.toObject();
        const QString type = str(event, "type");
        if (type == QLatin1String("presence_snapshot")) {
            const QJsonArray users = event.value(QLatin1String("users")).toArray();
            // Runs before snapshotSeen fires, so a state already reached is known by the time the
            // coroutine resumes. The change is then still sent, but the wait after it returns at
            // once.
            for (const QJsonValue &user : users) {
                const QJsonObject entry = user.toObject();
                if (str(entry, "userId") == me && reached(entry))
                    confirmed.fire();
            }
            snapshotSeen.fire();
        } else if (type == echoType && str(event, "userId") == me && reached(event)) {
            confirmed.fire();
        }
    });

    // Both subscriptions exist before the connection is awaited. A snapshot that arrives early is
    // remembered by its latch and not lost.
    const QString address = co_await account.connectCable();
    if (!co_await snapshotSeen.wait(std::chrono::milliseconds(timeoutMs))) {
        presence.unsubscribe();
        watch.unsubscribe();
        throw CliError(ExitFailure, QStringLiteral("could not reach the live service at %1").arg(address));
    }
    // Sent even when the snapshot shows the wanted state already: the local store follows the
    // user's choice, and the server takes a repeated choice as a no-op.
    change(presence);
    // With a timeoutMs of 30000 this waits 5 s, sends again and waits the other 25 s. With 3000 it
    // waits 3 s and does not resend.
    bool done = co_await confirmed.wait(std::chrono::milliseconds(qMin(timeoutMs, resendAfterMs)));
    if (!done && timeoutMs > resendAfterMs) {
        change(presence);
        done = co_await confirmed.wait(std::chrono::milliseconds(timeoutMs - resendAfterMs));
    }
    presence.unsubscribe();
    watch.unsubscribe();
    if (!done)
        throw CliError(ExitFailure, QStringLiteral("the server did not confirm the change"));
}

} // namespace calvex::cli
