#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace calvex {

class ChannelStore;
class Clock;
class ClockTimer;
class MessageList;
class PresenceStore;
struct Message;

// One channel's messages as the message list shows them, newest first (row 0 is the newest, for
// a list laid out from the bottom up: older pages then grow at the far end and never move what
// is on screen). Every role is display-ready: grouping, day headings, the new-messages divider,
// repeated notices, formatted times, reaction highlights.
//
// The layout roles of a row depend only on the message before it, so they are computed when read
// and a store change re-announces the changed row and its successor alone.
//
// It also keeps the list's reading state: whether the end is in view, how many messages from
// others arrived while it was not, when to follow new messages and when to ask for older ones.
class TimelineModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the channel view")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY atBottomChanged)
    Q_PROPERTY(int unseenCount READ unseenCount NOTIFY unseenCountChanged)
    Q_PROPERTY(QString unseenText READ unseenText NOTIFY unseenCountChanged)
    Q_PROPERTY(int dividerRow READ dividerRow NOTIFY dividerRowChanged)
    Q_PROPERTY(bool positioned READ positioned NOTIFY positionedChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY pagingChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY pagingChanged)

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        SenderIdRole,
        SenderNameRole,
        SenderInitialRole,
        ContentRole,
        TimeRole,
        IsSystemRole,
        IsAgentRole,
        IsOwnRole,
        IsDeletedRole,
        IsEditedRole,
        IsPinnedRole,
        SendStatusRole,
        ReactionsRole,
        AttachmentsRole,
        BlocksRole,
        VisibleOnlyToYouRole,
        ReplyTextRole,
        PresenceRole,
        AccessibleTextRole,
        AnimateEntryRole,
        // Layout roles: they depend on the previous message.
        FirstInGroupRole,
        DayHeadingRole,
        DividerAboveRole,
        HiddenRole,
    };
    Q_ENUM(Role)

    // Pixels between the end of the content and the bottom of the viewport that still count as
    // "at the end".
    static constexpr qreal endThreshold = 50;
    // Share of the paging row that must be visible to ask for the next older page.
    static constexpr qreal pagingTrigger = 0.1;

    TimelineModel(ChannelStore &store, PresenceStore *presence, const QString &channelId,
                  const QString &currentUserId, Clock *clock = nullptr, QObject *parent = nullptr);
    ~TimelineModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    static QHash<int, QByteArray> roles();

    QString channelId() const { return m_channelId; }
    int count() const;
    // The read marker of the channel snapshot; fixed for the visit.
    void setLastReadMessageId(const std::optional<QString> &id);
    // Paging state of the page; a change tests the paging row again.
    void setPaging(bool hasMore, bool isLoadingMore);
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_loadingMore; }

    bool atBottom() const { return m_atBottom; }
    int unseenCount() const { return m_unseen; }
    QString unseenText() const;
    // View row that carries the divider above it, -1 without divider.
    int dividerRow() const;
    bool positioned() const { return m_positioned; }

    // Whether the end is within the threshold for these scroll metrics (bottom-up list: the end
    // is at the bottom of the content).
    static bool isAtEnd(qreal contentHeight, qreal scrolledFromTop, qreal viewportHeight);

    // The view placed itself for the first time (at the divider, else at the end).
    Q_INVOKABLE void reportInitialPosition(bool atBottom);
    // The view scrolled.
    Q_INVOKABLE void reportScroll(bool atBottom);
    // The share of the paging row now visible (0 to 1).
    Q_INVOKABLE void reportPagingRowVisible(qreal fraction);
    // A view row's message id, for actions taken on the focused row.
    Q_INVOKABLE QString messageIdAt(int row) const;

Q_SIGNALS:
    void countChanged();
    void atBottomChanged();
    // Every change of the at-bottom state, and once after the initial positioning.
    void atBottomReported(bool atBottom);
    // The user's scrolling brought the end into view for the first time.
    void endReached();
    void unseenCountChanged();
    void dividerRowChanged();
    void positionedChanged();
    void pagingChanged();
    // New messages arrived while the end was in view: scroll to it, smoothly.
    void followRequested();
    void loadMoreRequested();

private:
    const MessageList *list() const;
    int storeRow(int viewRow) const { return count() - 1 - viewRow; }
    const Message *storeAt(int storeRow) const;
    // The displayed message before store row `row` (repeated notices skipped), or null.
    const Message *previousDisplayed(int row) const;
    bool hiddenAt(int row) const;
    int computeDividerStoreRow() const;
    QVariant layoutRole(int row, int role) const;
    QVariant reactions(const Message &m) const;
    QString presenceOf(const Message &m) const;

    // Re-announces the layout roles of the displayed successors of store row `row` and moves the
    // divider; `row` itself is re-announced by the caller when it changed.
    void refreshAfter(int row);
    void refreshDivider();
    void emitStoreRows(int first, int last, const QList<int> &roles = {});
    // The reading rules after the list changed: follow, or count what others wrote meanwhile.
    void afterChange(int previousCount, const QList<const Message *> &added);
    void raiseNewestOther(const Message &m);
    bool isOthersLive(const Message &m) const;
    void evaluatePaging();
    void scheduleDayRollover();

    ChannelStore &m_store;
    PresenceStore *m_presence;
    QString m_channelId;
    QString m_userId;
    Clock *m_clock;
    QLocale m_locale;
    QDate m_today;
    ClockTimer *m_midnight = nullptr;
    std::optional<QString> m_lastRead;
    int m_dividerStoreRow = -1;

    bool m_atBottom = true;
    bool m_positioned = false;
    bool m_endReported = false;
    int m_unseen = 0;
    qint64 m_newestOtherMs = 0;
    bool m_hasMore = true;
    bool m_loadingMore = false;
    qreal m_pagingVisible = 0;

    // Between an "about to" store signal and its completion.
    int m_countBefore = 0;
    QSet<QString> m_idsBeforeReset;
    // Client ids of own copies just removed, whose confirmed copy should not animate in again.
    QSet<QString> m_replacedClientIds;
    // When messages arrived live (monotonic ms): they enter with an animation, which items made
    // later (scrolled back into view) do not replay. None at load or for older pages.
    QHash<QString, qint64> m_animated;
};

} // namespace calvex
