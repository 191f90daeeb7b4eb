#pragma once

#include <QAbstractListModel>
#include <QPointer>

namespace calvex {

class ChannelStore;

// The channel list of a ChannelStore as a list model. Store changes become row insertions,
// removals and dataChanged of single rows; only a new channel list in another order resets.
class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        ChannelTypeRole,
        TopicRole,
        IsFavoriteRole,
        NotificationPreferenceRole,
        OtherMemberIdRole,
        OtherMemberTypeRole,
        LastMessageAtRole,
        LastMessagePreviewRole,
        LastMessageSenderNameRole,
        UnreadCountRole,
        MentionCountRole,
        RecordRole,
    };
    Q_ENUM(Role)

    explicit ChannelListModel(ChannelStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void countChanged(const QString &channelId, Role role);

    ChannelStore &m_store;
};

} // namespace calvex
