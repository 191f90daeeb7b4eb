#include "client/state/ChannelListModel.h"

#include "client/state/ChannelStore.h"

namespace calvex {

namespace {
QVariant optionalText(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}
} // namespace

ChannelListModel::ChannelListModel(ChannelStore &store, QObject *parent)
    : QAbstractListModel(parent), m_store(store)
{
    connect(&store, &ChannelStore::channelsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&store, &ChannelStore::channelsReset, this, [this] { endResetModel(); });
    connect(&store, &ChannelStore::channelAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(&store, &ChannelStore::channelInserted, this, [this] { endInsertRows(); });
    connect(&store, &ChannelStore::channelAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(&store, &ChannelStore::channelRemoved, this, [this] { endRemoveRows(); });
    connect(&store, &ChannelStore::channelChanged, this, [this](int row) {
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i);
    });
    connect(&store, &ChannelStore::unreadCountChanged, this,
            [this](const QString &id) { countChanged(id, UnreadCountRole); });
    connect(&store, &ChannelStore::mentionCountChanged, this,
            [this](const QString &id) { countChanged(id, MentionCountRole); });
}

void ChannelListModel::countChanged(const QString &channelId, Role role)
{
    const int row = m_store.channelIndex(channelId);
    if (row < 0)
        return;
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i, {role});
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_store.channels().size());
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Channel &c = m_store.channels()[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return c.name;
    case IdRole:
        return c.id;
    case ChannelTypeRole:
        return c.channelType;
    case TopicRole:
        return optionalText(c.topic);
    case IsFavoriteRole:
        return c.favorite();
    case NotificationPreferenceRole:
        return c.effectiveNotificationPreference();
    case OtherMemberIdRole:
        return optionalText(c.otherMemberId);
    case OtherMemberTypeRole:
        return optionalText(c.otherMemberType);
    case LastMessageAtRole:
        return optionalText(c.lastMessageAt);
    case LastMessagePreviewRole:
        return optionalText(c.lastMessagePreview);
    case LastMessageSenderNameRole:
        return optionalText(c.lastMessageSenderName);
    case UnreadCountRole:
        return m_store.unreadCount(c.id).value_or(0);
    case MentionCountRole:
        return m_store.mentionCount(c.id).value_or(0);
    case RecordRole:
        return c.toJson().toVariantMap();
    }
    return {};
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {
        {IdRole, "channelId"},
        {NameRole, "name"},
        {ChannelTypeRole, "channelType"},
        {TopicRole, "topic"},
        {IsFavoriteRole, "isFavorite"},
        {NotificationPreferenceRole, "notificationPreference"},
        {OtherMemberIdRole, "otherMemberId"},
        {OtherMemberTypeRole, "otherMemberType"},
        {LastMessageAtRole, "lastMessageAt"},
        {LastMessagePreviewRole, "lastMessagePreview"},
        {LastMessageSenderNameRole, "lastMessageSenderName"},
        {UnreadCountRole, "unreadCount"},
        {MentionCountRole, "mentionCount"},
        {RecordRole, "record"},
    };
}

} // namespace calvex
