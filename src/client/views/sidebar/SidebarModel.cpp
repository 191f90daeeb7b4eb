/*
 * Turns the channel store into the flat list of rows a sidebar shows, and turns activations and
 * channel keys into navigation signals. rebuild() computes the wanted rows for the current
 * section, lets RowDiff apply the difference to m_entries and then reindexes, so that the lookup
 * maps match the rows again. An entry holds a kind, a key and a channel id but no text; data()
 * looks up names, counts and badges when asked. Changes that leave the rows in place therefore
 * need a dataChanged of their own, which the store handlers send for the roles concerned.
 */
#include "SidebarModel.h"

#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/state/records/Channel.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <algorithm>

namespace calvex {

using sidebar::text;

namespace {

const QString kHome = QStringLiteral("home");
// Serves twice: as the name of the section that lists only conversations, and as the key of the
// conversations header inside the home section.
const QString kDms = QStringLiteral("dms");
// The keys of collapsible sections are also the tail of their storage keys, so changing one of
// these strings loses the collapsed state users have saved under it.
const QString kFavorites = QStringLiteral("favorites");
const QString kChannels = QStringLiteral("channels");
const QString kProjects = QStringLiteral("projects");
const QString kMissions = QStringLiteral("missions");
const QString kUnread = QStringLiteral("unread");
const QString kDrafts = QStringLiteral("drafts");
const QString kDirectory = QStringLiteral("directory");

// The key is what runMenuItem() compares when the entry is chosen, so the two must be kept in
// step. Key and icon are read as Latin-1; the label arrives already translated.
QVariantMap menuItem(const char *key, const char *icon, const QString &label)
{
    return {{QStringLiteral("key"), QString::fromLatin1(key)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("label"), label}};
}

} // namespace

// The store's channels split into the sidebar's lists, in the order each list shows them.
struct SidebarModel::Groups
{
    // The pointers lead into the store's own vector and are valid only until it changes, so a
    // Groups object is built, used and dropped within one call.
    std::vector<const Channel *> favorites, regular, projects, missions, directs;

    explicit Groups(const std::vector<Channel> &channels)
    {
        for (const Channel &c : channels) {
            // A favorite goes into this list and, through the switch below, into the list of its
            // type as well, so one channel can own two rows in the home section.
            if (c.favorite())
                favorites.push_back(&c);
            switch (sidebar::groupOf(c.channelType)) {
            case sidebar::ChannelGroup::Regular:
                regular.push_back(&c);
                break;
            case sidebar::ChannelGroup::Project:
                projects.push_back(&c);
                break;
            case sidebar::ChannelGroup::Mission:
                missions.push_back(&c);
                break;
            case sidebar::ChannelGroup::Direct:
                directs.push_back(&c);
                break;
            }
        }
        // Only the conversations are sorted here; the other lists keep the order of the store.
        directs = sidebar::sortDirects(std::move(directs));
    }
};

SidebarModel::SidebarModel(QObject *parent) : QAbstractListModel(parent) {}

SidebarModel::~SidebarModel() = default;

// ActivityFeedModel builds its paths with this too, so a change of the route reaches both lists at
// once.
QString SidebarModel::channelPath(const QString &channelId)
{
    return QStringLiteral("/channels/") + channelId;
}

// Searches the window's visual tree for the item named "channel-sidebar" and asks whether it is
// visible with at least one channel row. The first item of that name settles the answer, and its
// children are not searched. A null window yields false, because the null content item is skipped
// and the stack runs empty.
bool SidebarModel::listsChannelsIn(const QQuickWindow *window)
{
    std::vector<QQuickItem *> items{window ? window->contentItem() : nullptr};
    while (!items.empty()) {
        QQuickItem *item = items.back();
        items.pop_back();
        if (!item)
            continue;
        if (item->objectName() == QLatin1String("channel-sidebar")) {
            // The cast gives null when the item's model is of another type, which counts as
            // listing no channels.
            const auto *model = item->property("model").value<SidebarModel *>();
            return item->isVisible() && model &&
                   std::any_of(model->m_entries.cbegin(), model->m_entries.cend(),
                               [](const Entry &entry) { return entry.kind == Kind::Channel; });
        }
        const QList<QQuickItem *> children = item->childItems();
        items.insert(items.end(), children.cbegin(), children.cend());
    }
    return false;
}

void SidebarModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    if (workspace)
        setParts(workspace->channelStore(), workspace->presenceStore(), &workspace->localStorage());
    else
        setParts(nullptr, nullptr, nullptr);
    // Sent after setParts(), so that listeners already find the rows of the new workspace.
    Q_EMIT workspaceChanged();
}

// Replaces all three sources at once; any of them may be null. The order matters: old connections
// go first, connectStores() then reads the drafts, and rebuild() comes last because the home rows
// depend on whether there are drafts.
void SidebarModel::setParts(ChannelStore *channels, PresenceStore *presence, LocalStorage *storage)
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_store = channels;
    m_presence = presence;
    m_storage = storage;
    connectStores();
    rebuild();
}

// Connects each store signal to the cheapest update that covers it: a rebuild when rows can
// appear, vanish or move, otherwise a dataChanged limited to the roles that read the changed
// value.
void SidebarModel::connectStores()
{
    if (m_store) {
        ChannelStore *s = m_store;
        // Anything that can move a channel between lists, or change the cards, recomputes the
        // rows; the diff keeps what did not move.
        auto structural = [this](auto &&...) { rebuild(); };
        m_connections << connect(s, &ChannelStore::channelsReset, this, structural)
                      << connect(s, &ChannelStore::channelInserted, this, structural)
                      << connect(s, &ChannelStore::channelRemoved, this, structural)
                      << connect(s, &ChannelStore::channelChanged, this, [this](int, const QString &id) {
                             // The rebuild comes first because it renews the row numbers the
                             // second call looks up. The second call is needed because a renamed
                             // channel has an unchanged entry, which the diff passes over.
                             rebuild();
                             channelRowsChanged(id);
                         });
        // Attention and the draft marker are listed with the badge because both are computed from
        // the unread count as well.
        m_connections << connect(s, &ChannelStore::unreadCountChanged, this, [this](const QString &id) {
            channelRowsChanged(id, {UnreadBadgeRole, UnreadLabelRole, AttentionRole, ShowDraftRole});
        });
        m_connections << connect(s, &ChannelStore::totalUnreadCountChanged, this, [this] {
            // The shortcut has a row in the home section only, so there may be nothing to update.
            if (m_shortcutRow.contains(kUnread))
                rowsChanged({m_shortcutRow.value(kUnread)}, {UnreadBadgeRole, DimmedRole});
        });
        m_connections << connect(s, &ChannelStore::mentionCountChanged, this, [this](const QString &id) {
            mentionsChanged(id);
            channelRowsChanged(id, {MentionBadgeRole, MentionLabelRole, AttentionRole, ShowDraftRole});
        });
        // Compares the set of channels with a draft against the last known one. Editing the text
        // of an existing draft leaves the set equal and ends here, without a rebuild on each
        // keystroke.
        auto drafts = [this](auto &&...) {
            const QStringList ids = m_store->getDraftChannelIds();
            QSet<QString> next(ids.cbegin(), ids.cend());
            if (next == m_drafts)
                return;
            // The channels that gained or lost a draft: going from {a, b} to {b, c} gives {c} plus
            // {a}, and b is left alone.
            const QSet<QString> changed = (next - m_drafts) + (m_drafts - next);
            // Must precede the rebuild, since homeEntries() reads m_drafts to decide whether the
            // drafts shortcut is listed.
            m_drafts = std::move(next);
            rebuild();
            for (const QString &id : changed)
                channelRowsChanged(id, {ShowDraftRole});
            // Going from two drafts to three keeps the shortcut's row, so the diff says nothing
            // and its new count has to be announced here.
            if (m_shortcutRow.contains(kDrafts))
                rowsChanged({m_shortcutRow.value(kDrafts)});
        };
        m_connections << connect(s, &ChannelStore::draftChanged, this, drafts)
                      << connect(s, &ChannelStore::draftsReset, this, drafts);
        const QStringList ids = s->getDraftChannelIds();
        m_drafts = QSet<QString>(ids.cbegin(), ids.cend());
    } else {
        m_drafts.clear();
    }
    if (m_presence) {
        // Finds the conversation rows with the given user; an empty id selects all conversation
        // rows. A favorite conversation can be found twice, once in each of its sections.
        auto directRows = [this](const QString &userId) {
            QList<int> rows;
            for (int i = 0; i < int(m_entries.size()); ++i) {
                const Entry &e = m_entries[size_t(i)];
                if (e.kind != Kind::Channel)
                    continue;
                const Channel *c = channelOf(e.channelId);
                if (c && c->isDirect() && (userId.isEmpty() || c->otherMemberId == userId))
                    rows << i;
            }
            rowsChanged(rows, {PresenceRole});
        };
        m_connections << connect(m_presence, &PresenceStore::presenceChanged, this, directRows)
                      << connect(m_presence, &PresenceStore::agentsAdded, this,
                                 [directRows] { directRows(QString()); });
    }
}

void SidebarModel::setActiveChannelId(const QString &id)
{
    if (m_activeChannelId == id)
        return;
    // The new id is stored before either row is announced, because views answer dataChanged by
    // reading ActiveRole, which compares with m_activeChannelId. An empty id on either side
    // announces nothing.
    const QString old = std::exchange(m_activeChannelId, id);
    channelRowsChanged(old, {ActiveRole});
    channelRowsChanged(id, {ActiveRole});
    Q_EMIT activeChannelIdChanged();
}

void SidebarModel::setActiveSection(const QString &section)
{
    if (m_section == section)
        return;
    m_section = section;
    // Sections other than "home" and "dms" have no rows here, so switching to one of them empties
    // the list.
    rebuild();
    Q_EMIT activeSectionChanged();
}

// ---- rows ----

void SidebarModel::rebuild()
{
    // The id lookup is renewed before the rows change: views may call data() while rows are being
    // inserted, and channelOf() must then find the new channels.
    m_storeRow.clear();
    std::vector<Entry> next;
    if (m_store) {
        const std::vector<Channel> &channels = m_store->channels();
        m_storeRow.reserve(qsizetype(channels.size()));
        for (size_t i = 0; i < channels.size(); ++i)
            m_storeRow.insert(channels[i].id, int(i));
        const Groups groups(channels);
        if (m_section == kHome) {
            // The cards are computed afresh on the next line, so an updateCards() call still in
            // the queue has nothing left to do. homeEntries() reads m_cards, which is why they are
            // set before it runs.
            m_cardsPending = false;
            m_cards = sidebar::nowCards(channels, m_store->mentionCounts());
            next = homeEntries(groups);
        } else if (m_section == kDms) {
            m_cards.clear();
            next.push_back({Kind::DmsHeading, kDms, {}});
            for (const Channel *c : groups.directs)
                next.push_back({Kind::Channel, kDms, c->id});
        }
    }
    RowDiff::replaceRows(*this, m_entries, std::move(next));
    // The row maps refer to positions in m_entries, so they can only be rebuilt once the diff has
    // been applied.
    reindexRows();
    cardTextsChanged();
}

void SidebarModel::mentionsChanged(const QString &channelId)
{
    // A mention count moves no channel row; it can only change which channels have a card. A
    // channel without a card whose count stays at 0 changes none. The counts arrive in bursts (the
    // initial load sets them one channel at a time), so the cards are worked out once, when the
    // burst is over, instead of once per channel.
    if (!m_store || m_section != kHome || m_cardsPending)
        return;
    // A channel that has a card must get through even when its count is now 0, since that is how
    // its card disappears: 2 to 0 with a card is processed, 0 to 0 without one is not.
    const bool hasCard = std::any_of(m_cards.cbegin(), m_cards.cend(), [&](const sidebar::NowCard &card) {
        return card.kind == sidebar::NowCard::Kind::Mentions && card.channelId == channelId;
    });
    if (!hasCard && mentions(channelId) == 0)
        return;
    // Stays set until the queued call runs, so forty changes in one burst lead to a single
    // updateCards() once control is back in the event loop.
    m_cardsPending = true;
    QMetaObject::invokeMethod(this, &SidebarModel::updateCards, Qt::QueuedConnection);
}

void SidebarModel::updateCards()
{
    // A rebuild in the meantime has cleared the flag and already computed the cards.
    if (!m_cardsPending)
        return;
    m_cardsPending = false;
    // The store or the section may have changed between queuing and running.
    if (!m_store || m_section != kHome)
        return;
    std::vector<sidebar::NowCard> cards = sidebar::nowCards(m_store->channels(), m_store->mentionCounts());
    // Compares kind and channel in order, and the lengths as well. Equal means the card rows stand
    // as they are and only their texts may differ; otherwise rebuild() computes the cards again
    // and lays out the rows.
    const bool sameChannels = std::equal(cards.cbegin(), cards.cend(), m_cards.cbegin(), m_cards.cend(),
                                         [](const sidebar::NowCard &a, const sidebar::NowCard &b) {
                                             return a.kind == b.kind && a.channelId == b.channelId;
                                         });
    if (!sameChannels) {
        rebuild();
        return;
    }
    m_cards = std::move(cards);
    cardTextsChanged();
}

void SidebarModel::cardTextsChanged()
{
    // A card keeps its row while its title or subtitle changes (a new mention, a new preview).
    QList<int> cardRows;
    for (int i = 0; i < int(m_entries.size()); ++i)
        if (m_entries[size_t(i)].kind == Kind::NowCard)
            cardRows << i;
    rowsChanged(cardRows, {TitleRole, SubtitleRole});
}

// Lays out the home section from top to bottom. Unread, directory, channels and conversations are
// listed even when empty, while cards, drafts, projects and missions appear only when they have
// content. It relies on m_cards and m_drafts being current, and navigationOrder() has to follow
// the same order of sections.
std::vector<SidebarModel::Entry> SidebarModel::homeEntries(const Groups &groups)
{
    std::vector<Entry> out;
    if (!m_cards.empty()) {
        out.push_back({Kind::NowHeading, {}, {}});
        for (const sidebar::NowCard &card : m_cards) {
            const bool mission = card.kind == sidebar::NowCard::Kind::MissionWaiting;
            // The key records which kind of card this is, so that cardData() can tell two cards of
            // the same channel apart.
            out.push_back({Kind::NowCard, mission ? QStringLiteral("mission") : QStringLiteral("mentions"),
                           card.channelId});
        }
    }
    out.push_back({Kind::Shortcut, kUnread, {}});
    if (!m_drafts.isEmpty())
        out.push_back({Kind::Shortcut, kDrafts, {}});
    out.push_back({Kind::Shortcut, kDirectory, {}});
    // With no favorites the section starts out collapsed by default; once opened, it shows a line
    // of text instead of rows.
    addSection(out, kFavorites, groups.favorites.empty(), groups.favorites, true);
    addSection(out, kChannels, false, groups.regular);
    if (!groups.projects.empty())
        addSection(out, kProjects, false, groups.projects);
    if (!groups.missions.empty())
        addSection(out, kMissions, false, groups.missions);
    addSection(out, kDms, false, groups.directs);
    return out;
}

void SidebarModel::addSection(std::vector<Entry> &out, const QString &key, bool defaultCollapsed,
                              const std::vector<const Channel *> &rows, bool emptyText)
{
    // The header is added before the collapsed check, otherwise a closed section could not be
    // opened again.
    out.push_back({Kind::SectionHeader, key, {}});
    if (resolveCollapsed(key, defaultCollapsed))
        return;
    // Each row carries the key of its section, which makes the two rows of a favorite channel
    // different entries for the diff.
    for (const Channel *c : rows)
        out.push_back({Kind::Channel, key, c->id});
    if (rows.empty() && emptyText)
        out.push_back({Kind::EmptyText, key, {}});
}

// Looks for the state in memory, then in storage, and finally falls back on the default. The
// result is remembered, so storage is read once per section, and toggleSection() accepts only keys
// that have passed through here.
bool SidebarModel::resolveCollapsed(const QString &key, bool defaultCollapsed)
{
    const auto known = m_collapsed.constFind(key);
    if (known != m_collapsed.cend())
        return *known;
    const std::optional<QString> stored =
        m_storage ? m_storage->getItem(keys::sectionPrefix + key) : std::nullopt;
    const bool collapsed = sidebar::initialCollapsed(stored, defaultCollapsed, true);
    // Has to come before the write, because writeCollapsed() takes the value from m_collapsed.
    m_collapsed.insert(key, collapsed);
    // Written on first show: the default holds only until the section has been seen once. A
    // stored state that is already the one shown needs no write (each costs a file write).
    if (stored != collapsedText(collapsed))
        writeCollapsed(key);
    return collapsed;
}

QString SidebarModel::collapsedText(bool collapsed)
{
    return collapsed ? QStringLiteral("true") : QStringLiteral("false");
}

void SidebarModel::writeCollapsed(const QString &key)
{
    // Without storage the state lasts as long as the model does.
    if (m_storage)
        m_storage->setItem(keys::sectionPrefix + key, collapsedText(m_collapsed.value(key)));
}

void SidebarModel::toggleSection(const QString &sectionKey)
{
    // A key that was never laid out has no state to flip and is ignored.
    if (!m_collapsed.contains(sectionKey))
        return;
    m_collapsed[sectionKey] = !m_collapsed.value(sectionKey);
    writeCollapsed(sectionKey);
    rebuild();
    // The diff adds or removes the section's rows but leaves the header, whose entry does not
    // record the collapsed state, so that role is announced separately.
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const Entry &e = m_entries[size_t(i)];
        if (e.kind == Kind::SectionHeader && e.key == sectionKey)
            rowsChanged({i}, {CollapsedRole});
    }
}

// Maps each channel to all its rows and each shortcut to its one row. Any change to m_entries
// makes these numbers wrong, which is why rebuild() calls this straight after the diff.
void SidebarModel::reindexRows()
{
    m_rowsOfChannel.clear();
    m_shortcutRow.clear();
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const Entry &e = m_entries[size_t(i)];
        if (e.kind == Kind::Channel)
            m_rowsOfChannel[e.channelId] << i;
        else if (e.kind == Kind::Shortcut)
            m_shortcutRow.insert(e.key, i);
    }
}

// A channel without a row, such as one in a collapsed section, gives an empty list and no signal.
void SidebarModel::channelRowsChanged(const QString &channelId, const QList<int> &roles)
{
    if (!channelId.isEmpty())
        rowsChanged(m_rowsOfChannel.value(channelId), roles);
}

void SidebarModel::rowsChanged(const QList<int> &rows, const QList<int> &roles)
{
    for (int row : rows) {
        // Rows are announced one by one because the numbers need not be adjacent. An empty role
        // list tells views that all roles may have changed.
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i, roles);
    }
}

// The labels that go through text() are looked up in data(), so having views read the rows again
// is enough for them and no rebuild is needed.
void SidebarModel::retranslate()
{
    if (!m_entries.empty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1));
}

// ---- data ----

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

// Uses the positions noted by the last rebuild. The size check covers a store that has shrunk
// since then. The pointer leads into the store's vector and must not be kept beyond the call that
// asked for it.
const Channel *SidebarModel::channelOf(const QString &id) const
{
    const auto it = m_storeRow.constFind(id);
    if (!m_store || it == m_storeRow.cend() || size_t(*it) >= m_store->channels().size())
        return nullptr;
    return &m_store->channels()[size_t(*it)];
}

// A channel without an entry counts as 0, as does a model without a store; unread() follows the
// same rule.
int SidebarModel::mentions(const QString &channelId) const
{
    return m_store ? m_store->mentionCounts().value(channelId, 0) : 0;
}

int SidebarModel::unread(const QString &channelId) const
{
    return m_store ? m_store->unreadCounts().value(channelId, 0) : 0;
}

// Answers the roles shared by all kinds first, then passes the rest to the method for the row's
// kind. A role that a kind does not know gives an invalid QVariant.
QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const Entry &e = m_entries[size_t(index.row())];
    switch (role) {
    case KindRole:
        // A plain number: QML's delegate chooser compares it with the enum's values.
        return int(e.kind);
    case KeyRole:
        return e.key;
    case ChannelIdRole:
        return e.channelId;
    case FocusableRole:
        return e.kind != Kind::NowHeading && e.kind != Kind::EmptyText && e.kind != Kind::DmsHeading;
    default:
        break;
    }
    switch (e.kind) {
    case Kind::Channel:
        if (const Channel *c = channelOf(e.channelId))
            return channelData(e, *c, role);
        return {};
    case Kind::SectionHeader:
        return headerData(e, role);
    case Kind::Shortcut:
        return shortcutData(e, role);
    case Kind::NowCard:
        return cardData(e, role);
    case Kind::NowHeading:
        return role == TitleRole ? QVariant(text("common.nowSection", "En ce moment")) : QVariant();
    case Kind::EmptyText:
        return role == TitleRole ? QVariant(text("common.noFavorites", "Aucun favori")) : QVariant();
    case Kind::DmsHeading:
        if (role == TitleRole)
            return text("common.directMessages", "Messages directs");
        if (role == MenuItemsRole)
            return QVariantList{menuItem("newMessage", "plus", text("common.newMessage", "Nouveau message"))};
        return {};
    }
    return {};
}

QVariant SidebarModel::channelData(const Entry &e, const Channel &c, int role) const
{
    switch (role) {
    case TitleRole:
        return c.name;
    case SubtitleRole:
        return c.isDirect() ? c.lastMessagePreview.value_or(QString()) : QString();
    case IconRole:
        return sidebar::channelIcon(c.channelType).name;
    case IconToneRole:
        return sidebar::channelIcon(c.channelType).tone;
    case ChannelTypeRole:
        return c.channelType;
    case IsDirectRole:
        return c.isDirect();
    case LookRole:
        if (c.isDirect())
            return QStringLiteral("direct");
        return sidebar::groupOf(c.channelType) == sidebar::ChannelGroup::Mission ? QStringLiteral("mission")
                                                                                 : QStringLiteral("channel");
    case InitialRole:
        return c.name.isEmpty() ? QString() : c.name.left(1).toUpper();
    case PresenceRole:
        // Channels without another member, and a model without a presence store, read as offline
        // rather than empty.
        if (!c.otherMemberId || c.otherMemberId->isEmpty() || !m_presence)
            return QStringLiteral("offline");
        return m_presence->getBadgeStatus(*c.otherMemberId, c.otherMemberType.value_or(QString()));
    case MissionDotRole: {
        if (sidebar::groupOf(c.channelType) != sidebar::ChannelGroup::Mission)
            return QString();
        switch (sidebar::missionDot(sidebar::synapseStatus(c)).kind) {
        case sidebar::MissionDot::Kind::None:
            return QString();
        case sidebar::MissionDot::Kind::Pulsing:
            return QStringLiteral("pulsing");
        case sidebar::MissionDot::Kind::Hollow:
            return QStringLiteral("hollow");
        }
        return QString();
    }
    case MissionToneRole:
        return sidebar::missionDot(sidebar::synapseStatus(c)).tone;
    case MissionTooltipRole:
        return sidebar::missionDot(sidebar::synapseStatus(c)).tooltip;
    case ShowDraftRole:
        // The "dms" section lists conversations without their draft markers.
        return m_section == kHome && m_drafts.contains(c.id) &&
               !sidebar::callsForAttention(unread(c.id), mentions(c.id), c.isMuted());
    case MentionBadgeRole:
        return sidebar::mentionBadgeText(mentions(c.id));
    case MentionLabelRole:
        return sidebar::mentionBadgeLabel(mentions(c.id));
    case UnreadBadgeRole:
        // Muting hides the unread badge and its label but not the mention badge, which is computed
        // without regard to it.
        return c.isMuted() ? QString() : sidebar::unreadBadgeText(unread(c.id));
    case UnreadLabelRole:
        return c.isMuted() ? QString() : sidebar::unreadBadgeLabel(unread(c.id));
    case AttentionRole:
        return sidebar::callsForAttention(unread(c.id), mentions(c.id), c.isMuted());
    case ActiveRole:
        // The emptiness test keeps a row from being marked while no channel is active.
        return !m_activeChannelId.isEmpty() && c.id == m_activeChannelId;
    default:
        return {};
    }
}

QVariant SidebarModel::headerData(const Entry &e, int role) const
{
    switch (role) {
    case TitleRole:
        if (e.key == kFavorites)
            return text("common.favorites", "Favoris");
        if (e.key == kChannels)
            return text("common.channels", "Canaux");
        if (e.key == kProjects)
            return text("common.projects", "Projets");
        if (e.key == kMissions)
            return text("ui.sidebar.missions", "Missions");
        return text("common.directMessages", "Messages directs");
    case IconRole:
        if (e.key == kFavorites)
            return QStringLiteral("star");
        if (e.key == kChannels)
            return QStringLiteral("hash");
        if (e.key == kProjects)
            return QStringLiteral("kanban");
        if (e.key == kMissions)
            return QStringLiteral("robot");
        return QStringLiteral("chat");
    case IconToneRole:
        return QStringLiteral("muted");
    case CollapsibleRole:
        return true;
    case CollapsedRole:
        return isCollapsed(e.key);
    // The keys used here must each have a branch in runMenuItem(). Favorites and missions return
    // an empty list, so their headers have no menu entries.
    case MenuItemsRole:
        if (e.key == kChannels)
            return QVariantList{
                menuItem("browse", "search", text("common.browseChannelsAction", "Parcourir les canaux")),
                menuItem("createChannel", "plus", text("common.createChannel", "Créer un canal"))};
        if (e.key == kProjects)
            return QVariantList{
                menuItem("createProject", "plus", text("common.createProject", "Nouveau projet"))};
        if (e.key == kDms)
            return QVariantList{menuItem("newMessage", "plus", text("common.newMessage", "Nouveau message"))};
        return QVariantList{};
    default:
        return {};
    }
}

QVariant SidebarModel::shortcutData(const Entry &e, int role) const
{
    // One number drives badge, label and dimming: the total unread count, the number of channels
    // with a draft, or 0 for the directory. Three drafts give the label "3" and an undimmed row;
    // with 0 the label is empty and the row dimmed.
    const int badge = e.key == kUnread   ? (m_store ? m_store->totalUnreadCount() : 0)
                      : e.key == kDrafts ? int(m_drafts.size())
                                         : 0;
    switch (role) {
    case TitleRole:
        if (e.key == kUnread)
            return text("common.unreadMessages", "Messages non lus");
        if (e.key == kDrafts)
            return text("common.drafts", "Brouillons");
        return text("common.directory", "Annuaire");
    case IconRole:
        return e.key == kUnread   ? QStringLiteral("book")
               : e.key == kDrafts ? QStringLiteral("edit")
                                  : QStringLiteral("search");
    case IconToneRole:
        return QStringLiteral("muted");
    case UnreadBadgeRole:
        return sidebar::unreadBadgeText(badge);
    case UnreadLabelRole:
        if (e.key == kUnread)
            return sidebar::unreadBadgeLabel(badge);
        return badge > 0 ? QString::number(badge) : QString();
    case DimmedRole:
        return badge <= 0;
    case HasActionRole:
        return e.key != kDirectory;
    default:
        return {};
    }
}

QVariant SidebarModel::cardData(const Entry &e, int role) const
{
    const sidebar::NowCard *card = nullptr;
    // The channel id alone is not enough, because one channel may have both a mission card and a
    // mentions card; the entry's key decides between them.
    for (const sidebar::NowCard &c : m_cards)
        if (c.channelId == e.channelId &&
            (c.kind == sidebar::NowCard::Kind::MissionWaiting) == (e.key == QLatin1String("mission")))
            card = &c;
    // Happens while rebuild() is running: m_cards is replaced before the rows, so a card row about
    // to be removed may no longer have its card.
    if (!card)
        return {};
    const bool mission = card->kind == sidebar::NowCard::Kind::MissionWaiting;
    switch (role) {
    case TitleRole:
        return card->title;
    case SubtitleRole:
        return card->subtitle;
    case IconRole:
        return mission ? QStringLiteral("sparkle") : QStringLiteral("at");
    case IconToneRole:
        return mission ? QStringLiteral("amber") : QStringLiteral("red");
    default:
        return {};
    }
}

// These names are the contract with the QML delegates. Some differ from their role, such as
// IconRole, which is published as "iconName".
QHash<int, QByteArray> SidebarModel::roleNames() const
{
    return {{KindRole, "kind"},
            {KeyRole, "key"},
            {ChannelIdRole, "channelId"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {IconRole, "iconName"},
            {IconToneRole, "iconTone"},
            {FocusableRole, "focusable"},
            {CollapsibleRole, "collapsible"},
            {CollapsedRole, "collapsed"},
            {MenuItemsRole, "menuItems"},
            {ChannelTypeRole, "channelType"},
            {IsDirectRole, "isDirect"},
            {InitialRole, "initial"},
            {PresenceRole, "presence"},
            {MissionDotRole, "missionDot"},
            {MissionToneRole, "missionTone"},
            {MissionTooltipRole, "missionTooltip"},
            {ShowDraftRole, "showDraft"},
            {MentionBadgeRole, "mentionBadge"},
            {MentionLabelRole, "mentionLabel"},
            {UnreadBadgeRole, "unreadBadge"},
            {UnreadLabelRole, "unreadLabel"},
            {AttentionRole, "attention"},
            {ActiveRole, "active"},
            {DimmedRole, "dimmed"},
            {HasActionRole, "hasAction"},
            {LookRole, "look"}};
}

// ---- actions and keys ----

void SidebarModel::runMenuItem(const QString &itemKey)
{
    if (itemKey == QLatin1String("browse"))
        Q_EMIT navigateRequested(QStringLiteral("/browse"));
    else if (itemKey == QLatin1String("createChannel"))
        Q_EMIT createChannelRequested();
    else if (itemKey == QLatin1String("createProject"))
        Q_EMIT createProjectRequested();
    else if (itemKey == QLatin1String("newMessage"))
        Q_EMIT newDirectMessageRequested();
}

// Opens, toggles or requests according to the row's kind. A row number out of range does nothing,
// nor do headings without an action, the empty text and the directory shortcut.
void SidebarModel::activate(int row)
{
    if (row < 0 || row >= int(m_entries.size()))
        return;
    const Entry &e = m_entries[size_t(row)];
    switch (e.kind) {
    case Kind::Channel:
    case Kind::NowCard:
        Q_EMIT navigateRequested(channelPath(e.channelId));
        break;
    case Kind::SectionHeader:
        toggleSection(e.key);
        break;
    case Kind::Shortcut:
        if (e.key == kUnread)
            Q_EMIT navigateRequested(QStringLiteral("/unread"));
        else if (e.key == kDrafts)
            Q_EMIT navigateRequested(QStringLiteral("/drafts"));
        break;
    case Kind::DmsHeading:
        // The same request as the "newMessage" entry in this heading's menu.
        Q_EMIT newDirectMessageRequested();
        break;
    case Kind::NowHeading:
    case Kind::EmptyText:
        break;
    }
}

// Finds the next row the keyboard may stop on, without wrapping around. From -1 a step of 1 starts
// at row 0 and a step of -1 at the last row. With a heading at 0 and a card at 1, going up from 1
// meets only the heading, so the result is 1 again.
int SidebarModel::nextFocusableRow(int row, int step) const
{
    if (step == 0)
        return row;
    const int n = int(m_entries.size());
    for (int i = (row < 0 && step < 0) ? n - 1 : row + step; i >= 0 && i < n; i += step)
        if (data(index(i), FocusableRole).toBool())
            return i;
    return row;
}

// Lists the channels in the order the keys walk them, each with a flag that tells whether its
// section is open. In the "dms" section these are the conversations, all flagged as shown; any
// other section uses the home order, even when it lists no rows itself.
std::vector<std::pair<QString, bool>> SidebarModel::navigationOrder() const
{
    std::vector<std::pair<QString, bool>> order;
    if (!m_store)
        return order;
    const Groups groups(m_store->channels());
    if (m_section == kDms) {
        for (const Channel *c : groups.directs)
            order.emplace_back(c->id, true);
        return order;
    }
    QSet<QString> seen;
    auto add = [&](const std::vector<const Channel *> &list, const QString &key) {
        const bool shown = !isCollapsed(key);
        // A favorite is met first in the favorites and skipped in the list of its type, so the
        // walk does not come to it twice.
        for (const Channel *c : list)
            if (!seen.contains(c->id)) {
                seen.insert(c->id);
                order.emplace_back(c->id, shown);
            }
    };
    add(groups.favorites, kFavorites);
    add(groups.regular, kChannels);
    add(groups.projects, kProjects);
    add(groups.missions, kMissions);
    add(groups.directs, kDms);
    return order;
}

QString SidebarModel::adjacentChannelId(int step, bool unreadOnly) const
{
    // Every channel keeps its place in the order, so that moving on from one in a collapsed
    // section starts where it is; the plain keys then pass over collapsed sections, the unread
    // keys still reach what waits in them.
    const auto order = navigationOrder();
    const int n = int(order.size());
    // Remains -1 when no channel is active or the active one is not in the order; the walk then
    // begins at the end it is moving away from.
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (order[size_t(i)].first == m_activeChannelId)
            at = i;
    auto qualifies = [&](const std::pair<QString, bool> &entry) {
        if (!unreadOnly)
            return entry.second;
        const Channel *c = channelOf(entry.first);
        return c && sidebar::callsForAttention(unread(entry.first), mentions(entry.first), c->isMuted());
    };
    // Only the sign of step counts: 3 and 1 both mean the next channel that qualifies.
    const int dir = step < 0 ? -1 : 1;
    // Take a shown, b in a collapsed section and c shown, with a active. Forward, the plain keys
    // go to c, while the unread keys stop at b if it calls for attention. Past either end the
    // search stops with an empty id instead of wrapping.
    for (int i = at < 0 ? (dir > 0 ? 0 : n - 1) : at + dir; i >= 0 && i < n; i += dir)
        if (qualifies(order[size_t(i)]))
            return order[size_t(i)].first;
    return {};
}

// Only asks for the navigation; the active channel stays the same until setActiveChannelId() is
// called. Returns false, with no signal sent, when there is no channel to go to.
bool SidebarModel::openAdjacentChannel(int step, bool unreadOnly)
{
    const QString id = adjacentChannelId(step, unreadOnly);
    if (id.isEmpty())
        return false;
    Q_EMIT navigateRequested(channelPath(id));
    return true;
}

} // namespace calvex
