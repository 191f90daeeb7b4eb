/*
 * Follows one channel, keeping the stores current and printing its events. start() loads a
 * snapshot, notes its sequence number and subscribes to the live stream. Live events and those
 * fetched by resync() both pass through the catch-up, which hands them to dispatch() for the
 * stores and the printer. m_initialSeq is the shared starting point, and reloadSequence() moves it
 * when missed events can no longer be fetched. The coroutines may outlive the object, so they
 * check a QPointer after waiting.
 */
#include "cli/ChannelTail.h"

#include "cli/Console.h"
#include "cli/TailPrinter.h"

#include "client/api/resources/ApiResources.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/stream/ChannelStreamCatchUp.h"
#include "client/realtime/workspace/AccountServices.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/records/Message.h"
#include "client/util/Async.h"

#include <QPointer>

namespace calvex::cli {

namespace {
// One resync reads at most this many pages; the catch-up picks up the rest with the next event.
constexpr int resyncPages = 10;
} // namespace

// Nothing is requested until start(). The account, stores and printer are held by reference and
// must outlive this object.
ChannelTail::ChannelTail(AccountServices &account, ChannelStore &channels, PresenceStore &presence,
                         ActivityStore &activity, TailPrinter &printer, QString channelId,
                         QString currentUserId, QObject *parent)
    : QObject(parent), m_account(account), m_channels(channels), m_presence(presence), m_activity(activity),
      m_printer(printer), m_channelId(std::move(channelId)), m_currentUserId(std::move(currentUserId))
{}

ChannelTail::~ChannelTail()
{
    stop();
}

// A failed snapshot request throws to whoever awaits this, before any catch-up or subscription
// exists.
QCoro::Task<> ChannelTail::start()
{
    // Becomes null if the tail is destroyed during the wait; no member may be touched after a
    // co_await until it has been checked.
    QPointer<ChannelTail> self(this);
    const ChannelSnapshot snapshot = co_await m_account.api().channels.show(m_channelId);
    if (!self)
        co_return;
    // A snapshot without a sequence number counts as 0.
    m_initialSeq = snapshot.eventsSeq.value_or(0);
    m_channels.setMessages(m_channelId, snapshot.messages);

    ApiResources *api = &m_account.api();
    // The starting number is given as a callback, not a value, so that a number changed later by
    // reloadSequence() is the one read. The catch-up is created before subscribing, so the stream
    // handler has somewhere to deliver its events.
    m_catchUp = std::make_unique<ChannelStreamCatchUp>(
        m_channelId, [this](const RealtimeEvent &event) { dispatch(event); },
        [api](const QString &channelId, qint64 since) { return api->channels.events(channelId, since); },
        [this] { return m_initialSeq; }, [this] { spawn(reloadSequence(), "[tail]"); });

    m_subscription = m_account.transport().subscribe(QStringLiteral("Calvex::ChannelStreamChannel"),
                                                     {{QStringLiteral("channel_id"), m_channelId}});
    m_subscription.onReceived([this](const QJsonValue &message) {
        if (m_catchUp && message.isObject())
            m_catchUp->onEvent(message.toObject());
    });
}

void ChannelTail::dispatch(const RealtimeEvent &event)
{
    // A notice meant for another member is not for this user's eyes, nor for the output.
    if (event.value(QLatin1String("type")).toString() == QLatin1String("new_message")) {
        const Message message = Message::fromJson(event.value(QLatin1String("message")).toObject());
        if (const std::optional<QString> only = message.visibleTo(); only && *only != m_currentUserId)
            return;
    }
    DispatchOptions options;
    options.channelId = m_channelId;
    options.currentUserId = m_currentUserId;
    options.routeThreadReplies = true;
    options.bumpAttachmentsVersion = true;
    options.bumpMembersVersion = true;
    options.applyReactions = true;
    applyRealtimeEvent(m_channels, m_presence, event, &m_activity, options);
    m_printer.print(m_channelId, event);
}

QCoro::Task<> ChannelTail::resync()
{
    // Does nothing before start() has built the catch-up, or while another resync is still reading
    // pages.
    if (!m_catchUp || m_resyncing)
        co_return;
    QPointer<ChannelTail> self(this);
    m_resyncing = true;
    // Whichever is further along wins: a snapshot at 40 with 37 as the highest event seen asks for
    // what follows 40.
    qint64 since = qMax(m_catchUp->highestSeen(), m_initialSeq);
    try {
        for (int page = 0; page < resyncPages; ++page) {
            const EventPage reply = co_await m_account.api().channels.events(m_channelId, since);
            if (!self || !m_catchUp)
                co_return;
            // The server cannot replay from this number, so paging stops and a new snapshot sets
            // the position.
            if (reply.resetRequired) {
                co_await reloadSequence();
                break;
            }
            qint64 highest = since;
            for (const QJsonObject &event : reply.events) {
                // Fed in order through the catch-up, so that its numbering stays the one truth.
                m_catchUp->onEvent(event);
                highest = qMax(highest, ChannelStreamCatchUp::sequenceOf(event).value_or(0));
            }
            // A page that brings no higher number would be requested again unchanged, so it ends
            // the loop even if more is announced. From 40, a page ending at 60 makes the next
            // request start at 60.
            if (!reply.hasMore || highest <= since)
                break;
            since = highest;
        }
    } catch (...) {
        // The next live event reveals the gap and the catch-up retries.
        if (self)
            console::errLine(
                QStringLiteral("calvex-cli: tail: could not fetch missed events of %1; will retry")
                    .arg(m_channelId));
    }
    // Reached after the last page, a reset or an error. The object may have gone during the reload
    // or the failed request, hence the second check.
    if (self)
        m_resyncing = false;
}

// The snapshot goes to the store only, so messages sent during the gap are not printed.
QCoro::Task<> ChannelTail::reloadSequence()
{
    QPointer<ChannelTail> self(this);
    console::errLine(QStringLiteral("calvex-cli: tail: events of %1 were lost beyond recovery; continuing "
                                    "from the newest")
                         .arg(m_channelId));
    // If the request fails, the old sequence number and the stored messages stay in place, and the
    // error goes no further.
    try {
        const ChannelSnapshot snapshot = co_await m_account.api().channels.show(m_channelId);
        if (!self)
            co_return;
        m_initialSeq = snapshot.eventsSeq.value_or(0);
        m_channels.setMessages(m_channelId, snapshot.messages);
    } catch (...) {
    }
}

// The destructor calls this too, so it runs again after an explicit stop. Before start() has
// finished there may be no catch-up to cancel.
void ChannelTail::stop()
{
    if (m_catchUp)
        m_catchUp->cancel();
    m_subscription.unsubscribe();
}

} // namespace calvex::cli
