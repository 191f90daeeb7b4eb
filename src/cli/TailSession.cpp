/*
 * Follows a set of channels until a signal or a failure fires m_finished. run() starts the tails,
 * registers its transport callbacks and opens the cable; from then on onState() decides whether a
 * state change calls for a catch-up or a recovery. Failures are not thrown where they occur but
 * stored in m_failure and m_failureCode, which run() turns into a CliError once it wakes.
 */
#include "cli/TailSession.h"

#include "cli/ChannelTail.h"
#include "cli/CliContext.h"
#include "cli/CliError.h"
#include "cli/Console.h"
#include "cli/Formatting.h"
#include "cli/SignalWatcher.h"

#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/workspace/AccountServices.h"
#include "client/session/AuthStore.h"
#include "client/session/SessionService.h"
#include "client/util/Async.h"

#include <QPointer>

namespace calvex::cli {

namespace {
// Compared after the counter is raised: three recoveries in a row may try a refresh, and the
// fourth ends the run.
constexpr int maxRecoveries = 3;
} // namespace

TailSession::TailSession(CliContext &context, std::vector<Channel> channels, QObject *parent)
    : QObject(parent), m_context(context), m_channels(std::move(channels))
{}

// The callbacks capture this, so they are removed before the tails they would use are stopped.
// After a normal end run() has already stopped the tails, and stop() is called on them a second
// time.
TailSession::~TailSession()
{
    for (const auto &remove : m_removers)
        remove();
    for (const auto &tail : m_tails)
        tail->stop();
}

QCoro::Task<> TailSession::run()
{
    AccountServices &account = m_context.account();
    for (const Channel &channel : m_channels) {
        m_tails.push_back(std::make_unique<ChannelTail>(account, m_context.channelStore(),
                                                        m_context.presenceStore(), m_context.activityStore(),
                                                        m_printer, channel.id, m_context.userId()));
        co_await m_tails.back()->start();
    }

    // Lives in the coroutine's frame, so SIGINT and SIGTERM are handled only while run() is active
    // and return to their default action afterwards.
    SignalWatcher signalWatcher;
    connect(&signalWatcher, &SignalWatcher::terminationRequested, &m_finished, &SignalLatch::fire);

    CableTransport &transport = account.transport();
    // Registered before connectCable(), so that the first "connected" is not missed.
    m_removers.push_back(transport.onStateChange([this](const QString &state) { onState(state); }));
    m_removers.push_back(transport.onReestablished([this] { spawn(resyncAll(false), "[tail]"); }));

    m_cableAddress = co_await account.connectCable();
    co_await m_finished.waitForever();

    // m_finished has fired by now, so a "disconnected" caused by the teardown starts no recovery.
    for (const auto &tail : m_tails)
        tail->stop();
    account.teardown();
    // An empty m_failure means a signal ended the run, which counts as success.
    if (!m_failure.isEmpty())
        throw CliError(m_failureCode, m_failure);
}

void TailSession::onState(const QString &state)
{
    if (state == QLatin1String("connected"))
        m_recoveries = 0;
    // Only the first "connected" starts a catch-up here and prints the Following line. Later
    // returns are served by the onReestablished callback, which stays quiet.
    if (state == QLatin1String("connected") && !m_following) {
        m_following = true;
        spawn(resyncAll(true), "[tail]");
    } else if (state == QLatin1String("disconnected") && !m_finished.isFired() && !m_recovering) {
        spawn(recover(), "[tail]");
    }
}

QCoro::Task<> TailSession::resyncAll(bool announce)
{
    // The coroutine is spawned and may outlive the session. The guard is checked after each await,
    // before a member is touched again.
    QPointer<TailSession> self(this);
    for (size_t i = 0; i < m_tails.size(); ++i) {
        co_await m_tails[i]->resync();
        if (!self)
            co_return;
    }
    if (!announce)
        co_return;
    QStringList labels;
    for (const Channel &channel : m_channels)
        labels.append(channel.name.isEmpty() ? channel.id : channelLabel(channel.toJson()));
    console::errLine(QStringLiteral("Following %1").arg(labels.join(QStringLiteral(", "))));
}

QCoro::Task<> TailSession::recover()
{
    QPointer<TailSession> self(this);
    m_recovering = true;
    bool renewed = false;
    // The failure fields are set before fire(), because run() reads them as soon as it resumes.
    if (++m_recoveries > maxRecoveries) {
        m_failureCode = ExitFailure;
        m_failure = QStringLiteral("the live service keeps refusing the session");
        m_finished.fire();
        co_return;
    }
    // An exception from the refresh counts the same as a refused one: the run ends and asks for a
    // new sign-in.
    try {
        renewed = co_await m_context.refreshSession();
    } catch (...) {
        renewed = false;
    }
    if (!self)
        co_return;
    m_recovering = false;
    // A signal may have ended the run during the refresh; reopening the cable would then undo its
    // teardown.
    if (m_finished.isFired())
        co_return;
    if (!renewed) {
        m_failureCode = ExitNotSignedIn;
        m_failure = QStringLiteral("the server ended the session; sign in again with 'calvex-cli login'");
        m_finished.fire();
        co_return;
    }
    m_context.account().transport().open(m_cableAddress, m_context.auth().accessToken().value_or(QString()));
}

} // namespace calvex::cli
