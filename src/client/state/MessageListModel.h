#pragma once

#include <QAbstractListModel>
#include <QString>

namespace calvex {

class ChannelStore;
class MessageList;

// One channel's messages as a list model, oldest first. Each store change becomes the matching
// row insertion, removal or dataChanged; only a whole new list (or another channel) resets.
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ChannelIdRole,
        SenderIdRole,
        SenderNameRole,
        SenderTypeRole,
        ContentRole,
        MessageTypeRole,
        ParentIdRole,
        ThreadRepliesCountRole,
        CreatedAtRole,
        EditedAtRole,
        DeletedAtRole,
        PinnedRole,
        ReactionsRole,
        AttachmentsRole,
        ClientIdRole,
        SendStatusRole,
        IsAgentMessageRole,
        RecordRole,
    };
    Q_ENUM(Role)

    explicit MessageListModel(ChannelStore &store, const QString &channelId = {}, QObject *parent = nullptr);

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void channelIdChanged();

private:
    const MessageList *list() const;

    ChannelStore &m_store;
    QString m_channelId;
};

} // namespace calvex
