/*
 * Keeps the frame's state in step with two sources, the current path and the channel store.
 * navigate(), back(), forward() and setParts() lead to pathEntered(), which derives the route and
 * active channel from the history's current entry, records the visit, announces the change and may
 * then redirect, running itself again for the new path. Store signals refresh the title, the
 * drafts and the has-channels flag, and can take the home view to a channel. The updaters compare
 * with the stored value first, so their signals mean a real change.
 */
#include "ChatLayoutModel.h"

#include "FrameKeys.h"

#include "client/i18n/TextCatalogue.h"
#include "client/state/ChannelStore.h"
#include "client/util/Clock.h"

#include <QDateTime>

namespace calvex {

namespace {

// The id goes in as it is, so it must be a non-empty segment without "/" for frame::resolve() to
// read the result as a channel route.
QString channelPath(const QString &channelId)
{
    return QStringLiteral("/channels/") + channelId;
}

} // namespace

ChatLayoutModel::ChatLayoutModel(QObject *parent) : QObject(parent), m_recent(new RecentPagesModel(this))
{
    // Without an installed translator nothing is connected, and labels are read again only when
    // retranslate() is called from outside.
    if (const i18n::Translator *translator = i18n::installed())
        connect(translator, &i18n::Translator::languageChanged, this, &ChatLayoutModel::retranslate);
    // Starting from the title without a channel keeps the first updateTitle() silent unless a
    // channel is really shown.
    m_title = frame::windowTitle(nullptr);
}

ChatLayoutModel::~ChatLayoutModel() = default;

void ChatLayoutModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (workspace == m_workspace)
        return;
    // Set before setParts(), whose signals may make listeners read workspace().
    m_workspace = workspace;
    if (workspace) {
        // The opener can outlive the workspace. The guarded pointer then makes it return false,
        // and openLink() goes on to its own path rule.
        QPointer<WorkspaceRoot> root(workspace);
        setParts(workspace->channelStore(), &workspace->clock(),
                 [root](const QString &url) { return root && root->openLink(url); });
    } else {
        setParts(nullptr, nullptr, {});
    }
    Q_EMIT workspaceChanged();
}

void ChatLayoutModel::setParts(ChannelStore *channels, Clock *clock,
                               std::function<bool(const QString &)> openExternal)
{
    // A frame given other parts starts over, as a frame built for a new workspace does.
    const bool fresh = m_store || m_clock;
    // The old parts must be replaced only after `fresh` has looked at them. On a first call both
    // are null, so a path or section chosen before the store arrived is kept.
    m_store = channels;
    m_clock = clock;
    m_openExternal = std::move(openExternal);
    connectStore();
    if (fresh) {
        // A new history stands at "/", so pathEntered() below starts at the home view and may go
        // on to the new store's first channel.
        m_history = NavigationHistory();
        m_recent->clear();
        m_section = QStringLiteral("home");
        Q_EMIT activeSectionChanged();
        // Written directly instead of through setFlag(), so that closing several overlays gives a
        // single overlaysChanged.
        for (bool *flag : {&m_createMenu, &m_userMenu, &m_historyMenu, &m_channelCreation, &m_projectCreation,
                           &m_newDirect, &m_settings, &m_agents, &m_search})
            *flag = false;
        Q_EMIT overlaysChanged();
    }
    // These two run before pathEntered(), so that listeners to pathChanged already find the new
    // store's channels and drafts.
    updateHasChannels();
    updateDrafts();
    pathEntered();
}

void ChatLayoutModel::connectStore()
{
    // Dropping the kept connections first lets setParts() be called again with the same store
    // without its slots running twice per signal.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (!m_store)
        return;
    ChannelStore *store = m_store;
    // A list change moves the user only from the home view. On a channel route the path stays even
    // when that channel is removed; just the title is worked out again.
    const auto listChanged = [this] {
        updateHasChannels();
        updateTitle();
        if (m_route.kind == frame::RouteKind::Home)
            redirectIfNeeded();
    };
    m_connections << connect(store, &ChannelStore::channelsReset, this, listChanged)
                  << connect(store, &ChannelStore::channelInserted, this, listChanged)
                  << connect(store, &ChannelStore::channelRemoved, this, listChanged)
                  << connect(store, &ChannelStore::channelChanged, this,
                             [this](int, const QString &id) {
                                 // Another channel's change cannot alter the title, which depends
                                 // on the active channel alone.
                                 if (id == m_activeChannelId)
                                     updateTitle();
                             })
                  << connect(store, &ChannelStore::draftChanged, this, &ChatLayoutModel::updateDrafts)
                  << connect(store, &ChannelStore::draftsReset, this, &ChatLayoutModel::updateDrafts);
}

// A redirect route reads as "home" here. Listeners can see that for a moment, because
// pathEntered() emits pathChanged before it redirects.
QString ChatLayoutModel::route() const
{
    switch (m_route.kind) {
    case frame::RouteKind::Channel:
        return QStringLiteral("channel");
    case frame::RouteKind::Drafts:
        return QStringLiteral("drafts");
    default:
        return QStringLiteral("home");
    }
}

void ChatLayoutModel::navigate(const QString &path, bool replace)
{
    // The comparison is exact text: from "/drafts", a call with "/drafts/" still adds an entry.
    // Replacing skips the check, so the path is always entered again.
    if (!replace && path == m_history.current())
        return;
    if (replace)
        m_history.replace(path);
    else
        m_history.navigate(path);
    pathEntered();
}

void ChatLayoutModel::back()
{
    if (m_history.back())
        pathEntered();
}

void ChatLayoutModel::forward()
{
    if (m_history.forward())
        pathEntered();
}

// The derived members are set before pathChanged, since the properties it announces read them. The
// redirect comes last because it calls back into this method: with "7f3a" as the first channel,
// "/nowhere" becomes "/" and then "/channels/7f3a", giving three passes and three pathChanged
// signals but one history entry.
void ChatLayoutModel::pathEntered()
{
    const QString path = m_history.current();
    m_route = frame::resolve(path);
    m_activeChannelId = frame::activeChannelIdOf(path);
    if (m_store) {
        const qint64 now = m_clock ? m_clock->epochMs() : QDateTime::currentMSecsSinceEpoch();
        // Yields nothing for paths such as "/drafts", which have neither a page label nor a
        // channel id, so they leave no recent entry.
        if (const auto page = frame::recentPageFor(path, *m_store, now))
            m_recent->record(*page);
    }
    updateTitle();
    Q_EMIT pathChanged();
    redirectIfNeeded();
}

void ChatLayoutModel::redirectIfNeeded()
{
    if (m_route.kind == frame::RouteKind::Redirect) {
        // Replacing keeps the unviewable path out of the history; otherwise going back would land
        // on it and be redirected again. The nested call also handles "/" leading on to a channel,
        // so nothing is left to do here.
        navigate(QStringLiteral("/"), true);
        return;
    }
    // The home view opens the first channel of the list (direct conversations come first) as soon
    // as there is one.
    if (m_route.kind == frame::RouteKind::Home && m_store && !m_store->channels().empty())
        navigate(channelPath(m_store->channels().front().id), true);
}

void ChatLayoutModel::updateTitle()
{
    // The title follows the active channel id, not the route kind. While the store has no such
    // channel it is the bare product name.
    const Channel *channel =
        m_store && !m_activeChannelId.isEmpty() ? m_store->channel(m_activeChannelId) : nullptr;
    const QString title = frame::windowTitle(channel);
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT windowTitleChanged();
}

void ChatLayoutModel::updateDrafts()
{
    const QStringList ids = m_store ? m_store->getDraftChannelIds() : QStringList();
    // List equality includes order, so the same drafts in another order count as a change.
    if (ids == m_draftChannelIds)
        return;
    m_draftChannelIds = ids;
    Q_EMIT draftChannelIdsChanged();
}

void ChatLayoutModel::updateHasChannels()
{
    const bool has = m_store && !m_store->channels().empty();
    // Only the step between empty and filled is announced; going from three channels to four emits
    // nothing.
    if (has == m_hasChannels)
        return;
    m_hasChannels = has;
    Q_EMIT hasChannelsChanged();
}

void ChatLayoutModel::setActiveSection(const QString &section)
{
    static const QStringList sections{QStringLiteral("home"), QStringLiteral("dms"),
                                      QStringLiteral("activity"), QStringLiteral("files")};
    // An unknown name is ignored and the current section stays.
    if (section == m_section || !sections.contains(section))
        return;
    m_section = section;
    Q_EMIT activeSectionChanged();
}

// The three menus are left out on purpose of the keys: handleKey() passes this to routeKey(), so
// channel and history keys still work while a menu is open.
bool ChatLayoutModel::dialogOpen() const
{
    return m_channelCreation || m_projectCreation || m_newDirect || m_settings || m_agents || m_search;
}

// `flag` must be one of the overlay members, as they share overlaysChanged. dialogOpen is computed
// from them and is announced by the same signal.
void ChatLayoutModel::setFlag(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    Q_EMIT overlaysChanged();
}

bool ChatLayoutModel::openLink(const QString &url)
{
    if (url.isEmpty())
        return false;
    // The opener is asked first, so it can claim an address that starts with "/" before it is
    // taken for an in-app path. An empty function must not be called, hence the test.
    if (m_openExternal && m_openExternal(url))
        return true;
    // An in-app path; "//host/..." is an address on another host, never a path of ours.
    if (url.startsWith(u'/') && !url.startsWith(QLatin1String("//"))) {
        navigate(url);
        return true;
    }
    return false;
}

void ChatLayoutModel::openRecentPage(int row)
{
    const auto &pages = m_recent->pages();
    if (row < 0 || row >= int(pages.size()))
        return;
    // A copy is needed: closing the menu emits a signal, and navigate() records the visit, which
    // moves the rows this url lives in.
    const QString url = pages[size_t(row)].url;
    setHistoryMenuOpen(false);
    navigate(url);
}

void ChatLayoutModel::chooseCreateEntry(const QString &entry)
{
    // The menu closes for an unknown entry too; then no dialog opens.
    setCreateMenuOpen(false);
    if (entry == QLatin1String("channel"))
        setChannelCreationOpen(true);
    else if (entry == QLatin1String("project"))
        setProjectCreationOpen(true);
    else if (entry == QLatin1String("direct"))
        setNewDirectOpen(true);
}

// A recognised key counts as handled even when it changes nothing, such as Alt+Left at the oldest
// entry, so it does not reach the focused item.
bool ChatLayoutModel::handleKey(int key, int modifiers)
{
    using frame::KeyAction;
    switch (frame::routeKey(key, Qt::KeyboardModifiers(modifiers), dialogOpen())) {
    case KeyAction::None:
        return false;
    case KeyAction::ToggleSearch:
        toggleSearch();
        break;
    case KeyAction::Back:
        back();
        break;
    case KeyAction::Forward:
        forward();
        break;
    case KeyAction::PreviousChannel:
        // The model does not know the sidebar's order, so it only asks: -1 is up, 1 is down, and
        // the flag limits the step to unread channels.
        Q_EMIT adjacentChannelRequested(-1, false);
        break;
    case KeyAction::NextChannel:
        Q_EMIT adjacentChannelRequested(1, false);
        break;
    case KeyAction::PreviousUnread:
        Q_EMIT adjacentChannelRequested(-1, true);
        break;
    case KeyAction::NextUnread:
        Q_EMIT adjacentChannelRequested(1, true);
        break;
    }
    return true;
}

void ChatLayoutModel::retranslate()
{
    // Only the recent pages hold translated text; the window title is built from the channel name
    // and a fixed product name.
    m_recent->retranslate();
}

} // namespace calvex
