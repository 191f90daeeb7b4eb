/*
 * Loads and lists a channel's members and its pinned messages for two side panels. Both models
 * hold a PanelLoad, which follows the page's channel and workspace and calls the model's reload
 * when either changes. Each load is a coroutine that notes the channel and a generation before the
 * request and checks both afterwards, so a late reply for another channel is dropped. Members are
 * then filtered and grouped by presence into heading and member rows, while pins are shown as they
 * came.
 */
#include "ChannelPanels.h"

#include "ChannelViewModel.h"
#include "common/Initials.h"

#include "client/api/resources/ChannelsResource.h"
#include "client/state/ChannelStore.h"
#include "client/state/MemberGrouping.h"
#include "client/state/PresenceStore.h"
#include "client/util/Async.h"

#include <QDateTime>
#include <QLocale>

namespace calvex {

void PanelLoad::setPage(QAbstractListModel *owner, ChannelViewModel *page, std::function<void()> reload,
                        std::function<void()> follow)
{
    // The old page's connections go first; otherwise it would keep triggering reloads in this
    // panel.
    for (const QMetaObject::Connection &c : std::as_const(follows))
        QObject::disconnect(c);
    follows.clear();
    m_page = page;
    if (page) {
        follows << QObject::connect(page, &ChannelViewModel::channelIdChanged, owner, reload);
        // After a workspace change the page may offer other stores, so the connections are made
        // again from the start and then the data is loaded.
        follows << QObject::connect(page, &ChannelViewModel::workspaceChanged, owner,
                                    [this, owner, reload, follow] {
                                        setPage(owner, m_page, reload, follow);
                                        reload();
                                    });
        // This only adds the panel's own connections; the first load is left to the caller.
        follow();
    }
}

QString PanelLoad::channelId() const
{
    return m_page ? m_page->channelId() : QString();
}

// Without a page, a channel id or an API the load functions return before they start a generation
// or touch the loading flag.
bool PanelLoad::canLoad() const
{
    return m_page && !m_page->channelId().isEmpty() && m_page->parts().api;
}

// Members.

MemberPanelModel::MemberPanelModel(QObject *parent) : QAbstractListModel(parent) {}

void MemberPanelModel::setPage(ChannelViewModel *page)
{
    if (page == m_load.page())
        return;
    m_load.setPage(
        this, page, [this] { reload(); }, [this] { follow(); });
    Q_EMIT pageChanged();
    reload();
}

void MemberPanelModel::follow()
{
    const ChannelViewParts &parts = m_load.page()->parts();
    // The signal names the channel whose members changed, so changes in other channels cause no
    // request.
    if (parts.channels)
        m_load.follows << connect(parts.channels, &ChannelStore::membersVersionChanged, this,
                                  [this](const QString &id) {
                                      if (id == m_load.channelId())
                                          reload();
                                  });
    // A presence change only regroups the members already held; nothing is fetched.
    if (parts.presence)
        m_load.follows << connect(parts.presence, &PresenceStore::presenceChanged, this,
                                  &MemberPanelModel::regroup);
}

void MemberPanelModel::reload()
{
    spawn(load(), "[ChannelPage]");
}

QCoro::Task<> MemberPanelModel::load()
{
    if (!m_load.canLoad())
        co_return;
    const QString channelId = m_load.channelId();
    const quint64 generation = m_load.begin();
    QPointer<MemberPanelModel> self = this;
    // A copy held by the coroutine, so the request doesn't depend on the page keeping its own
    // while the reply is awaited.
    ChannelsResource api = *m_load.page()->parts().api;
    m_loading = true;
    Q_EMIT loadingChanged();
    try {
        std::vector<ChannelMember> members = co_await api.members(channelId);
        // The pointer is tested first because m_load belongs to the model. A load that has been
        // overtaken leaves without clearing the loading flag, which by then belongs to the newer
        // load.
        if (!self || !m_load.current(generation, channelId))
            co_return;
        m_members = std::move(members);
        regroup();
    } catch (...) {
        // The previous list stays.
    }
    if (self && m_load.current(generation, channelId)) {
        m_loading = false;
        Q_EMIT loadingChanged();
    }
}

void MemberPanelModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    regroup();
}

QString MemberPanelModel::heading() const
{
    // Counts all loaded members whatever the filter: with 12 loaded and 3 matching it still says
    // 12, while the group headings count the matches.
    return qtTrId("common.members") + QStringLiteral(" (") + QString::number(m_members.size()) +
           QLatin1Char(')');
}

void MemberPanelModel::regroup()
{
    beginResetModel();
    m_rows.clear();
    // An empty store stands in when the page has none, so grouping works the same way in both
    // cases.
    static const PresenceStore none;
    ChannelViewModel *page = m_load.page();
    const PresenceStore &presence = page && page->parts().presence ? *page->parts().presence : none;
    std::vector<ChannelMember> shown;
    // A filter of nothing but spaces is trimmed to empty and lets all members through.
    const QString needle = m_filter.trimmed();
    for (const ChannelMember &m : m_members)
        if (needle.isEmpty() || m.name.contains(needle, Qt::CaseInsensitive))
            shown.push_back(m);
    // Member rows point into m_groups, so it may be replaced only here, between clearing the rows
    // and filling them again, with the model reset around it all.
    m_groups = groupMembers(shown, presence);
    auto add = [this](const char *titleKey, const std::vector<GroupedMember> &group) {
        if (group.empty())
            return;
        m_rows.push_back({qtTrId(titleKey) + QStringLiteral(" — ") + QString::number(group.size()), nullptr});
        // Taken by reference because its address is stored in the row; a copy would be gone after
        // each turn of the loop.
        for (const GroupedMember &g : group)
            m_rows.push_back({{}, &g});
    };
    // The order of these calls is the order on screen. An empty group adds no heading.
    add("common.online", m_groups.online);
    add("common.agentModal.agents", m_groups.agents);
    add("common.offline", m_groups.offline);
    endResetModel();
    Q_EMIT membersChanged();
}

int MemberPanelModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MemberPanelModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    if (role == KindRole)
        return row.member ? QStringLiteral("member") : QStringLiteral("group");
    // Heading rows have no member to read from, so roles other than the title and display ones end
    // here.
    if (!row.member)
        return role == TitleRole || role == Qt::DisplayRole ? QVariant(row.title) : QVariant();
    const GroupedMember &g = *row.member;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return g.member.name;
    case InitialRole:
        // Leading spaces are skipped, so " ada" gives "A"; a blank name gives "?".
        return g.member.name.trimmed().isEmpty() ? QStringLiteral("?")
                                                 : g.member.name.trimmed().left(1).toUpper();
    case IsAgentRole:
        return g.isAgent;
    case OnlineRole:
        // Agents are reported as online whatever their own flag says.
        return g.isAgent || g.online;
    case MemberRoleRole:
        // Only owner and admin are passed on; other roles come out empty.
        return g.member.role == QLatin1String("owner") || g.member.role == QLatin1String("admin")
                   ? g.member.role
                   : QString();
    }
    return {};
}

QHash<int, QByteArray> MemberPanelModel::roleNames() const
{
    return {{KindRole, "kind"},
            {TitleRole, "title"},
            {NameRole, "name"},
            {InitialRole, "initial"},
            {IsAgentRole, "isAgent"},
            {OnlineRole, "online"},
            {MemberRoleRole, "memberRole"}};
}

// Pins.

void PinsPanelModel::setPage(ChannelViewModel *page)
{
    if (page == m_load.page())
        return;
    // Pins follow no store signals, so they are loaded again only when the page, its channel or
    // its workspace changes, or on a direct reload.
    m_load.setPage(
        this, page, [this] { reload(); }, [] {});
    Q_EMIT pageChanged();
    reload();
}

void PinsPanelModel::reload()
{
    spawn(load(), "[ChannelPage]");
}

QCoro::Task<> PinsPanelModel::load()
{
    if (!m_load.canLoad())
        co_return;
    const QString channelId = m_load.channelId();
    const quint64 generation = m_load.begin();
    QPointer<PinsPanelModel> self = this;
    ChannelsResource api = *m_load.page()->parts().api;
    m_loading = true;
    Q_EMIT loadingChanged();
    try {
        std::vector<Message> pins = co_await api.pins(channelId);
        if (!self || !m_load.current(generation, channelId))
            co_return;
        // The reset starts only once the reply is in and still wanted, so the old rows stay valid
        // during the request and after a failure.
        beginResetModel();
        m_pins = std::move(pins);
        endResetModel();
    } catch (...) {
        // The list stays as it was.
    }
    if (self && m_load.current(generation, channelId)) {
        m_loading = false;
        Q_EMIT loadingChanged();
    }
}

int PinsPanelModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pins.size());
}

QVariant PinsPanelModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message &m = m_pins[size_t(index.row())];
    switch (role) {
    case SenderNameRole:
        return m.senderName.value_or(QString());
    case DateRole:
        // Converted to local time before the date is taken, so a message sent near midnight falls
        // on the user's own day.
        return QLocale::system().toString(
            QDateTime::fromMSecsSinceEpoch(m.createdAtMs()).toLocalTime().date(), QLocale::ShortFormat);
    case Qt::DisplayRole:
    case ContentRole:
        return m.content;
    case IsDeletedRole:
        return m.isDeleted();
    case MessageIdRole:
        return m.id;
    }
    return {};
}

QHash<int, QByteArray> PinsPanelModel::roleNames() const
{
    return {{SenderNameRole, "senderName"},
            {DateRole, "date"},
            {ContentRole, "content"},
            {IsDeletedRole, "isDeleted"},
            {MessageIdRole, "messageId"}};
}

} // namespace calvex
