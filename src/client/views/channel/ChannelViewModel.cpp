/*
 * Runs one channel page: it loads and refreshes messages, sends, edits and marks them read, and
 * drives the header's actions. Messages and channel records live in the ChannelStore; this object
 * keeps only view state such as the active tab, paging, and a favorite or muted value shown ahead
 * of the server. A change of channel or workspace goes through startVisit, which raises m_visit,
 * rebuilds the timeline and stream, then spawns load. Most actions come as a plain method that
 * checks the parts and spawns a coroutine, which copies what it needs before its first co_await
 * and checks what may have gone or changed afterwards.
 */
#include "ChannelViewModel.h"

#include "TimelineModel.h"
#include "message/MessageRules.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/stream/ChannelStreamSubscription.h"
#include "client/realtime/stream/WorkspaceStreams.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/state/TypingSweep.h"
#include "client/state/TypingThrottle.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

namespace calvex {

namespace {
// Page length asked for by refresh and loadOlderPage. load and the reload in editAndWait pass no
// limit of their own.
constexpr int kPageSize = 50;

// Tells sends that exist only on this client from messages the server has confirmed. The prefix
// must stay the same as the one newLocalId writes, since replaceMessages, markRead and discardSend
// all depend on this test.
bool isLocalId(const QString &id)
{
    return id.startsWith(QLatin1String("temp-"));
}

// Sets `field` to `value`; true when that changed it.
template <class T>
bool assign(T &field, const T &value)
{
    // Setters emit their change signal only when this returns true, so writing the same value
    // again from a QML binding does not set off another round of updates.
    if (field == value)
        return false;
    field = value;
    return true;
}

// Call it only from inside a catch block: std::current_exception() is null when no exception is
// being handled.
void logFailure(const char *what)
{
    qWarning().noquote() << "[ChannelPage]" << what << describeException(std::current_exception());
}
} // namespace

// The clock is set even without a workspace, because newLocalId and the edit code use it without a
// null check.
ChannelViewModel::ChannelViewModel(QObject *parent) : QObject(parent)
{
    m_parts.clock = Clock::system();
}

ChannelViewModel::ChannelViewModel(ChannelViewParts parts, QObject *parent)
    : QObject(parent), m_parts(std::move(parts))
{
    if (!m_parts.clock)
        m_parts.clock = Clock::system();
    // The store signals are connected before the first visit starts, so changes made from then on
    // are seen.
    connectParts();
    startVisit();
}

ChannelViewModel::~ChannelViewModel()
{
    // The reconnect listener calls refetchLatest on this object, so it has to be released before
    // the members go.
    if (m_unlistenReestablished)
        m_unlistenReestablished();
    // The timeline's signals reach back into this object; it goes first.
    m_stream.reset();
    m_timeline.reset();
}

// Swaps every part at once. The order matters: release what is tied to the old parts, fill in the
// new ones, connect to them, and only then start a visit, which builds the timeline and stream out
// of m_parts.
void ChannelViewModel::setWorkspace(WorkspaceRoot *root)
{
    if (root == m_root)
        return;
    // These connections have this object as receiver and would otherwise stay alive as long as the
    // old stores do, so an old workspace could still trigger markRead and change signals here.
    for (const QMetaObject::Connection &c : std::as_const(m_partConnections))
        disconnect(c);
    m_partConnections.clear();
    if (m_unlistenReestablished) {
        m_unlistenReestablished();
        // Emptied after the call so that restartStream, which tests the same function, does not
        // release the listener a second time.
        m_unlistenReestablished = {};
    }
    m_root = root;
    m_parts = {};
    if (root) {
        m_parts.channels = root->channelStore();
        m_parts.presence = root->presenceStore();
        m_parts.activity = root->activityStore();
        m_parts.api = &root->api().channels;
        m_parts.clock = &root->clock();
        m_parts.currentUserId = root->currentUserId();
        m_parts.currentUserName = root->currentUserName();
        m_parts.transport = &root->transport();
        // The provider can be destroyed while the stream still holds this function, hence the
        // QPointer. Once it is gone, the caller gets a default-constructed CableSubscription.
        QPointer<RealtimeProvider> realtime = root->realtime();
        m_parts.subscribeToChannel = [realtime](const QString &channelId) {
            return realtime ? realtime->subscribeToChannel(channelId) : CableSubscription();
        };
        // Copied straight into the field rather than through setWindowFocused, which would count
        // it as focus gained and refetch; startVisit below loads the channel anyway.
        m_windowFocused = root->windowFocused();
        m_partConnections << connect(root, &WorkspaceRoot::windowFocusChanged, this,
                                     [this] { setWindowFocused(m_root->windowFocused()); });
        m_partConnections << connect(root, &WorkspaceRoot::windowVisibilityChanged, this,
                                     [this] { setWindowVisible(m_root->windowVisible()); });
        m_partConnections << connect(root, &WorkspaceRoot::currentUserChanged, this, [this] {
            m_parts.currentUserId = m_root->currentUserId();
            m_parts.currentUserName = m_root->currentUserName();
            Q_EMIT workspaceChanged();
        });
    } else {
        m_parts.clock = Clock::system();
    }
    connectParts();
    Q_EMIT workspaceChanged();
    startVisit();
}

// The id is stored and announced before the visit starts, because everything startVisit builds
// reads m_channelId. Setting the same id again does not reload.
void ChannelViewModel::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    m_channelId = channelId;
    Q_EMIT channelIdChanged();
    startVisit();
}

// First load, each time the channel (or the workspace) changes: a fresh visit.
void ChannelViewModel::startVisit()
{
    // Raised first, so coroutines still waiting on a reply find their saved visit number out of
    // date and leave the new visit's state alone.
    ++m_visit;
    setLoading(true);
    m_lastRead.reset();
    m_eventsSeq.reset();
    // Cleared so that the newest message can be marked again on this visit, even if it was marked
    // on an earlier one.
    m_lastMarked.reset();
    // A favorite or muted value shown ahead of the server belongs to the channel it was clicked
    // in; left in place, it would hide the new channel's own record.
    m_favoriteShown.reset();
    m_mutedShown.reset();
    // Written directly because setPaging would also pass the values to the timeline, which is
    // still the previous visit's at this point.
    m_hasMore = true;
    m_loadingMore = false;
    Q_EMIT pagingChanged();
    Q_EMIT lastReadMessageIdChanged();
    setAtBottom(false);
    setActiveTab(QStringLiteral("messages"));
    setActivePanel({});
    setDetailsOpen(false);
    if (m_dragDepth != 0) {
        m_dragDepth = 0;
        Q_EMIT dragDepthChanged();
    }
    // The timeline and the stream have to exist before load is spawned: load gives the first its
    // last-read message and the second its starting sequence number.
    rebuildTimeline();
    restartStream();
    Q_EMIT channelChanged();
    Q_EMIT favoriteChanged();
    Q_EMIT mutedChanged();
    Q_EMIT activityChanged();
    Q_EMIT typingChanged();
    if (m_parts.channels && m_parts.api && !m_channelId.isEmpty())
        spawn(load(), "[ChannelPage]");
}

// Without a channel store nothing is connected, not even the activity and presence signals. Each
// connection is recorded in m_partConnections so that setWorkspace can undo it.
void ChannelViewModel::connectParts()
{
    if (!m_parts.channels)
        return;
    // Any change to this channel's list may bring a new last message, so each one gives markRead a
    // chance. markRead does its own filtering, which makes extra calls harmless.
    auto onChannel = [this](const QString &id) {
        if (id == m_channelId)
            markRead();
    };
    m_partConnections << connect(m_parts.channels, &ChannelStore::messageInserted, this, onChannel);
    m_partConnections << connect(m_parts.channels, &ChannelStore::messagesReset, this, onChannel);
    m_partConnections << connect(m_parts.channels, &ChannelStore::messagesPrepended, this, onChannel);
    m_partConnections << connect(m_parts.channels, &ChannelStore::messageChanged, this, onChannel);
    m_partConnections << connect(m_parts.channels, &ChannelStore::messageRemoved, this, onChannel);
    // The header's values are computed from the channel record on each read, so QML has to be told
    // to read them again. Insert, reset and remove signal without comparing ids, as any of them
    // can make the shown channel's record appear or vanish.
    auto recordChanged = [this] {
        Q_EMIT channelChanged();
        Q_EMIT favoriteChanged();
        Q_EMIT mutedChanged();
    };
    m_partConnections << connect(m_parts.channels, &ChannelStore::channelChanged, this,
                                 [this, recordChanged](int, const QString &id) {
                                     if (id == m_channelId)
                                         recordChanged();
                                 });
    m_partConnections << connect(m_parts.channels, &ChannelStore::channelInserted, this, recordChanged);
    m_partConnections << connect(m_parts.channels, &ChannelStore::channelsReset, this, recordChanged);
    m_partConnections << connect(m_parts.channels, &ChannelStore::channelRemoved, this, recordChanged);
    if (m_parts.activity)
        m_partConnections << connect(m_parts.activity, &ActivityStore::activityChanged, this,
                                     [this](const QString &id) {
                                         if (id == m_channelId)
                                             Q_EMIT activityChanged();
                                     });
    if (m_parts.presence)
        m_partConnections << connect(m_parts.presence, &PresenceStore::typingChanged, this,
                                     [this](const QString &id) {
                                         if (id == m_channelId)
                                             Q_EMIT typingChanged();
                                     });
}

void ChannelViewModel::rebuildTimeline()
{
    // The row model lets go of its source before the timeline is destroyed; the other way round it
    // would hold a dangling pointer for a moment.
    m_rows.setSource(nullptr);
    m_timeline.reset();
    if (m_parts.channels && !m_channelId.isEmpty()) {
        m_timeline = std::make_unique<TimelineModel>(*m_parts.channels, m_parts.presence, m_channelId,
                                                     m_parts.currentUserId, m_parts.clock);
        TimelineModel *t = m_timeline.get();
        // The timeline reports what the user does and this object decides. Reaching the end calls
        // markRead, and asking for more calls loadOlder, which checks for itself whether a request
        // is allowed.
        connect(t, &TimelineModel::atBottomReported, this, [this](bool at) { setAtBottom(at); });
        connect(t, &TimelineModel::endReached, this, [this] { markRead(); });
        connect(t, &TimelineModel::loadMoreRequested, this, [this] { loadOlder(); });
        connect(t, &TimelineModel::followRequested, this, &ChannelViewModel::followRequested);
    }
    Q_EMIT timelineChanged();
    m_rows.setSource(m_timeline.get());
}

// Tears down everything live about the previous channel, then builds it for the current one. It
// stops after the typing sweep when there is no channel or store, and builds the stream only when
// both an API and a subscribe function exist.
void ChannelViewModel::restartStream()
{
    m_stream.reset();
    m_typing.reset();
    m_sweep.reset();
    if (m_parts.presence) {
        m_sweep = std::make_unique<TypingSweep>(*m_parts.presence, m_parts.clock);
        // The sweep is made anew on each visit, so it has to be told again whether the typing line
        // is on show.
        m_sweep->setActive(m_typingShown);
    }
    // Released before a new listener is registered. Otherwise each change of channel would add one
    // more listener, and a single reconnect would refetch several times.
    if (m_unlistenReestablished) {
        m_unlistenReestablished();
        m_unlistenReestablished = {};
    }
    if (m_channelId.isEmpty() || !m_parts.channels)
        return;
    if (m_parts.subscribeToChannel && m_parts.api) {
        ChannelStreamSubscription::Dependencies deps;
        deps.subscribeToChannel = m_parts.subscribeToChannel;
        const ChannelsResource channels = *m_parts.api;
        deps.fetchEvents = [channels](const QString &channelId, qint64 since) -> QCoro::Task<EventPage> {
            // The captured resource is const and belongs to the lambda object, not to the
            // coroutine. A local copy lives in the coroutine's frame and stays valid while the
            // request is out.
            ChannelsResource group = channels;
            co_return co_await group.events(channelId, since);
        };
        deps.channels = m_parts.channels;
        deps.presence = m_parts.presence;
        deps.activity = m_parts.activity;
        deps.clock = m_parts.clock;
        m_stream = std::make_unique<ChannelStreamSubscription>(std::move(deps));
        // The user id and the reset handler are given before the channel id, so both are in place
        // by the time the stream learns which channel to follow.
        m_stream->setCurrentUserId(m_parts.currentUserId);
        m_stream->setOnResetRequired([this] { refetchLatest(); });
        m_stream->setChannelId(m_channelId);
        m_typing = std::make_unique<TypingThrottle>(
            [this] {
                // The throttle outlives the stream for a moment in restartStream, where m_stream
                // is reset first, so the pointer is tested on each call.
                if (m_stream)
                    m_stream->sendTyping();
            },
            m_parts.clock);
    }
    // Whatever was sent while the connection was down may have been missed, so the newest page is
    // fetched once the link is back.
    if (m_parts.transport)
        m_unlistenReestablished = m_parts.transport->onReestablished([this] { refetchLatest(); });
}

// Null while the store does not hold the channel, as can happen before load has added it. The
// pointer belongs to the store: look it up on each use instead of keeping it.
const Channel *ChannelViewModel::channelRecord() const
{
    return m_parts.channels && !m_channelId.isEmpty() ? m_parts.channels->channel(m_channelId) : nullptr;
}

bool ChannelViewModel::known() const
{
    return channelRecord() != nullptr;
}

void ChannelViewModel::setLoading(bool loading)
{
    if (assign(m_loading, loading))
        Q_EMIT loadingChanged();
}

// Keeps the timeline's paging state equal to this object's; the timeline is told first, so it is
// up to date when pagingChanged is handled. Callers that learn only one of the two values pass the
// other back as it stands.
void ChannelViewModel::setPaging(bool hasMore, bool loadingMore)
{
    if (hasMore == m_hasMore && loadingMore == m_loadingMore)
        return;
    m_hasMore = hasMore;
    m_loadingMore = loadingMore;
    if (m_timeline)
        m_timeline->setPaging(hasMore, loadingMore);
    Q_EMIT pagingChanged();
}

void ChannelViewModel::setAtBottom(bool atBottom)
{
    if (assign(m_atBottom, atBottom))
        Q_EMIT atBottomChanged();
    // Called even when the value did not change: a message may have arrived since the last report
    // while the view stayed at the bottom.
    markRead();
}

void ChannelViewModel::setActiveTab(const QString &tab)
{
    if (!assign(m_activeTab, tab))
        return;
    Q_EMIT activeTabChanged();
    markRead();
}

void ChannelViewModel::setActivePanel(const QString &panel)
{
    if (assign(m_activePanel, panel))
        Q_EMIT activePanelChanged();
}

// Asking for the panel that is already open closes it; asking for another one switches straight to
// it.
void ChannelViewModel::togglePanel(const QString &panel)
{
    setActivePanel(m_activePanel == panel ? QString() : panel);
}

void ChannelViewModel::setDetailsOpen(bool open)
{
    if (assign(m_detailsOpen, open))
        Q_EMIT detailsOpenChanged();
}

void ChannelViewModel::setEditingMessageId(const QString &id)
{
    if (assign(m_editingId, id))
        Q_EMIT editingMessageIdChanged();
}

void ChannelViewModel::setWindowFocused(bool focused)
{
    // Only the step from unfocused to focused counts. A repeated report of focus neither refetches
    // nor marks anything.
    const bool gained = focused && !m_windowFocused;
    m_windowFocused = focused;
    if (gained) {
        refetchLatest();
        markRead();
    }
}

// Does not remember the previous state, so each report of being visible fetches the newest page.
void ChannelViewModel::setWindowVisible(bool visible)
{
    if (visible)
        refetchLatest();
}

// Loading.

QCoro::Task<> ChannelViewModel::load()
{
    QPointer<ChannelViewModel> self = this;
    const quint64 visit = m_visit;
    const QString channelId = m_channelId;
    ChannelsResource api = *m_parts.api;
    ChannelStore *store = m_parts.channels;
    PresenceStore *presence = m_parts.presence;
    // Spawned, not awaited, so the messages do not wait for the project and a failure of one
    // request does not affect the other.
    spawn(loadActiveProject(channelId), "[ChannelPage]");
    try {
        ChannelSnapshot snapshot = co_await api.show(channelId);
        if (!self)
            co_return;
        if (presence)
            presence->registerAgentsFromMessages(snapshot.messages);
        // A channel the store already knows is not overwritten by the snapshot. One opened without
        // being known is added here, which is what gives the header a record to read.
        if (!store->hasChannel(channelId) && !snapshot.channel.id.isEmpty())
            store->addChannel(snapshot.channel);
        if (current(visit)) {
            m_lastRead = snapshot.lastReadMessageId;
            m_eventsSeq = snapshot.eventsSeq;
            if (m_timeline)
                m_timeline->setLastReadMessageId(m_lastRead);
            Q_EMIT lastReadMessageIdChanged();
            // The starting point comes from the same snapshot as the messages, so the stream can
            // carry on where they end; 0 stands in when the server gives none.
            if (m_stream)
                m_stream->setInitialSeq(snapshot.eventsSeq.value_or(0));
        }
        replaceMessages(channelId, std::move(snapshot.messages));
        if (current(visit))
            setPaging(snapshot.hasMore, m_loadingMore);
    } catch (...) {
        if (!self)
            co_return;
    }
    if (current(visit))
        setLoading(false);
}

// Needs no visit check, because the result is stored per channel id. A reply without a project
// clears the channel's activity; a failed request leaves it as it was.
QCoro::Task<> ChannelViewModel::loadActiveProject(QString channelId)
{
    ChannelsResource api = *m_parts.api;
    QPointer<ActivityStore> activity = m_parts.activity;
    try {
        ActiveProjectReply reply = co_await api.activeProject(channelId);
        if (!activity)
            co_return;
        if (reply.project)
            activity->setActivity(channelId, *reply.project, reply.tickets);
        else
            activity->clearActivity(channelId);
    } catch (...) {
        logFailure("Failed to fetch active project:");
    }
}

void ChannelViewModel::replaceMessages(const QString &channelId, std::vector<Message> page)
{
    // A server page knows nothing of sends still pending or failed here: keep them (unless the
    // page holds their confirmed copy), or the user's unsent text would vanish with a refresh.
    if (const MessageList *held = m_parts.channels->messages(channelId)) {
        // Client ids are compared because a pending send and its confirmed copy have different
        // message ids. If the page holds a message with client id A, the local one with A is
        // dropped, not shown twice.
        QSet<QString> confirmed;
        for (const Message &m : page)
            if (m.clientId)
                confirmed.insert(*m.clientId);
        std::vector<Message> local;
        for (int i = 0; i < held->size(); ++i) {
            const Message &m = held->at(i);
            if (isLocalId(m.id) && !(m.clientId && confirmed.contains(*m.clientId)))
                local.push_back(m);
        }
        for (Message &m : local) {
            // Goes before the first message that is strictly later. With page times 100, 200 and
            // 300, a local message at 200 lands between 200 and 300. A second local one at 200
            // lands after the first, so sends keep their order.
            const qint64 at = m.createdAtMs();
            auto pos = std::find_if(page.begin(), page.end(),
                                    [at](const Message &p) { return p.createdAtMs() > at; });
            page.insert(pos, std::move(m));
        }
    }
    m_parts.channels->setMessages(channelId, std::move(page));
}

void ChannelViewModel::refetchLatest()
{
    if (m_parts.channels && m_parts.api && !m_channelId.isEmpty())
        spawn(refresh(), "[ChannelPage]");
}

// Replaces the whole list with the newest page, plus the local sends replaceMessages keeps. A
// failure is silent and leaves the list as it was.
QCoro::Task<> ChannelViewModel::refresh()
{
    QPointer<ChannelViewModel> self = this;
    const quint64 visit = m_visit;
    const QString channelId = m_channelId;
    ChannelsResource api = *m_parts.api;
    try {
        MessageQuery query;
        query.limit = kPageSize;
        MessagePage page = co_await api.messages(channelId, query);
        if (!self)
            co_return;
        replaceMessages(channelId, std::move(page.messages));
        // hasMore has to describe the list now held, so it comes from this page. m_loadingMore is
        // passed through, since an older page may still be on its way.
        if (current(visit))
            setPaging(page.hasMore, m_loadingMore);
    } catch (...) {
    }
}

void ChannelViewModel::loadOlder()
{
    if (m_parts.channels && m_parts.api && !m_channelId.isEmpty())
        spawn(loadOlderPage(), "[ChannelPage]");
}

// Fetches the page before the oldest held message. A call is ignored while one is running, when
// the server has said there is no more, or when the list is empty and so offers no message to
// start from.
QCoro::Task<> ChannelViewModel::loadOlderPage()
{
    const MessageList *held = m_parts.channels ? m_parts.channels->messages(m_channelId) : nullptr;
    if (m_loadingMore || !m_hasMore || !held || held->isEmpty())
        co_return;
    QPointer<ChannelViewModel> self = this;
    const quint64 visit = m_visit;
    const QString channelId = m_channelId;
    ChannelsResource api = *m_parts.api;
    ChannelStore *store = m_parts.channels;
    MessageQuery query;
    // Read before the first co_await: held points into the store, whose list can change while the
    // request is out.
    query.before = held->at(0).id;
    query.limit = kPageSize;
    // Raised before the request goes out, so a further scroll report returns at the check above
    // instead of fetching the same page twice.
    setPaging(m_hasMore, true);
    std::optional<bool> more;
    try {
        MessagePage page = co_await api.messages(channelId, query);
        if (!self)
            co_return;
        store->prependMessages(channelId, std::move(page.messages));
        more = page.hasMore;
    } catch (...) {
        if (!self)
            co_return;
    }
    // After a failure more is empty and the earlier m_hasMore stays, so scrolling up again can
    // retry. In a newer visit startVisit has already reset the flags, and they must not be
    // touched.
    if (current(visit))
        setPaging(more.value_or(m_hasMore), false);
}

// Reading.

void ChannelViewModel::markRead()
{
    if (!m_parts.channels || m_channelId.isEmpty())
        return;
    const MessageList *held = m_parts.channels->messages(m_channelId);
    if (!held || held->isEmpty() || !m_windowFocused)
        return;
    if (!isMission() && !(m_atBottom && m_activeTab == QLatin1String("messages")))
        return;
    const Message &last = held->at(held->size() - 1);
    // A local id means nothing to the server, so a pending send is not marked; the confirmed
    // message that replaces it triggers a new call. The comparison with m_lastMarked keeps
    // repeated calls from sending the same request.
    if (last.id.isEmpty() || isLocalId(last.id) || last.id == m_lastMarked)
        return;
    // Set before the store and the signal are touched, so a call to markRead that comes back
    // through them stops at the check above.
    m_lastMarked = last.id;
    m_parts.channels->clearUnreadCount(m_channelId);
    Q_EMIT markedRead(last.id);
    if (!m_parts.api)
        return;
    ChannelsResource api = *m_parts.api;
    // The values are passed as parameters, not captured: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    spawn(
        [](ChannelsResource api, QString channelId, QString messageId) -> QCoro::Task<> {
            try {
                co_await api.markRead(channelId, messageId);
            } catch (...) {
            }
        }(api, m_channelId, last.id),
        "[ChannelPage]");
}

// Sending.

QString ChannelViewModel::newLocalId() const
{
    // Two sends within one millisecond must not share an id: the store keeps one message per id.
    qint64 ms = m_parts.clock->epochMs();
    // With temp-1700 and temp-1701 already held and the clock at 1700, the loop ends at 1702 and
    // the id is temp-1702.
    const MessageList *held = m_parts.channels->messages(m_channelId);
    while (held && held->contains(QStringLiteral("temp-") + QString::number(ms)))
        ++ms;
    return QStringLiteral("temp-") + QString::number(ms);
}

void ChannelViewModel::send(const QString &content, const QStringList &attachmentIds)
{
    if (m_parts.channels && m_parts.api && !m_channelId.isEmpty())
        spawn(sendAndWait(content, attachmentIds), "[ChannelPage]");
}

// Shows the message at once under a local id with status pending, then posts it. Both arguments
// are taken by value because the coroutine can outlive the caller's strings. m_parts.api must be
// set, as send checks; post uses it without a test.
QCoro::Task<> ChannelViewModel::sendAndWait(QString content, QStringList attachmentIds)
{
    if (!m_parts.channels || m_channelId.isEmpty())
        co_return;
    Message local;
    local.id = newLocalId();
    local.clientId = newClientId();
    local.channelId = m_channelId;
    local.senderId = m_parts.currentUserId;
    local.senderName = m_parts.currentUserName;
    local.senderType = QStringLiteral("User");
    local.content = content;
    local.messageType = QStringLiteral("text");
    local.threadRepliesCount = 0;
    local.createdAt = formatTimeMs(m_parts.clock->epochMs());
    local.sendStatus = QStringLiteral("pending");
    // Kept in the message itself so that retryAndWait can send the same attachments again after a
    // failure.
    if (!attachmentIds.isEmpty())
        local.metadata =
            QJsonObject{{QStringLiteral("pendingAttachmentIds"), QJsonArray::fromStringList(attachmentIds)}};
    // Copied out first, because addMessage takes the message by move and post still needs both
    // ids.
    const QString localId = local.id;
    const QString clientId = *local.clientId;
    m_parts.channels->addMessage(m_channelId, std::move(local));
    co_await post(m_channelId, localId, content, attachmentIds, clientId);
}

// Shared by a first send and a retry. After the reply it uses only its own copies and the store,
// so the result lands in the right channel even if the page shows another one by then.
QCoro::Task<> ChannelViewModel::post(QString channelId, QString localId, QString content,
                                     QStringList attachmentIds, QString clientId)
{
    ChannelsResource api = *m_parts.api;
    QPointer<ChannelStore> store = m_parts.channels;
    OutgoingMessage out;
    out.content = content;
    if (!attachmentIds.isEmpty())
        out.attachmentIds = attachmentIds;
    out.clientId = clientId;
    try {
        Message confirmed = co_await api.sendMessage(channelId, out);
        if (!store)
            co_return;
        // The confirmed message has an id of its own, so adding it does not overwrite the local
        // one; the local one is taken out first to keep both from being listed.
        store->discardMessage(channelId, localId);
        store->addMessage(channelId, std::move(confirmed));
    } catch (...) {
        if (!store)
            co_return;
        // The message stays in the list with its text and attachments, which is what retrySend and
        // discardSend work from.
        store->updateMessage(channelId, localId,
                             QJsonObject{{QStringLiteral("sendStatus"), QStringLiteral("failed")}});
    }
}

void ChannelViewModel::retrySend(const QString &messageId)
{
    if (m_parts.channels && m_parts.api)
        spawn(retryAndWait(messageId), "[ChannelPage]");
}

QCoro::Task<> ChannelViewModel::retryAndWait(QString messageId)
{
    const Message *m = m_parts.channels ? m_parts.channels->message(m_channelId, messageId) : nullptr;
    // Only a failed send may go out again. A second click finds the status already back at pending
    // and stops here, so the message is not posted twice.
    if (!m || m->sendStatus != QLatin1String("failed"))
        co_return;
    // Everything needed is copied before updateMessage, since m points into the store and must not
    // be relied on after a change there.
    const QString content = m->content;
    const QStringList attachments = m->pendingAttachmentIds();
    // The client id of the first attempt is used again, so both attempts carry the same one. A
    // message without one gets a new id, which the update below also stores, letting
    // replaceMessages match it later.
    const QString clientId = m->clientId.value_or(newClientId());
    m_parts.channels->updateMessage(m_channelId, messageId,
                                    QJsonObject{{QStringLiteral("sendStatus"), QStringLiteral("pending")},
                                                {QStringLiteral("clientId"), clientId}});
    co_await post(m_channelId, messageId, content, attachments, clientId);
}

void ChannelViewModel::discardSend(const QString &messageId)
{
    // Confirmed messages are refused here; they go through deleteMessage, which also tells the
    // server.
    if (!m_parts.channels || !isLocalId(messageId))
        return;
    const Message *m = m_parts.channels->message(m_channelId, messageId);
    // Read before the message is discarded. Only a failed send gives its text back, so a pending
    // one disappears without discardedText being emitted.
    const QString text = m && m->sendStatus == QLatin1String("failed") ? m->content : QString();
    m_parts.channels->discardMessage(m_channelId, messageId);
    if (!text.trimmed().isEmpty())
        Q_EMIT discardedText(text);
}

// Editing, deleting, pinning, reactions, interactive blocks.

void ChannelViewModel::editMessage(const QString &messageId, const QString &content)
{
    if (m_parts.channels && m_parts.api)
        spawn(editAndWait(messageId, content), "[ChannelPage]");
}

// Shows the new text at once and asks the server afterwards. No copy of the old text is kept: if
// the request fails, the messages are fetched again and replace the list.
QCoro::Task<> ChannelViewModel::editAndWait(QString messageId, QString content)
{
    QPointer<ChannelViewModel> self = this;
    const quint64 visit = m_visit;
    const QString channelId = m_channelId;
    ChannelsResource api = *m_parts.api;
    ChannelStore *store = m_parts.channels;
    store->updateMessage(channelId, messageId,
                         QJsonObject{{QStringLiteral("content"), content},
                                     {QStringLiteral("editedAt"), formatTimeMs(m_parts.clock->epochMs())}});
    // C++ does not allow co_await inside a catch handler, so the failure is noted here and the
    // reload happens after the block.
    bool failed = false;
    try {
        co_await api.updateMessage(channelId, messageId, content);
    } catch (...) {
        failed = true;
    }
    if (!failed || !self)
        co_return;
    // Undo the local change with what the server holds.
    try {
        MessagePage page = co_await api.messages(channelId);
        if (!self)
            co_return;
        replaceMessages(channelId, std::move(page.messages));
        if (current(visit))
            setPaging(page.hasMore, m_loadingMore);
    } catch (...) {
    }
}

// The editor closes in every case, but a request goes out only when the message is still held and
// its text really changed.
void ChannelViewModel::finishEdit(const QString &messageId, const QString &content)
{
    const Message *m = m_parts.channels ? m_parts.channels->message(m_channelId, messageId) : nullptr;
    if (m && content != m->content)
        editMessage(messageId, content);
    setEditingMessageId({});
}

QString ChannelViewModel::messageContent(const QString &messageId) const
{
    const Message *m = m_parts.channels ? m_parts.channels->message(m_channelId, messageId) : nullptr;
    return m ? m->content : QString();
}

// The presence key is there in every case, offline when there is no presence store. The two status
// keys are present only when the user has a custom status, so a reader must cope without them.
QVariantMap ChannelViewModel::profileOf(const QString &userId) const
{
    QVariantMap out{{QStringLiteral("presence"), QStringLiteral("offline")}};
    if (!m_parts.presence)
        return out;
    out[QStringLiteral("presence")] = m_parts.presence->getPresenceStatus(userId);
    if (const std::optional<CustomStatus> status = m_parts.presence->customStatus(userId)) {
        out[QStringLiteral("statusEmoji")] = status->emoji;
        out[QStringLiteral("statusText")] = status->text;
    }
    return out;
}

void ChannelViewModel::copyMessageText(const QString &messageId) const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(messageContent(messageId));
}

void ChannelViewModel::deleteMessage(const QString &messageId)
{
    if (m_parts.channels && m_parts.api)
        spawn(deleteAndWait(messageId), "[ChannelPage]");
}

QCoro::Task<> ChannelViewModel::deleteAndWait(QString messageId)
{
    ChannelsResource api = *m_parts.api;
    const QString channelId = m_channelId;
    // Taken out of the list before the request is sent. Nothing is put back here after a failure;
    // a message the server still has returns with the next page that contains it.
    m_parts.channels->removeMessage(channelId, messageId);
    try {
        co_await api.deleteMessage(channelId, messageId);
    } catch (...) {
    }
}

void ChannelViewModel::togglePin(const QString &messageId, bool isPinned)
{
    if (m_parts.channels && m_parts.api)
        spawn(togglePinAndWait(messageId, isPinned), "[ChannelPage]");
}

// isPinned is the state before the click. With true, the local flag becomes false and unpinMessage
// is sent; if that fails, the flag is written back to true.
QCoro::Task<> ChannelViewModel::togglePinAndWait(QString messageId, bool isPinned)
{
    ChannelsResource api = *m_parts.api;
    QPointer<ChannelStore> store = m_parts.channels;
    const QString channelId = m_channelId;
    if (!store->message(channelId, messageId))
        co_return;
    store->updateMessage(channelId, messageId, QJsonObject{{QStringLiteral("pinned"), !isPinned}});
    try {
        if (isPinned)
            co_await api.unpinMessage(channelId, messageId);
        else
            co_await api.pinMessage(channelId, messageId);
    } catch (...) {
        // Only the flag goes back: restoring a copy of the whole list would also undo every
        // message that arrived while the request was out.
        if (store)
            store->updateMessage(channelId, messageId, QJsonObject{{QStringLiteral("pinned"), isPinned}});
    }
}

void ChannelViewModel::toggleReaction(const QString &messageId, const QString &emoji)
{
    if (m_parts.channels && m_parts.api)
        spawn(toggleReactionAndWait(messageId, emoji), "[ChannelPage]");
}

QCoro::Task<> ChannelViewModel::toggleReactionAndWait(QString messageId, QString emoji)
{
    if (m_channelId.isEmpty() || emoji.isEmpty())
        co_return;
    // Decides between adding and removing from the reactions held locally. A message that is not
    // held counts as not reacted to, so the request is an add.
    const Message *m = m_parts.channels->message(m_channelId, messageId);
    bool reacted = false;
    if (m)
        for (const Reaction &r : m->reactions)
            if (r.emoji == emoji && r.hasActor(m_parts.currentUserId))
                reacted = true;
    // Nothing changes here: the counters follow the server's reaction event.
    ChannelsResource api = *m_parts.api;
    const QString channelId = m_channelId;
    try {
        if (reacted)
            co_await api.removeReaction(channelId, messageId, emoji);
        else
            co_await api.addReaction(channelId, messageId, emoji);
    } catch (...) {
    }
}

void ChannelViewModel::interact(const QString &messageId, const QString &blockId, const QString &actionId,
                                const QJsonValue &values)
{
    if (m_parts.channels && m_parts.api)
        spawn(interactAndWait(messageId, blockId, actionId, values), "[ChannelPage]");
}

// The message leaves the list only after the server has accepted the answer; a failure leaves it
// there to be answered again.
QCoro::Task<> ChannelViewModel::interactAndWait(QString messageId, QString blockId, QString actionId,
                                                QJsonValue values)
{
    ChannelsResource api = *m_parts.api;
    QPointer<ChannelStore> store = m_parts.channels;
    const QString channelId = m_channelId;
    // Stays empty for null or undefined values, so the call can tell no values from values that
    // were given.
    std::optional<QJsonValue> sent;
    if (!values.isUndefined() && !values.isNull())
        sent = values;
    try {
        co_await api.messageInteraction(channelId, messageId, blockId, actionId, sent);
        if (store)
            store->removeMessage(channelId, messageId);
    } catch (...) {
    }
}

void ChannelViewModel::editLastMessage()
{
    const MessageList *held = m_parts.channels ? m_parts.channels->messages(m_channelId) : nullptr;
    if (!held)
        return;
    // Walks from newest to oldest and stops at the first message of the user's own that is neither
    // deleted nor a system message. When there is none, the editing state does not change.
    for (int i = held->size() - 1; i >= 0; --i) {
        const Message &m = held->at(i);
        if (m.senderId == m_parts.currentUserId && !m.isDeleted() && !m.isSystem()) {
            setEditingMessageId(m.id);
            return;
        }
    }
}

// The header's actions.

QString ChannelViewModel::channelName() const
{
    const Channel *c = channelRecord();
    return c ? c->name : QString();
}

QString ChannelViewModel::channelTopic() const
{
    const Channel *c = channelRecord();
    return c ? c->topic.value_or(QString()) : QString();
}

// Only private and direct channels have an icon of their own; all other types, and a channel not
// yet known, get the hash.
QString ChannelViewModel::channelIcon() const
{
    const Channel *c = channelRecord();
    if (!c)
        return QStringLiteral("hash");
    if (c->channelType == QLatin1String("private"))
        return QStringLiteral("lock");
    if (c->channelType == QLatin1String("direct"))
        return QStringLiteral("direct");
    return QStringLiteral("hash");
}

int ChannelViewModel::membersCount() const
{
    const Channel *c = channelRecord();
    return c ? c->membershipsCount : 0;
}

bool ChannelViewModel::isDirect() const
{
    const Channel *c = channelRecord();
    return c && c->channelType == QLatin1String("direct");
}

bool ChannelViewModel::isMission() const
{
    const Channel *c = channelRecord();
    if (!c || c->channelType != QLatin1String("mission"))
        return false;
    // The type alone is not enough: without a mission id the channel is treated as an ordinary
    // one, so markRead asks for the bottom of the list and dropped accepts files.
    const std::optional<MissionInfo> mission = c->mission();
    return mission && !mission->mission_id.isEmpty();
}

bool ChannelViewModel::favorite() const
{
    // While a toggle is waiting for the server, its expected value hides the record, so the button
    // reacts at once.
    if (m_favoriteShown)
        return *m_favoriteShown;
    const Channel *c = channelRecord();
    return c && c->favorite();
}

bool ChannelViewModel::muted() const
{
    if (m_mutedShown)
        return *m_mutedShown;
    const Channel *c = channelRecord();
    return c && c->isMuted();
}

bool ChannelViewModel::hasActiveProject() const
{
    return m_parts.activity && !m_channelId.isEmpty() && m_parts.activity->project(m_channelId).has_value();
}

QString ChannelViewModel::typingText() const
{
    if (!m_parts.presence || m_channelId.isEmpty())
        return {};
    return timeline::typingText(m_parts.presence->getTypingUsers(m_channelId), m_parts.currentUserId);
}

void ChannelViewModel::toggleFavorite()
{
    // The wrapper drops the bool result to give spawn a Task<>. The pointer travels as a parameter
    // because a capture would be gone once the temporary lambda is destroyed.
    if (m_parts.api && known())
        spawn([](ChannelViewModel *self) -> QCoro::Task<> { co_await self->toggleFavoriteAndWait(); }(this),
              "[ChannelPage]");
}

QCoro::Task<bool> ChannelViewModel::toggleFavoriteAndWait()
{
    QPointer<ChannelViewModel> self = this;
    const quint64 visit = m_visit;
    const QString channelId = m_channelId;
    ChannelsResource api = *m_parts.api;
    QPointer<ChannelStore> store = m_parts.channels;
    // Flips the value on show, not the stored one. With a stored false and a first toggle still
    // waiting, true is shown, so a second click asks for false.
    m_favoriteShown = !favorite();
    Q_EMIT favoriteChanged();
    bool ok = false;
    try {
        const std::optional<bool> now = co_await api.toggleFavorite(channelId);
        // The record is updated before the shown value is dropped below, so the button goes from
        // the expected value to the confirmed one without showing the old one in between.
        if (store && now)
            store->updateChannel(channelId, QJsonObject{{QStringLiteral("isFavorite"), *now}});
        ok = true;
    } catch (...) {
    }
    // Done after success and failure alike: after a failure the unchanged record shows through
    // again. A newer visit has already cleared the value and may hold one of its own.
    if (self && current(visit)) {
        m_favoriteShown.reset();
        Q_EMIT favoriteChanged();
    }
    co_return ok;
}

// The result tells whether the request went through. The record changes only when the server
// returns the preference now in force, so true does not by itself mean that it was updated.
QCoro::Task<bool> ChannelViewModel::setMuted(QString preference)
{
    ChannelsResource api = *m_parts.api;
    QPointer<ChannelStore> store = m_parts.channels;
    const QString channelId = m_channelId;
    try {
        MembershipChanges changes;
        changes.notificationPreference = preference;
        const std::optional<QString> now = co_await api.updateMembership(channelId, changes);
        if (store && now)
            store->updateChannel(channelId, QJsonObject{{QStringLiteral("notificationPreference"), *now}});
        co_return true;
    } catch (...) {
        co_return false;
    }
}

void ChannelViewModel::toggleMuted()
{
    if (m_parts.api && known())
        spawn([](ChannelViewModel *self) -> QCoro::Task<> { co_await self->toggleMutedAndWait(); }(this),
              "[ChannelPage]");
}

// Works like toggleFavoriteAndWait, with setMuted doing the request and the store update. Unmuting
// sends all_messages; an earlier preference of another kind is not remembered.
QCoro::Task<bool> ChannelViewModel::toggleMutedAndWait()
{
    QPointer<ChannelViewModel> self = this;
    const quint64 visit = m_visit;
    const bool mute = !muted();
    m_mutedShown = mute;
    Q_EMIT mutedChanged();
    const QString preference = mute ? QStringLiteral("muted") : QStringLiteral("all_messages");
    const bool ok = co_await setMuted(preference);
    if (self && current(visit)) {
        m_mutedShown.reset();
        Q_EMIT mutedChanged();
    }
    co_return ok;
}

void ChannelViewModel::leave()
{
    if (m_parts.api && known())
        spawn(leaveAndWait(), "[ChannelPage]");
}

QCoro::Task<> ChannelViewModel::leaveAndWait()
{
    QPointer<ChannelViewModel> self = this;
    ChannelsResource api = *m_parts.api;
    const QString channelId = m_channelId;
    try {
        co_await api.leave(channelId);
    } catch (...) {
        co_return; // the view stays
    }
    // Compares channel ids rather than visits: the page moves away if it shows the channel just
    // left, even when it was reopened meanwhile, and stays put if the user is already elsewhere.
    if (self && self->m_channelId == channelId)
        Q_EMIT navigateRequested(QStringLiteral("/"));
}

void ChannelViewModel::projectAction(const QString &kind, const QString &projectId)
{
    if (m_parts.api)
        spawn(projectActionAndWait(kind, projectId), "[ChannelPage]");
}

QCoro::Task<> ChannelViewModel::projectActionAndWait(QString kind, QString projectId)
{
    ChannelsResource api = *m_parts.api;
    const QString channelId = m_channelId;
    try {
        // A kind not listed here sends nothing and is not reported as an error.
        if (kind == QLatin1String("approve"))
            co_await api.approveProject(channelId, projectId);
        else if (kind == QLatin1String("modify"))
            co_await api.modifyProject(channelId, projectId);
        else if (kind == QLatin1String("reject"))
            co_await api.rejectProject(channelId, projectId);
        // "pause" and "cancel" have no server operation.
    } catch (...) {
    }
}

void ChannelViewModel::toggleProjectExpanded()
{
    if (m_parts.activity && !m_channelId.isEmpty())
        m_parts.activity->toggleExpanded(m_channelId);
}

void ChannelViewModel::setTypingShown(bool shown)
{
    // Remembered even when there is no sweep yet, since restartStream builds a new one on each
    // visit and reads this value.
    m_typingShown = shown;
    if (m_sweep)
        m_sweep->setActive(shown);
}

void ChannelViewModel::userTyping()
{
    if (m_typing)
        m_typing->handleInput();
}

// Counts depth rather than keeping a flag, because moving onto a nested drop area can report an
// enter before the leave of the outer one. Enter, enter, leave gives 1, 2, 1, and the drag still
// counts as present.
void ChannelViewModel::dragEntered(bool hasFiles)
{
    if (!hasFiles || m_activeTab != QLatin1String("messages"))
        return;
    ++m_dragDepth;
    Q_EMIT dragDepthChanged();
}

void ChannelViewModel::dragLeft()
{
    // Enters without files or on another tab were not counted, yet their leave can still arrive;
    // the depth must not fall below zero.
    if (m_dragDepth == 0)
        return;
    --m_dragDepth;
    Q_EMIT dragDepthChanged();
}

// Ends the drag and tells the caller whether to take the files. The depth goes straight to zero,
// whatever it had reached, since a drop ends the drag without the matching leaves. In a mission
// channel the drag state is cleared too, but the answer is false.
bool ChannelViewModel::dropped()
{
    const bool wasShown = m_dragDepth > 0;
    if (m_dragDepth != 0) {
        m_dragDepth = 0;
        Q_EMIT dragDepthChanged();
    }
    return wasShown && !isMission();
}

} // namespace calvex
