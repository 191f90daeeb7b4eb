/*
 * Presents one channel's messages from the store as a flat Qt list model. It keeps no messages
 * itself: rowCount() and data() read the store's list on demand, and the constructor turns the
 * store's signals into the model's own notifications. The store's before and after signals must
 * come in pairs around each change, because Qt requires every begin call to be matched by its end
 * call. The store has to outlive the model's use of it.
 */
#include "client/state/MessageListModel.h"

#include "client/state/ChannelStore.h"

#include <QJsonArray>

namespace calvex {

namespace {
QVariant optionalText(const std::optional<QString> &value)
{
    // A missing value becomes an invalid QVariant, which QML sees as undefined, while an empty
    // string stays a string.
    return value ? QVariant(*value) : QVariant();
}
} // namespace

MessageListModel::MessageListModel(ChannelStore &store, const QString &channelId, QObject *parent)
    : QAbstractListModel(parent), m_store(store), m_channelId(channelId)
{
    // Compares with m_channelId when a signal arrives, not when it was connected, so
    // setChannelId() needs no reconnecting. The channel must not change between a before signal
    // and its after signal, or the begin and end calls no longer match.
    auto mine = [this](const QString &id) { return id == m_channelId; };
    connect(&store, &ChannelStore::messagesAboutToBeReset, this, [this, mine](const QString &id) {
        if (mine(id))
            beginResetModel();
    });
    connect(&store, &ChannelStore::messagesReset, this, [this, mine](const QString &id) {
        if (mine(id))
            endResetModel();
    });
    connect(&store, &ChannelStore::messageAboutToBeInserted, this, [this, mine](const QString &id, int row) {
        if (mine(id))
            beginInsertRows({}, row, row);
    });
    connect(&store, &ChannelStore::messageInserted, this, [this, mine](const QString &id) {
        if (mine(id))
            endInsertRows();
    });
    connect(&store, &ChannelStore::messageAboutToBeRemoved, this, [this, mine](const QString &id, int row) {
        if (mine(id))
            beginRemoveRows({}, row, row);
    });
    connect(&store, &ChannelStore::messageRemoved, this, [this, mine](const QString &id) {
        if (mine(id))
            endRemoveRows();
    });
    connect(&store, &ChannelStore::messagesAboutToBePrepended, this,
            [this, mine](const QString &id, int count) {
                // The last row is inclusive: 3 older messages become rows 0 to 2. A count of 0
                // would give the invalid range 0 to -1.
                if (mine(id))
                    beginInsertRows({}, 0, count - 1);
            });
    connect(&store, &ChannelStore::messagesPrepended, this, [this, mine](const QString &id) {
        if (mine(id))
            endInsertRows();
    });
    connect(&store, &ChannelStore::messageChanged, this, [this, mine](const QString &id, int row) {
        if (!mine(id))
            return;
        const QModelIndex i = index(row);
        // No roles are named, so views treat all of them as changed.
        Q_EMIT dataChanged(i, i);
    });
}

void MessageListModel::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    // The id decides which list rowCount() and data() read, so it may change only between these
    // two calls.
    beginResetModel();
    m_channelId = channelId;
    endResetModel();
    Q_EMIT channelIdChanged();
}

const MessageList *MessageListModel::list() const
{
    // Fetched on each call, so no list pointer is kept across store changes. A null result makes
    // the model empty.
    return m_channelId.isEmpty() ? nullptr : m_store.messages(m_channelId);
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a message row, and rows in a flat list have no children.
    if (parent.isValid())
        return 0;
    const MessageList *l = list();
    return l ? l->size() : 0;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // Also turns away indexes of another model and rows outside the current rowCount().
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageList *l = list();
    if (!l || index.row() >= l->size())
        return {};
    const Message &m = l->at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return m.content;
    case IdRole:
        return m.id;
    case ChannelIdRole:
        return m.channelId;
    case SenderIdRole:
        return m.senderId;
    case SenderNameRole:
        return optionalText(m.senderName);
    case SenderTypeRole:
        return optionalText(m.senderType);
    case MessageTypeRole:
        return m.messageType;
    case ParentIdRole:
        return optionalText(m.parentId);
    case ThreadRepliesCountRole:
        return m.threadRepliesCount;
    case CreatedAtRole:
        return m.createdAt;
    case EditedAtRole:
        return optionalText(m.editedAt);
    case DeletedAtRole:
        return optionalText(m.deletedAt);
    case PinnedRole:
        return m.isPinned();
    case ReactionsRole: {
        QVariantList out;
        // Plain variant maps let QML read the fields by name. The list is rebuilt on each read, so
        // its cost grows with the number of reactions.
        for (const Reaction &r : m.reactions)
            out.append(r.toJson().toVariantMap());
        return out;
    }
    case AttachmentsRole: {
        QVariantList out;
        for (const Attachment &a : m.attachments)
            out.append(a.toJson().toVariantMap());
        return out;
    }
    case ClientIdRole:
        return optionalText(m.clientId);
    case SendStatusRole:
        return optionalText(m.sendStatus);
    case IsAgentMessageRole:
        return m.isAgentMessage();
    case RecordRole:
        // Converts the whole record on each read, which costs more than asking for a single
        // field's role.
        return m.toJson().toVariantMap();
    }
    return {};
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one breaks them. The table replaces the base
    // class's, leaving Qt::DisplayRole without a name here, though data() still answers it with
    // the content.
    return {
        {IdRole, "messageId"},
        {ChannelIdRole, "channelId"},
        {SenderIdRole, "senderId"},
        {SenderNameRole, "senderName"},
        {SenderTypeRole, "senderType"},
        {ContentRole, "content"},
        {MessageTypeRole, "messageType"},
        {ParentIdRole, "parentId"},
        {ThreadRepliesCountRole, "threadRepliesCount"},
        {CreatedAtRole, "createdAt"},
        {EditedAtRole, "editedAt"},
        {DeletedAtRole, "deletedAt"},
        {PinnedRole, "pinned"},
        {ReactionsRole, "reactions"},
        {AttachmentsRole, "attachments"},
        {ClientIdRole, "clientId"},
        {SendStatusRole, "sendStatus"},
        {IsAgentMessageRole, "isAgentMessage"},
        {RecordRole, "record"},
    };
}

} // namespace calvex
