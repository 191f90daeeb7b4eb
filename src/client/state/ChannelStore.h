#pragma once

#include "client/state/DraftMap.h"
#include "client/state/MessageList.h"
#include "client/state/records/Channel.h"
#include "client/state/records/Message.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace calvex {

class Clock;
class DraftStorage;

// The one in-memory owner of the channel list, each channel's loaded messages, the unread and
// mention counters, read cursors, opened thread lists, the two reload counters and the drafts.
//
// Every operation announces exactly what it changed (which channel, which row, which counter), so
// that list models emit row-level changes and views redraw only what changed. Row changes come in
// pairs: an "about to" signal before the change and the signal proper after it, the order
// QAbstractItemModel needs.
class ChannelStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int totalUnreadCount READ totalUnreadCount NOTIFY totalUnreadCountChanged)

public:
    explicit ChannelStore(Clock *clock = nullptr, QObject *parent = nullptr);
    ~ChannelStore() override;

    // Channel list.
    void setChannels(std::vector<Channel> list);
    void addChannel(const Channel &channel);
    void updateChannel(const QString &id, const QJsonObject &patch);
    void removeChannel(const QString &id);
    // The three latest-message fields at once (absent values clear them): the same as an
    // updateChannel with those keys, without building a patch for every live message.
    void setLastMessage(const QString &id, const std::optional<QString> &at,
                        const std::optional<QString> &preview, const std::optional<QString> &senderName);
    const std::vector<Channel> &channels() const { return m_channels; }
    int channelIndex(const QString &id) const;
    const Channel *channel(const QString &id) const;
    bool hasChannel(const QString &id) const { return channelIndex(id) >= 0; }

    // Messages.
    void setMessages(const QString &channelId, std::vector<Message> list);
    void addMessage(const QString &channelId, Message message);
    // The same for a record shared with its sender, who must not change it any more.
    void addMessage(const QString &channelId, std::shared_ptr<Message> message);
    void updateMessage(const QString &channelId, const QString &messageId, const QJsonObject &patch);
    void removeMessage(const QString &channelId, const QString &messageId);
    // Changes one message through `change`, which returns whether it changed anything; the typed
    // path for live events that patch one field (reactions), without a JSON round trip.
    void editMessage(const QString &channelId, const QString &messageId,
                     const std::function<bool(Message &)> &change);
    void prependMessages(const QString &channelId, std::vector<Message> older);
    // Takes a message out of the list altogether: an optimistic copy the user discarded, or the
    // copy the page drops before adding the server's reply.
    void discardMessage(const QString &channelId, const QString &messageId);
    // The channel's list, or null when it was never loaded.
    const MessageList *messages(const QString &channelId) const;
    const Message *message(const QString &channelId, const QString &messageId) const;

    // Counters and cursors.
    void setUnreadCount(const QString &channelId, int n);
    void setMentionCount(const QString &channelId, int n);
    void clearUnreadCount(const QString &channelId);
    int totalUnreadCount() const;
    std::optional<int> unreadCount(const QString &channelId) const;
    std::optional<int> mentionCount(const QString &channelId) const;
    const QHash<QString, int> &unreadCounts() const { return m_unread; }
    const QHash<QString, int> &mentionCounts() const { return m_mentions; }
    void setReadCursor(const QString &channelId, const QString &time);
    std::optional<QString> readCursor(const QString &channelId) const;

    // Threads.
    void setThreadReplies(const QString &parentId, std::vector<Message> list);
    void addThreadReply(const QString &parentId, Message message);
    void clearThreadReplies(const QString &parentId);
    // The opened thread's replies, or null.
    const std::vector<MessagePtr> *threadReplies(const QString &parentId) const;

    // Reload counters.
    void bumpAttachmentsVersion(const QString &channelId);
    void bumpMembersVersion(const QString &channelId);
    int attachmentsVersion(const QString &channelId) const
    {
        return m_attachmentsVersion.value(channelId, 0);
    }
    int membersVersion(const QString &channelId) const { return m_membersVersion.value(channelId, 0); }

    // Drafts, mirrored from local storage.
    void setDraft(const QString &key, const QString &text);
    void removeDraft(const QString &key);
    void setDrafts(const DraftMap &drafts);
    QStringList getDraftChannelIds() const;
    // Replaces the drafts with every non-empty stored "calvex_draft_" entry.
    void loadDraftsFromStorage(const DraftStorage &storage);
    // In the order the keys were first set.
    const DraftMap &drafts() const { return m_drafts; }
    // The channel id of a draft key: the run of lower-case hex digits and hyphens after the prefix.
    static QString draftChannelId(const QString &key);

Q_SIGNALS:
    void channelsAboutToBeReset();
    void channelsReset();
    void channelAboutToBeInserted(int row);
    void channelInserted(int row);
    void channelAboutToBeRemoved(int row);
    void channelRemoved(int row, const QString &channelId);
    void channelChanged(int row, const QString &channelId);

    void messagesAboutToBeReset(const QString &channelId);
    void messagesReset(const QString &channelId);
    void messageAboutToBeInserted(const QString &channelId, int row);
    void messageInserted(const QString &channelId, int row);
    void messageAboutToBeRemoved(const QString &channelId, int row);
    void messageRemoved(const QString &channelId, int row);
    void messageChanged(const QString &channelId, int row);
    void messagesAboutToBePrepended(const QString &channelId, int count);
    void messagesPrepended(const QString &channelId, int count);

    void unreadCountChanged(const QString &channelId);
    void mentionCountChanged(const QString &channelId);
    void totalUnreadCountChanged(int total);
    void readCursorChanged(const QString &channelId);
    void threadRepliesChanged(const QString &parentId);
    void attachmentsVersionChanged(const QString &channelId, int version);
    void membersVersionChanged(const QString &channelId, int version);
    void draftChanged(const QString &key);
    void draftsReset();

private:
    MessageList &listFor(const QString &channelId);
    // The held list and the message's row in it; {nullptr, -1} when either is unknown.
    std::pair<MessageList *, int> findMessage(const QString &channelId, const QString &messageId) const;
    void setCount(QHash<QString, int> &map, const QString &channelId, int n, bool unread);

    Clock *m_clock;
    std::vector<Channel> m_channels;
    QHash<QString, std::shared_ptr<MessageList>> m_messages;
    QHash<QString, int> m_unread;
    QHash<QString, int> m_mentions;
    QHash<QString, QString> m_readCursors;
    QHash<QString, std::vector<MessagePtr>> m_threads;
    QHash<QString, int> m_attachmentsVersion;
    QHash<QString, int> m_membersVersion;
    DraftMap m_drafts;
    int m_total = 0;
};

} // namespace calvex
