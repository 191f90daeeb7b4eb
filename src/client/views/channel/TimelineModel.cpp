#include "TimelineModel.h"

#include "common/Initials.h"
#include "message/MessageRules.h"

#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/util/Clock.h"

#include <QDateTime>
#include <QJsonArray>

namespace calvex {

namespace {
// How long after arriving a message still plays its entry animation when its item is made.
constexpr qint64 entryWindowMs = 1'000;

const QList<int> kLayoutRoles{TimelineModel::FirstInGroupRole, TimelineModel::DayHeadingRole,
                              TimelineModel::DividerAboveRole, TimelineModel::HiddenRole};

bool isLocalId(const QString &id)
{
    return id.startsWith(QLatin1String("temp-"));
}

QString initialOf(const Message &m)
{
    return Initials::firstLetter(m.senderName.value_or(QString()).trimmed());
}

QVariantList mapsOf(const auto &records)
{
    QVariantList out;
    out.reserve(qsizetype(records.size()));
    for (const auto &r : records)
        out.append(r.toJson().toVariantMap());
    return out;
}
} // namespace

TimelineModel::TimelineModel(ChannelStore &store, PresenceStore *presence, const QString &channelId,
                             const QString &currentUserId, Clock *clock, QObject *parent)
    : QAbstractListModel(parent), m_store(store), m_presence(presence), m_channelId(channelId),
      m_userId(currentUserId), m_clock(clock ? clock : Clock::system()), m_locale(QLocale::system())
{
    m_today = timeline::localDate(m_clock->epochMs());
    if (const MessageList *l = list())
        for (int i = 0; i < l->size(); ++i)
            raiseNewestOther(l->at(i));

    auto mine = [this](const QString &id) { return id == m_channelId; };
    connect(&store, &ChannelStore::messagesAboutToBeReset, this, [this, mine](const QString &id) {
        if (!mine(id))
            return;
        m_countBefore = count();
        m_idsBeforeReset.clear();
        if (const MessageList *l = list())
            for (int i = 0; i < l->size(); ++i)
                m_idsBeforeReset.insert(l->at(i).id);
        beginResetModel();
    });
    connect(&store, &ChannelStore::messagesReset, this, [this, mine](const QString &id) {
        if (!mine(id))
            return;
        endResetModel();
        QList<const Message *> added;
        if (const MessageList *l = list())
            for (int i = 0; i < l->size(); ++i)
                if (!m_idsBeforeReset.contains(l->at(i).id))
                    added.append(&l->at(i));
        m_idsBeforeReset.clear();
        m_dividerStoreRow = computeDividerStoreRow();
        Q_EMIT dividerRowChanged();
        afterChange(m_countBefore, added);
    });
    connect(&store, &ChannelStore::messageAboutToBeInserted, this, [this, mine](const QString &id, int row) {
        if (!mine(id))
            return;
        m_countBefore = count();
        const int viewRow = m_countBefore - row;
        beginInsertRows({}, viewRow, viewRow);
    });
    connect(&store, &ChannelStore::messageInserted, this, [this, mine](const QString &id, int row) {
        if (!mine(id))
            return;
        endInsertRows();
        const Message *m = storeAt(row);
        if (m && m_positioned) {
            const bool replacesOwnCopy = m->clientId && m_replacedClientIds.remove(*m->clientId);
            if (!replacesOwnCopy)
                m_animated.insert(m->id, m_clock->monotonicMs());
        }
        refreshAfter(row);
        afterChange(m_countBefore, {m});
    });
    connect(&store, &ChannelStore::messageAboutToBeRemoved, this, [this, mine](const QString &id, int row) {
        if (!mine(id))
            return;
        m_countBefore = count();
        if (const Message *m = storeAt(row); m && m->clientId && isLocalId(m->id))
            m_replacedClientIds.insert(*m->clientId);
        const int viewRow = m_countBefore - 1 - row;
        beginRemoveRows({}, viewRow, viewRow);
    });
    connect(&store, &ChannelStore::messageRemoved, this, [this, mine](const QString &id, int row) {
        if (!mine(id))
            return;
        endRemoveRows();
        refreshAfter(row - 1);
        afterChange(m_countBefore, {});
    });
    connect(&store, &ChannelStore::messagesAboutToBePrepended, this,
            [this, mine](const QString &id, int added) {
                if (!mine(id))
                    return;
                m_countBefore = count();
                beginInsertRows({}, m_countBefore, m_countBefore + added - 1);
            });
    connect(&store, &ChannelStore::messagesPrepended, this, [this, mine](const QString &id, int added) {
        if (!mine(id))
            return;
        endInsertRows();
        QList<const Message *> older;
        for (int i = 0; i < added; ++i)
            older.append(storeAt(i));
        refreshAfter(added - 1);
        afterChange(m_countBefore, older);
    });
    connect(&store, &ChannelStore::messageChanged, this, [this, mine](const QString &id, int row) {
        if (!mine(id))
            return;
        emitStoreRows(row, row);
        // A changed content or type can start or end a run of repeated notices.
        refreshAfter(row);
    });
    if (m_presence) {
        connect(m_presence, &PresenceStore::presenceChanged, this, [this] {
            if (count() > 0)
                Q_EMIT dataChanged(index(0), index(count() - 1), {PresenceRole});
        });
        connect(m_presence, &PresenceStore::agentsAdded, this, [this] {
            if (count() > 0)
                Q_EMIT dataChanged(index(0), index(count() - 1), {PresenceRole});
        });
    }
    m_dividerStoreRow = computeDividerStoreRow();
    scheduleDayRollover();
}

TimelineModel::~TimelineModel() = default;

const MessageList *TimelineModel::list() const
{
    return m_store.messages(m_channelId);
}

int TimelineModel::count() const
{
    const MessageList *l = list();
    return l ? l->size() : 0;
}

int TimelineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

const Message *TimelineModel::storeAt(int row) const
{
    const MessageList *l = list();
    return l && row >= 0 && row < l->size() ? &l->at(row) : nullptr;
}

bool TimelineModel::hiddenAt(int row) const
{
    const Message *m = storeAt(row);
    return m && row > 0 && timeline::isRepeatedNotice(*m, storeAt(row - 1));
}

const Message *TimelineModel::previousDisplayed(int row) const
{
    for (int r = row - 1; r >= 0; --r)
        if (!hiddenAt(r))
            return storeAt(r);
    return nullptr;
}

int TimelineModel::computeDividerStoreRow() const
{
    const MessageList *l = list();
    if (!m_lastRead || m_lastRead->isEmpty() || !l || l->isEmpty())
        return -1;
    const int readRow = l->indexOf(*m_lastRead);
    if (readRow < 0)
        return 0; // read up to something older than the loaded page: the divider leads the list
    for (int r = readRow + 1; r < l->size(); ++r)
        if (!hiddenAt(r))
            return r;
    return -1;
}

int TimelineModel::dividerRow() const
{
    return m_dividerStoreRow < 0 ? -1 : storeRow(m_dividerStoreRow);
}

QString TimelineModel::presenceOf(const Message &m) const
{
    if (!m_presence)
        return m.senderIsAgent() ? QStringLiteral("agent") : QStringLiteral("offline");
    return m_presence->getBadgeStatus(m.senderId, m.senderType.value_or(QString()));
}

QVariant TimelineModel::reactions(const Message &m) const
{
    QVariantList out;
    out.reserve(qsizetype(m.reactions.size()));
    for (const Reaction &r : m.reactions)
        out.append(QVariantMap{{QStringLiteral("emoji"), r.emoji},
                               {QStringLiteral("count"), r.count},
                               {QStringLiteral("mine"), r.hasActor(m_userId)}});
    return out;
}

QVariant TimelineModel::layoutRole(int row, int role) const
{
    const Message &m = *storeAt(row);
    switch (role) {
    case FirstInGroupRole:
        return !timeline::isGroupedWith(m, previousDisplayed(row));
    case DayHeadingRole:
        return timeline::needsDateSeparator(m, previousDisplayed(row))
                   ? timeline::dateSeparatorLabel(timeline::localDate(m.createdAtMs()), m_today, m_locale)
                   : QString();
    case DividerAboveRole:
        return row == m_dividerStoreRow;
    case HiddenRole:
        return hiddenAt(row);
    }
    return {};
}

QVariant TimelineModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = storeRow(index.row());
    const Message *mp = storeAt(row);
    if (!mp)
        return {};
    const Message &m = *mp;
    switch (role) {
    case MessageIdRole:
        return m.id;
    case SenderIdRole:
        return m.senderId;
    case SenderNameRole:
        return m.senderName.value_or(QString());
    case SenderInitialRole:
        return initialOf(m);
    case Qt::DisplayRole:
    case ContentRole:
        return m.content;
    case TimeRole:
        return timeline::clockTime(m.createdAtMs(), m_locale);
    case IsSystemRole:
        return m.isSystem();
    case IsAgentRole:
        return m.isAgentMessage();
    case IsOwnRole:
        return !m_userId.isEmpty() && m.senderId == m_userId;
    case IsDeletedRole:
        return m.isDeleted();
    case IsEditedRole:
        return m.isEdited();
    case IsPinnedRole:
        return m.isPinned();
    case SendStatusRole:
        return m.sendStatus.value_or(QString());
    case ReactionsRole:
        return reactions(m);
    case AttachmentsRole:
        return mapsOf(m.attachments);
    case BlocksRole:
        return m.blocks ? mapsOf(*m.blocks) : QVariantList();
    case VisibleOnlyToYouRole:
        return m.visibleTo().has_value();
    case ReplyTextRole:
        return timeline::replyCountText(m.threadRepliesCount);
    case PresenceRole:
        return presenceOf(m);
    case AccessibleTextRole: {
        const QString body = m.isDeleted() ? qtTrId("ui.message.deleted") : m.content;
        return m.senderName.value_or(QString()) + QStringLiteral(", ") +
               timeline::clockTime(m.createdAtMs(), m_locale) + QStringLiteral(", ") + body;
    }
    case AnimateEntryRole: {
        const auto it = m_animated.constFind(m.id);
        return it != m_animated.cend() && m_clock->monotonicMs() - *it < entryWindowMs;
    }
    case FirstInGroupRole:
    case DayHeadingRole:
    case DividerAboveRole:
    case HiddenRole:
        return layoutRole(row, role);
    }
    return {};
}

QHash<int, QByteArray> TimelineModel::roleNames() const
{
    return roles();
}

QHash<int, QByteArray> TimelineModel::roles()
{
    return {
        {MessageIdRole, "messageId"},
        {SenderIdRole, "senderId"},
        {SenderNameRole, "senderName"},
        {SenderInitialRole, "senderInitial"},
        {ContentRole, "content"},
        {TimeRole, "time"},
        {IsSystemRole, "isSystem"},
        {IsAgentRole, "isAgent"},
        {IsOwnRole, "isOwn"},
        {IsDeletedRole, "isDeleted"},
        {IsEditedRole, "isEdited"},
        {IsPinnedRole, "isPinned"},
        {SendStatusRole, "sendStatus"},
        {ReactionsRole, "reactions"},
        {AttachmentsRole, "attachments"},
        {BlocksRole, "blocks"},
        {VisibleOnlyToYouRole, "visibleOnlyToYou"},
        {ReplyTextRole, "replyText"},
        {PresenceRole, "presence"},
        {AccessibleTextRole, "accessibleText"},
        {AnimateEntryRole, "animateEntry"},
        {FirstInGroupRole, "firstInGroup"},
        {DayHeadingRole, "dayHeading"},
        {DividerAboveRole, "dividerAbove"},
        {HiddenRole, "hidden"},
    };
}

void TimelineModel::emitStoreRows(int first, int last, const QList<int> &roles)
{
    const int n = count();
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    if (first > last)
        return;
    Q_EMIT dataChanged(index(storeRow(last)), index(storeRow(first)), roles);
}

void TimelineModel::refreshAfter(int row)
{
    // The successor's layout depends on this row; behind a run of repeated notices, the first
    // message after the run does too.
    const int n = count();
    int last = row + 1;
    while (last + 1 < n && hiddenAt(last))
        ++last;
    emitStoreRows(row + 1, last, kLayoutRoles);
    refreshDivider();
}

void TimelineModel::refreshDivider()
{
    const int now = computeDividerStoreRow();
    if (now == m_dividerStoreRow)
        return;
    const int before = m_dividerStoreRow;
    m_dividerStoreRow = now;
    if (before >= 0)
        emitStoreRows(before, before, {DividerAboveRole});
    if (now >= 0)
        emitStoreRows(now, now, {DividerAboveRole});
    Q_EMIT dividerRowChanged();
}

void TimelineModel::setLastReadMessageId(const std::optional<QString> &id)
{
    if (id == m_lastRead)
        return;
    m_lastRead = id;
    refreshDivider();
}

bool TimelineModel::isOthersLive(const Message &m) const
{
    return m.senderId != m_userId && !isLocalId(m.id);
}

void TimelineModel::raiseNewestOther(const Message &m)
{
    if (isOthersLive(m))
        m_newestOtherMs = std::max(m_newestOtherMs, m.createdAtMs());
}

void TimelineModel::afterChange(int previousCount, const QList<const Message *> &added)
{
    const qint64 newestBefore = m_newestOtherMs;
    for (const Message *m : added)
        if (m)
            raiseNewestOther(*m);
    const int n = count();
    if (n != previousCount)
        Q_EMIT countChanged();
    if (n > previousCount && m_atBottom) {
        if (m_positioned)
            Q_EMIT followRequested();
    } else if (!m_atBottom && previousCount > 0) {
        int fresh = 0;
        for (const Message *m : added)
            if (m && isOthersLive(*m) && m->createdAtMs() > newestBefore)
                ++fresh;
        if (fresh > 0) {
            m_unseen += fresh;
            Q_EMIT unseenCountChanged();
        }
    }
    evaluatePaging();
}

QString TimelineModel::unseenText() const
{
    return QStringLiteral("↓ ") + QString::number(m_unseen) + QLatin1Char(' ') +
           qtTrId("common.unreadPage.newMessages");
}

bool TimelineModel::isAtEnd(qreal contentHeight, qreal scrolledFromTop, qreal viewportHeight)
{
    return contentHeight - scrolledFromTop - viewportHeight < endThreshold;
}

void TimelineModel::reportInitialPosition(bool atBottom)
{
    if (!m_positioned) {
        m_positioned = true;
        Q_EMIT positionedChanged();
    }
    const bool changed = atBottom != m_atBottom;
    m_atBottom = atBottom;
    if (changed)
        Q_EMIT atBottomChanged();
    Q_EMIT atBottomReported(atBottom);
}

void TimelineModel::reportScroll(bool atBottom)
{
    if (!m_positioned)
        return;
    if (atBottom != m_atBottom) {
        m_atBottom = atBottom;
        Q_EMIT atBottomChanged();
        Q_EMIT atBottomReported(atBottom);
    }
    if (atBottom) {
        if (m_unseen != 0) {
            m_unseen = 0;
            Q_EMIT unseenCountChanged();
        }
        if (!m_endReported) {
            m_endReported = true;
            Q_EMIT endReached();
        }
    }
}

void TimelineModel::reportPagingRowVisible(qreal fraction)
{
    m_pagingVisible = fraction;
    evaluatePaging();
}

void TimelineModel::setPaging(bool hasMore, bool isLoadingMore)
{
    if (hasMore == m_hasMore && isLoadingMore == m_loadingMore)
        return;
    m_hasMore = hasMore;
    m_loadingMore = isLoadingMore;
    Q_EMIT pagingChanged();
    evaluatePaging();
}

void TimelineModel::evaluatePaging()
{
    // Only a placed list watches its paging row: before that, the row is in view of an empty
    // viewport for a moment on every channel.
    if (m_positioned && m_hasMore && !m_loadingMore && count() > 0 && m_pagingVisible >= pagingTrigger)
        Q_EMIT loadMoreRequested();
}

QString TimelineModel::messageIdAt(int row) const
{
    const Message *m = storeAt(storeRow(row));
    return m ? m->id : QString();
}

void TimelineModel::scheduleDayRollover()
{
    // "Aujourd'hui" becomes "Hier" at midnight: re-announce the headings then.
    if (!m_midnight) {
        m_midnight = m_clock->createTimer(this);
        m_midnight->setSingleShot(true);
        connect(m_midnight, &ClockTimer::timeout, this, [this] {
            m_today = timeline::localDate(m_clock->epochMs());
            if (count() > 0)
                Q_EMIT dataChanged(index(0), index(count() - 1), {DayHeadingRole});
            scheduleDayRollover();
        });
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock->epochMs()).toLocalTime();
    const QDateTime next(now.date().addDays(1), QTime(0, 0));
    m_midnight->start(std::max<qint64>(1'000, now.msecsTo(next) + 1'000));
}

} // namespace calvex
