#include "client/state/ChannelStore.h"

#include "client/state/DraftStorage.h"
#include "client/util/Clock.h"

#include <QSet>

#include <algorithm>

namespace calvex {

namespace {
const QString draftPrefix = QStringLiteral("calvex_draft_");

std::shared_ptr<Message> share(Message message)
{
    return std::make_shared<Message>(std::move(message));
}
} // namespace

ChannelStore::ChannelStore(Clock *clock, QObject *parent)
    : QObject(parent), m_clock(clock ? clock : Clock::system())
{}

ChannelStore::~ChannelStore() = default;

// ---- channel list ----

int ChannelStore::channelIndex(const QString &id) const
{
    for (size_t i = 0; i < m_channels.size(); ++i) {
        if (m_channels[i].id == id)
            return int(i);
    }
    return -1;
}

const Channel *ChannelStore::channel(const QString &id) const
{
    const int row = channelIndex(id);
    return row < 0 ? nullptr : &m_channels[size_t(row)];
}

void ChannelStore::setChannels(std::vector<Channel> list)
{
    QHash<QString, const Channel *> held;
    for (const Channel &c : m_channels)
        held.insert(c.id, &c);
    for (Channel &c : list) {
        const Channel *old = held.value(c.id);
        if (!old)
            continue;
        // A list reply may omit the latest-message fields that live events filled in.
        if (!c.lastMessagePreview)
            c.lastMessagePreview = old->lastMessagePreview;
        if (!c.lastMessageSenderName)
            c.lastMessageSenderName = old->lastMessageSenderName;
        if (!c.lastMessageAt)
            c.lastMessageAt = old->lastMessageAt;
    }

    const bool sameOrder = list.size() == m_channels.size() &&
                           std::equal(list.begin(), list.end(), m_channels.begin(),
                                      [](const Channel &a, const Channel &b) { return a.id == b.id; });
    if (!sameOrder) {
        Q_EMIT channelsAboutToBeReset();
        m_channels = std::move(list);
        Q_EMIT channelsReset();
        return;
    }
    // The usual refresh returns the same channels in the same order: report only those that changed.
    std::vector<int> changed;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].toJson() != m_channels[i].toJson())
            changed.push_back(int(i));
    }
    m_channels = std::move(list);
    for (int row : changed)
        Q_EMIT channelChanged(row, m_channels[size_t(row)].id);
}

void ChannelStore::addChannel(const Channel &channel)
{
    Q_EMIT channelAboutToBeInserted(0);
    m_channels.insert(m_channels.begin(), channel);
    Q_EMIT channelInserted(0);
}

void ChannelStore::updateChannel(const QString &id, const QJsonObject &patch)
{
    const int row = channelIndex(id);
    if (row < 0)
        return;
    m_channels[size_t(row)].merge(patch);
    Q_EMIT channelChanged(row, id);
}

void ChannelStore::setLastMessage(const QString &id, const std::optional<QString> &at,
                                  const std::optional<QString> &preview,
                                  const std::optional<QString> &senderName)
{
    const int row = channelIndex(id);
    if (row < 0)
        return;
    Channel &c = m_channels[size_t(row)];
    c.lastMessageAt = at;
    c.lastMessagePreview = preview;
    c.lastMessageSenderName = senderName;
    Q_EMIT channelChanged(row, id);
}

void ChannelStore::removeChannel(const QString &id)
{
    const int row = channelIndex(id);
    if (row < 0)
        return;
    Q_EMIT channelAboutToBeRemoved(row);
    m_channels.erase(m_channels.begin() + row);
    Q_EMIT channelRemoved(row, id);
}

// ---- messages ----

MessageList &ChannelStore::listFor(const QString &channelId)
{
    auto &slot = m_messages[channelId];
    if (!slot)
        slot = std::make_shared<MessageList>();
    return *slot;
}

std::pair<MessageList *, int> ChannelStore::findMessage(const QString &channelId,
                                                        const QString &messageId) const
{
    const auto it = m_messages.constFind(channelId);
    if (it == m_messages.cend() || !*it)
        return {nullptr, -1};
    const int row = (*it)->indexOf(messageId);
    return {row < 0 ? nullptr : it->get(), row};
}

const MessageList *ChannelStore::messages(const QString &channelId) const
{
    return m_messages.value(channelId).get();
}

const Message *ChannelStore::message(const QString &channelId, const QString &messageId) const
{
    const MessageList *list = messages(channelId);
    if (!list)
        return nullptr;
    const int row = list->indexOf(messageId);
    return row < 0 ? nullptr : &list->at(row);
}

void ChannelStore::setMessages(const QString &channelId, std::vector<Message> list)
{
    std::vector<std::shared_ptr<Message>> shared;
    shared.reserve(list.size());
    for (Message &m : list)
        shared.push_back(share(std::move(m)));
    Q_EMIT messagesAboutToBeReset(channelId);
    listFor(channelId).reset(std::move(shared));
    Q_EMIT messagesReset(channelId);
}

void ChannelStore::addMessage(const QString &channelId, Message message)
{
    addMessage(channelId, share(std::move(message)));
}

void ChannelStore::addMessage(const QString &channelId, std::shared_ptr<Message> shared)
{
    MessageList &list = listFor(channelId);
    if (list.contains(shared->id))
        return;
    if (shared->clientId && !shared->clientId->isEmpty()) {
        // The confirmed copy of an optimistic send replaces it, whichever path delivered it first.
        std::vector<int> rows = list.rowsWithClientId(*shared->clientId);
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            Q_EMIT messageAboutToBeRemoved(channelId, *it);
            list.removeAt(*it);
            Q_EMIT messageRemoved(channelId, *it);
        }
    }
    const qint64 createdMs = shared->createdAtMs();
    const int row = list.insertionRow(createdMs);
    Q_EMIT messageAboutToBeInserted(channelId, row);
    list.insert(row, std::move(shared), createdMs);
    Q_EMIT messageInserted(channelId, row);
}

void ChannelStore::updateMessage(const QString &channelId, const QString &messageId, const QJsonObject &patch)
{
    const auto [list, row] = findMessage(channelId, messageId);
    if (!list)
        return;
    list->modify(row, [&](Message &m) {
        m.merge(patch);
        // A patch never moves a message to another id: the list is keyed by the id it was found under.
        m.id = messageId;
    });
    Q_EMIT messageChanged(channelId, row);
}

void ChannelStore::editMessage(const QString &channelId, const QString &messageId,
                               const std::function<bool(Message &)> &change)
{
    const auto [list, row] = findMessage(channelId, messageId);
    if (!list)
        return;
    bool changed = false;
    list->modify(row, [&](Message &m) {
        changed = change(m);
        m.id = messageId;
    });
    if (changed)
        Q_EMIT messageChanged(channelId, row);
}

void ChannelStore::removeMessage(const QString &channelId, const QString &messageId)
{
    updateMessage(channelId, messageId,
                  QJsonObject{{QStringLiteral("content"), QStringLiteral("[deleted]")},
                              {QStringLiteral("deletedAt"), formatTimeMs(m_clock->epochMs())}});
}

void ChannelStore::discardMessage(const QString &channelId, const QString &messageId)
{
    const auto [list, row] = findMessage(channelId, messageId);
    if (!list)
        return;
    Q_EMIT messageAboutToBeRemoved(channelId, row);
    list->removeAt(row);
    Q_EMIT messageRemoved(channelId, row);
}

void ChannelStore::prependMessages(const QString &channelId, std::vector<Message> older)
{
    MessageList &list = listFor(channelId);
    std::vector<std::shared_ptr<Message>> fresh;
    fresh.reserve(older.size());
    QSet<QString> taken;
    for (Message &m : older) {
        if (list.contains(m.id) || taken.contains(m.id))
            continue;
        taken.insert(m.id);
        fresh.push_back(share(std::move(m)));
    }
    if (fresh.empty())
        return;
    const int count = int(fresh.size());
    Q_EMIT messagesAboutToBePrepended(channelId, count);
    list.prepend(std::move(fresh));
    Q_EMIT messagesPrepended(channelId, count);
}

// ---- counters and cursors ----

void ChannelStore::setCount(QHash<QString, int> &map, const QString &channelId, int n, bool unread)
{
    // The server never means a negative count; showing one would also corrupt the total.
    n = std::max(0, n);
    const auto it = map.constFind(channelId);
    if (it != map.cend() && *it == n)
        return;
    const int old = it == map.cend() ? 0 : *it;
    map.insert(channelId, n);
    if (unread) {
        m_total += n - old;
        Q_EMIT unreadCountChanged(channelId);
        if (n != old)
            Q_EMIT totalUnreadCountChanged(m_total);
    } else {
        Q_EMIT mentionCountChanged(channelId);
    }
}

void ChannelStore::setUnreadCount(const QString &channelId, int n)
{
    setCount(m_unread, channelId, n, true);
}

void ChannelStore::setMentionCount(const QString &channelId, int n)
{
    setCount(m_mentions, channelId, n, false);
}

void ChannelStore::clearUnreadCount(const QString &channelId)
{
    const auto it = m_unread.find(channelId);
    if (it != m_unread.end()) {
        const int old = *it;
        m_unread.erase(it);
        m_total -= old;
        Q_EMIT unreadCountChanged(channelId);
        if (old != 0)
            Q_EMIT totalUnreadCountChanged(m_total);
    }
    if (m_mentions.remove(channelId))
        Q_EMIT mentionCountChanged(channelId);
}

int ChannelStore::totalUnreadCount() const
{
    return m_total;
}

std::optional<int> ChannelStore::unreadCount(const QString &channelId) const
{
    const auto it = m_unread.constFind(channelId);
    return it == m_unread.cend() ? std::nullopt : std::optional<int>(*it);
}

std::optional<int> ChannelStore::mentionCount(const QString &channelId) const
{
    const auto it = m_mentions.constFind(channelId);
    return it == m_mentions.cend() ? std::nullopt : std::optional<int>(*it);
}

void ChannelStore::setReadCursor(const QString &channelId, const QString &time)
{
    const auto it = m_readCursors.constFind(channelId);
    if (it != m_readCursors.cend() && *it == time)
        return;
    m_readCursors.insert(channelId, time);
    Q_EMIT readCursorChanged(channelId);
}

std::optional<QString> ChannelStore::readCursor(const QString &channelId) const
{
    const auto it = m_readCursors.constFind(channelId);
    return it == m_readCursors.cend() ? std::nullopt : std::optional<QString>(*it);
}

// ---- threads ----

void ChannelStore::setThreadReplies(const QString &parentId, std::vector<Message> list)
{
    std::vector<MessagePtr> shared;
    shared.reserve(list.size());
    for (Message &m : list)
        shared.push_back(share(std::move(m)));
    m_threads.insert(parentId, std::move(shared));
    Q_EMIT threadRepliesChanged(parentId);
}

void ChannelStore::addThreadReply(const QString &parentId, Message message)
{
    const auto it = m_threads.find(parentId);
    if (it == m_threads.end())
        return;
    auto &replies = *it;
    for (const MessagePtr &m : replies) {
        if (m->id == message.id)
            return;
    }
    replies.push_back(share(std::move(message)));
    Q_EMIT threadRepliesChanged(parentId);
}

void ChannelStore::clearThreadReplies(const QString &parentId)
{
    if (m_threads.remove(parentId))
        Q_EMIT threadRepliesChanged(parentId);
}

const std::vector<MessagePtr> *ChannelStore::threadReplies(const QString &parentId) const
{
    const auto it = m_threads.constFind(parentId);
    return it == m_threads.cend() ? nullptr : &*it;
}

// ---- reload counters ----

void ChannelStore::bumpAttachmentsVersion(const QString &channelId)
{
    const int version = m_attachmentsVersion.value(channelId, 0) + 1;
    m_attachmentsVersion.insert(channelId, version);
    Q_EMIT attachmentsVersionChanged(channelId, version);
}

void ChannelStore::bumpMembersVersion(const QString &channelId)
{
    const int version = m_membersVersion.value(channelId, 0) + 1;
    m_membersVersion.insert(channelId, version);
    Q_EMIT membersVersionChanged(channelId, version);
}

// ---- drafts ----

void ChannelStore::setDraft(const QString &key, const QString &text)
{
    if (m_drafts.insert(key, text))
        Q_EMIT draftChanged(key);
}

void ChannelStore::removeDraft(const QString &key)
{
    if (m_drafts.remove(key))
        Q_EMIT draftChanged(key);
}

void ChannelStore::setDrafts(const DraftMap &drafts)
{
    m_drafts = drafts;
    Q_EMIT draftsReset();
}

QString ChannelStore::draftChannelId(const QString &key)
{
    if (!key.startsWith(draftPrefix))
        return {};
    qsizetype end = draftPrefix.size();
    while (end < key.size()) {
        const QChar c = key.at(end);
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-'))
            break;
        ++end;
    }
    return key.mid(draftPrefix.size(), end - draftPrefix.size());
}

void ChannelStore::loadDraftsFromStorage(const DraftStorage &storage)
{
    DraftMap drafts;
    for (const QString &key : storage.keys(draftPrefix)) {
        const std::optional<QString> text = storage.getItem(key);
        if (text && !text->isEmpty())
            drafts.insert(key, *text);
    }
    setDrafts(drafts);
}

QStringList ChannelStore::getDraftChannelIds() const
{
    QStringList ids;
    QSet<QString> seen;
    for (const DraftMap::Entry &entry : m_drafts) {
        const QString id = draftChannelId(entry.key);
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        ids.append(id);
    }
    return ids;
}

} // namespace calvex
