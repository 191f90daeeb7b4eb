/*
 * Lists the store's drafts as rows, joining each with its channel's name and icon. Store signals
 * lead to `rebuild`, which derives the whole list afresh and swaps it in under a model reset.
 * Removing a draft goes the same way round: the storage and the store are changed, and the row
 * disappears when the store's signal triggers the next rebuild.
 */
#include "DraftsModel.h"

#include "client/realtime/drafts/LocalDraftStorage.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/state/ChannelStore.h"

#include <QRegularExpression>

namespace calvex::drafts {

namespace {

// An unknown channel and any type not named here fall back to "hash".
QString iconFor(const Channel *channel)
{
    if (!channel)
        return QStringLiteral("hash");
    if (channel->channelType == QLatin1String("direct"))
        return QStringLiteral("chat");
    if (channel->channelType == QLatin1String("private"))
        return QStringLiteral("lock");
    if (channel->channelType == QLatin1String("project"))
        return QStringLiteral("kanban");
    return QStringLiteral("hash");
}

} // namespace

DraftsModel::DraftsModel(QObject *parent) : QAbstractListModel(parent) {}

// Defined here because destroying `m_ownStorage` needs the complete `DraftStorage` type, which the
// header only declares.
DraftsModel::~DraftsModel() = default;

WorkspaceRoot *DraftsModel::workspace() const
{
    return m_workspace;
}

void DraftsModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (workspace == m_workspace)
        return;
    m_workspace = workspace;
    // This destroys the previous storage while `m_storage` may still point at it, so `setParts`
    // must follow before anything uses that pointer.
    m_ownStorage = workspace ? std::make_unique<LocalDraftStorage>(workspace->localStorage()) : nullptr;
    setParts(workspace ? workspace->channelStore() : nullptr, m_ownStorage.get());
    Q_EMIT workspaceChanged();
}

void DraftsModel::setParts(ChannelStore *store, DraftStorage *storage)
{
    // Drops every connection from the old store, so that setting the same store again does not
    // rebuild twice per signal.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    m_storage = storage;
    if (store) {
        // Drafts are few: any change of them or of the channel list derives the rows again.
        for (auto signal : {&ChannelStore::channelsReset, &ChannelStore::draftsReset})
            connect(store, signal, this, &DraftsModel::rebuild);
        connect(store, &ChannelStore::draftChanged, this, &DraftsModel::rebuild);
        connect(store, &ChannelStore::channelInserted, this, &DraftsModel::rebuild);
        connect(store, &ChannelStore::channelRemoved, this, &DraftsModel::rebuild);
        connect(store, &ChannelStore::channelChanged, this, &DraftsModel::rebuild);
    }
    rebuild();
}

void DraftsModel::rebuild()
{
    // The pattern is not anchored at its end: "calvex_draft_1a_x" passes, while "calvex_draft_"
    // and "calvex_draft_new" do not, as at least one id character must follow the prefix.
    static const QRegularExpression key(QStringLiteral("^calvex_draft_[0-9a-f-]+"));
    std::vector<Row> rows;
    if (m_store) {
        for (const auto &entry : m_store->drafts()) {
            if (!key.match(entry.key).hasMatch())
                continue;
            Row row;
            row.key = entry.key;
            row.channelId = ChannelStore::draftChannelId(entry.key);
            row.content = entry.text;
            const Channel *channel = m_store->channel(row.channelId);
            // The channel may not be known to the store; the row then shows the id as its name and
            // is rebuilt when the channel is inserted.
            row.name = channel ? channel->name : row.channelId;
            row.icon = iconFor(channel);
            if (row.icon == QLatin1String("kanban"))
                row.iconTone = QStringLiteral("project");
            rows.push_back(std::move(row));
        }
    }
    // The old count has to be taken before the rows are moved in. Views need the swap to happen
    // between the begin and end calls, and `countChanged` is sent only after the new rows are in
    // place.
    const int before = count();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

int DraftsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : count();
}

QVariant DraftsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Row &r = m_rows[size_t(index.row())];
    switch (role) {
    case KeyRole:
        return r.key;
    case ChannelIdRole:
        return r.channelId;
    case ContentRole:
        return r.content;
    case NameRole:
        return r.name;
    case IconRole:
        return r.icon;
    case IconToneRole:
        return r.iconTone;
    default:
        return {};
    }
}

QHash<int, QByteArray> DraftsModel::roleNames() const
{
    return {{KeyRole, "draftKey"}, {ChannelIdRole, "channelId"}, {ContentRole, "content"},
            {NameRole, "name"},    {IconRole, "icon"},           {IconToneRole, "iconTone"}};
}

QString DraftsModel::routeOf(int row) const
{
    if (row < 0 || row >= count())
        return {};
    return QStringLiteral("/channels/") + m_rows[size_t(row)].channelId;
}

void DraftsModel::remove(int row)
{
    if (row < 0 || row >= count() || !m_store)
        return;
    // The key is copied, not referenced, because a rebuild set off by the calls below replaces
    // `m_rows`.
    const QString key = m_rows[size_t(row)].key;
    if (m_storage)
        m_storage->removeItem(key);
    m_store->removeDraft(key);
}

} // namespace calvex::drafts
