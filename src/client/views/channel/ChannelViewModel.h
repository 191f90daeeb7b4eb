#pragma once

#include "TimelineModel.h"
#include "TimelineRows.h"

#include "client/realtime/cable/CableSubscription.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/state/records/Message.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace calvex {

class ActivityStore;
class CableTransport;
class ChannelStore;
class ChannelStreamSubscription;
class ChannelsResource;
class Clock;
class PresenceStore;
class TimelineModel;
class TypingSweep;
class TypingThrottle;
class WorkspaceRoot;
struct Channel;

// What the channel view works with, given directly (tests) or taken from the workspace.
struct ChannelViewParts
{
    ChannelStore *channels = nullptr;
    PresenceStore *presence = nullptr;
    ActivityStore *activity = nullptr;
    ChannelsResource *api = nullptr;
    Clock *clock = nullptr;
    QString currentUserId;
    QString currentUserName;
    // The channel's live stream; without it the view works from REST answers alone.
    std::function<CableSubscription(const QString &channelId)> subscribeToChannel;
    // Told when the live connection is re-established; optional.
    CableTransport *transport = nullptr;
};

// The channel view: loads a channel's latest page and read marker, keeps it fresh when the window
// comes back into use or the live connection recovers, marks it read when its end has been seen,
// and carries out every action on messages against the server with immediate local feedback.
//
// Answers that arrive after the user moved to another channel still go into the store under their
// own channel, but never set this view's fields: each visit has a number, checked after every wait.
class ChannelViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(calvex::TimelineModel *timeline READ timeline NOTIFY timelineChanged)
    // The rows of the timeline shown, for the message list: the same model across visits.
    Q_PROPERTY(calvex::TimelineRows *rows READ rows CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool known READ known NOTIFY channelChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY pagingChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY pagingChanged)
    Q_PROPERTY(QString lastReadMessageId READ lastReadMessageId NOTIFY lastReadMessageIdChanged)
    Q_PROPERTY(QString activeTab READ activeTab WRITE setActiveTab NOTIFY activeTabChanged)
    Q_PROPERTY(QString activePanel READ activePanel WRITE setActivePanel NOTIFY activePanelChanged)
    Q_PROPERTY(bool detailsOpen READ detailsOpen WRITE setDetailsOpen NOTIFY detailsOpenChanged)
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY atBottomChanged)
    Q_PROPERTY(QString editingMessageId READ editingMessageId WRITE setEditingMessageId NOTIFY
                   editingMessageIdChanged)
    Q_PROPERTY(bool dropOverlayShown READ dropOverlayShown NOTIFY dragDepthChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY workspaceChanged)
    // The channel record, display-ready.
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelChanged)
    Q_PROPERTY(QString channelTopic READ channelTopic NOTIFY channelChanged)
    Q_PROPERTY(QString channelIcon READ channelIcon NOTIFY channelChanged)
    Q_PROPERTY(int membersCount READ membersCount NOTIFY channelChanged)
    Q_PROPERTY(bool isDirect READ isDirect NOTIFY channelChanged)
    Q_PROPERTY(bool isMission READ isMission NOTIFY channelChanged)
    // Optimistic: flipped at the click, back when the server refuses.
    Q_PROPERTY(bool favorite READ favorite NOTIFY favoriteChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(bool hasActiveProject READ hasActiveProject NOTIFY activityChanged)
    Q_PROPERTY(QString typingText READ typingText NOTIFY typingChanged)

public:
    explicit ChannelViewModel(QObject *parent = nullptr);
    ChannelViewModel(ChannelViewParts parts, QObject *parent = nullptr);
    ~ChannelViewModel() override;

    WorkspaceRoot *workspace() const { return m_root; }
    void setWorkspace(WorkspaceRoot *root);
    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);

    TimelineModel *timeline() const { return m_timeline.get(); }
    TimelineRows *rows() { return &m_rows; }
    bool loading() const { return m_loading; }
    bool known() const;
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_loadingMore; }
    QString lastReadMessageId() const { return m_lastRead.value_or(QString()); }
    std::optional<qint64> eventsSeq() const { return m_eventsSeq; }
    QString activeTab() const { return m_activeTab; }
    void setActiveTab(const QString &tab);
    QString activePanel() const { return m_activePanel; }
    void setActivePanel(const QString &panel);
    // Opens `panel`, or closes it when it is the one shown.
    Q_INVOKABLE void togglePanel(const QString &panel);
    bool detailsOpen() const { return m_detailsOpen; }
    void setDetailsOpen(bool open);
    bool atBottom() const { return m_atBottom; }
    QString editingMessageId() const { return m_editingId; }
    void setEditingMessageId(const QString &id);
    bool dropOverlayShown() const { return m_dragDepth > 0; }
    QString lastMarkedId() const { return m_lastMarked.value_or(QString()); }
    QString currentUserId() const { return m_parts.currentUserId; }
    const ChannelViewParts &parts() const { return m_parts; }

    QString channelName() const;
    QString channelTopic() const;
    // "lock", "direct" or "hash".
    QString channelIcon() const;
    int membersCount() const;
    bool isDirect() const;
    bool isMission() const;
    bool favorite() const;
    bool muted() const;
    bool hasActiveProject() const;
    QString typingText() const;

    // Window state (the workspace tells it; tests set it).
    void setWindowFocused(bool focused);
    void setWindowVisible(bool visible);

    // Operations of the pieces the view hosts.
    Q_INVOKABLE void loadOlder();
    Q_INVOKABLE void send(const QString &content, const QStringList &attachmentIds = {});
    Q_INVOKABLE void retrySend(const QString &messageId);
    Q_INVOKABLE void discardSend(const QString &messageId);
    Q_INVOKABLE void editMessage(const QString &messageId, const QString &content);
    Q_INVOKABLE void deleteMessage(const QString &messageId);
    Q_INVOKABLE void togglePin(const QString &messageId, bool isPinned);
    Q_INVOKABLE void toggleReaction(const QString &messageId, const QString &emoji);
    Q_INVOKABLE void interact(const QString &messageId, const QString &blockId, const QString &actionId,
                              const QJsonValue &values = {});
    Q_INVOKABLE void editLastMessage();
    // Ends an in-place edit: saves `content` when it differs from the stored text.
    Q_INVOKABLE void finishEdit(const QString &messageId, const QString &content);
    // The list's end rule for its scroll metrics.
    Q_INVOKABLE bool isAtEndOf(qreal contentHeight, qreal scrolledFromTop, qreal viewportHeight) const
    {
        return TimelineModel::isAtEnd(contentHeight, scrolledFromTop, viewportHeight);
    }
    Q_INVOKABLE QString messageContent(const QString &messageId) const;
    // What a person's card shows: presence ("online", "away", "offline"), statusEmoji, statusText.
    Q_INVOKABLE QVariantMap profileOf(const QString &userId) const;
    Q_INVOKABLE void copyMessageText(const QString &messageId) const;
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void toggleMuted();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void projectAction(const QString &kind, const QString &projectId);
    Q_INVOKABLE void toggleProjectExpanded();
    // The typing line is on screen: stale entries are swept while it is.
    Q_INVOKABLE void setTypingShown(bool shown);
    // The composer's keystrokes, throttled into typing signals on the live stream.
    Q_INVOKABLE void userTyping();
    // Drags over the message column: only those carrying files count.
    Q_INVOKABLE void dragEntered(bool hasFiles);
    Q_INVOKABLE void dragLeft();
    // True when the files go to the composer (not in a mission channel).
    Q_INVOKABLE bool dropped();
    Q_INVOKABLE void refetchLatest();

    // The awaitable forms, for tests and for callers that need the outcome.
    QCoro::Task<> load();
    QCoro::Task<> loadOlderPage();
    QCoro::Task<> refresh();
    QCoro::Task<> sendAndWait(QString content, QStringList attachmentIds = {});
    QCoro::Task<> retryAndWait(QString messageId);
    QCoro::Task<> editAndWait(QString messageId, QString content);
    QCoro::Task<> deleteAndWait(QString messageId);
    QCoro::Task<> togglePinAndWait(QString messageId, bool isPinned);
    QCoro::Task<> toggleReactionAndWait(QString messageId, QString emoji);
    QCoro::Task<> interactAndWait(QString messageId, QString blockId, QString actionId, QJsonValue values);
    QCoro::Task<bool> setMuted(QString preference);
    QCoro::Task<bool> toggleFavoriteAndWait();
    QCoro::Task<bool> toggleMutedAndWait();
    QCoro::Task<> leaveAndWait();
    QCoro::Task<> projectActionAndWait(QString kind, QString projectId);

    // The rule that decides and sends a read mark; run whenever one of its inputs changes.
    void markRead();

Q_SIGNALS:
    void workspaceChanged();
    void channelIdChanged();
    void timelineChanged();
    void loadingChanged();
    void channelChanged();
    void pagingChanged();
    void lastReadMessageIdChanged();
    void activeTabChanged();
    void activePanelChanged();
    void detailsOpenChanged();
    void atBottomChanged();
    void editingMessageIdChanged();
    void dragDepthChanged();
    void favoriteChanged();
    void mutedChanged();
    void activityChanged();
    void typingChanged();
    // The view asks to go to a route ("/" after leaving).
    void navigateRequested(const QString &route);
    // The list should scroll to its end: new messages came in while it showed the end.
    void followRequested();
    // A read mark was sent for this message.
    void markedRead(const QString &messageId);
    // The user discarded a send that had failed: its text goes back to the composer.
    void discardedText(const QString &content);

private:
    const Channel *channelRecord() const;
    void connectParts();
    void startVisit();
    void rebuildTimeline();
    void setLoading(bool loading);
    void setPaging(bool hasMore, bool loadingMore);
    void setAtBottom(bool atBottom);
    void restartStream();
    // Replaces the channel's list with a server page, keeping the user's unsent copies.
    void replaceMessages(const QString &channelId, std::vector<Message> page);
    QCoro::Task<> loadActiveProject(QString channelId);
    QCoro::Task<> post(QString channelId, QString localId, QString content, QStringList attachmentIds,
                       QString clientId);
    QString newLocalId() const;
    bool current(quint64 visit) const { return visit == m_visit; }

    ChannelViewParts m_parts;
    QPointer<WorkspaceRoot> m_root;
    QString m_channelId;
    quint64 m_visit = 0;
    std::unique_ptr<TimelineModel> m_timeline;
    TimelineRows m_rows;
    std::unique_ptr<ChannelStreamSubscription> m_stream;
    std::unique_ptr<TypingThrottle> m_typing;
    std::unique_ptr<TypingSweep> m_sweep;
    bool m_typingShown = false;
    std::function<void()> m_unlistenReestablished;
    QList<QMetaObject::Connection> m_partConnections;

    bool m_loading = true;
    bool m_hasMore = true;
    bool m_loadingMore = false;
    std::optional<QString> m_lastRead;
    std::optional<qint64> m_eventsSeq;
    QString m_activeTab = QStringLiteral("messages");
    QString m_activePanel;
    bool m_detailsOpen = false;
    bool m_atBottom = false;
    QString m_editingId;
    std::optional<QString> m_lastMarked;
    int m_dragDepth = 0;
    bool m_windowFocused = false;
    std::optional<bool> m_favoriteShown;
    std::optional<bool> m_mutedShown;
};

} // namespace calvex
