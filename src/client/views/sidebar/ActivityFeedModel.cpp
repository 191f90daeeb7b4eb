/*
 * Fetches the latest activity items, turns them into display rows and serves them to a list view.
 * A new source, activation or a gain of window focus leads to reload(), which awaits the server,
 * builds rows with rowsFor() and lets RowDiff apply them so that unchanged rows stay put.
 * m_generation ties these paths together: a new load, source or active state raises it, and an
 * answer carrying an older number is dropped. data() works out times and wording on each read,
 * while day headings are stored with the rows.
 */
#include "ActivityFeedModel.h"

#include "SidebarModel.h"
#include "SidebarRules.h"

#include "client/api/resources/ApiResources.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"

#include <QDateTime>
#include <QLocale>

namespace calvex {

using sidebar::text;

ActivityFeedModel::ActivityFeedModel(QObject *parent) : QAbstractListModel(parent) {}

ActivityFeedModel::~ActivityFeedModel() = default;

void ActivityFeedModel::setParts(ActivityResource *resource, Clock *clock)
{
    m_resource = resource;
    m_clock = clock;
    // Raised even when no load follows, so that an answer still on its way from the previous
    // resource no longer matches and cannot fill the list.
    ++m_generation;
    if (m_active)
        spawn(reload(), "[activity]");
}

void ActivityFeedModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (m_workspace == workspace)
        return;
    // The old workspace may live on, so its focus signal is cut before the new one is connected.
    disconnect(m_focusConnection);
    m_workspace = workspace;
    if (workspace) {
        m_focusConnection = connect(workspace, &WorkspaceRoot::windowFocusChanged, this, [this] {
            if (m_workspace && m_workspace->windowFocused())
                windowFocusGained();
        });
        setParts(&workspace->api().activity, &workspace->clock());
    } else {
        setParts(nullptr, nullptr);
    }
    Q_EMIT workspaceChanged();
}

void ActivityFeedModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // Hiding the section also outdates a load in flight; without this, its answer would refill the
    // list just emptied.
    ++m_generation;
    if (active) {
        spawn(reload(), "[activity]");
    } else {
        // Shown again later, the feed starts over with its waiting mark.
        RowDiff::replaceRows(*this, m_items, std::vector<Row>{});
        setAnswered(false);
    }
    Q_EMIT activeChanged();
}

void ActivityFeedModel::windowFocusGained()
{
    if (m_active)
        spawn(reload(), "[activity]");
}

QCoro::Task<> ActivityFeedModel::reload()
{
    if (!m_resource || !m_active)
        co_return;
    // The newest call wins: if a focus change starts load 5 while load 4 is waiting, load 4 finds
    // 5 in m_generation and returns without touching the rows.
    const quint64 generation = ++m_generation;
    QPointer<ActivityFeedModel> self(this);
    std::vector<ActivityItem> items;
    bool ok = true;
    try {
        items = co_await m_resource->list(itemLimit);
    } catch (...) {
        // Silent: what is shown stays; with nothing shown yet, the empty state replaces the wait.
        ok = false;
    }
    // The model can be destroyed while the coroutine is suspended, so self is tested first;
    // reading m_generation before it would touch a dead object.
    if (!self || generation != m_generation)
        co_return;
    if (ok)
        RowDiff::replaceRows(*this, m_items, rowsFor(items));
    setAnswered(true);
}

std::vector<ActivityFeedModel::Row> ActivityFeedModel::rowsFor(const std::vector<ActivityItem> &items) const
{
    const QLocale locale;
    // One reading of the clock serves the whole batch, so rows built across midnight are all
    // compared with the same day.
    const qint64 nowMs = m_clock ? m_clock->epochMs() : QDateTime::currentMSecsSinceEpoch();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime().date();
    std::vector<Row> rows;
    rows.reserve(items.size());
    QString previous;
    for (const ActivityItem &item : items) {
        const QDateTime at = QDateTime::fromString(item.createdAt, Qt::ISODateWithMs).toLocalTime();
        const QString label = at.isValid() ? sidebar::dayLabel(at.date(), today, locale) : QString();
        // Only a change of label produces a heading: labels A, A, B give the headings A, empty, B.
        rows.push_back({item, label != previous ? label : QString()});
        previous = label;
    }
    return rows;
}

void ActivityFeedModel::setAnswered(bool answered)
{
    // empty() depends on m_answered, so its value is taken before the flag changes and compared
    // afterwards.
    const bool wasEmpty = empty();
    if (m_answered != answered) {
        m_answered = answered;
        Q_EMIT loadingChanged();
    }
    if (wasEmpty != empty())
        Q_EMIT emptyChanged();
}

int ActivityFeedModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ActivityFeedModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const Row &row = m_items[size_t(index.row())];
    const ActivityItem &item = row.item;
    switch (role) {
    case ItemIdRole:
        return item.id;
    case ChannelIdRole:
        return item.channelId;
    case IsMentionRole:
        return item.isMention();
    case EmojiRole:
        return item.isMention() ? QString() : item.displayEmoji();
    case ActorNameRole:
        return item.displayActorName();
    case ActionTextRole:
        return item.isMention() ? text("common.activityMentioned", "vous a mentionné")
                                : text("common.activityReacted", "a réagi à votre message");
    case ChannelNameRole:
        return item.channelName;
    case PreviewRole:
        return item.preview.value_or(QString());
    case TimeRole: {
        const QDateTime at = QDateTime::fromString(item.createdAt, Qt::ISODateWithMs).toLocalTime();
        return at.isValid() ? sidebar::shortTime(at.time(), QLocale()) : QString();
    }
    case DayHeadingRole:
        return row.dayHeading;
    case SpokenRole:
        // The three texts go into one arg() call, which fills all places in a single pass: an
        // actor named "%2" stays as typed instead of being replaced by the action.
        return QStringLiteral("%1 %2 · %3")
            .arg(item.displayActorName(), data(index, ActionTextRole).toString(), item.channelName);
    case HeadlineRole:
        // Names are the server's text: escaped, never read as markup.
        return QStringLiteral("<b>%1</b> %2 · %3")
            .arg(item.displayActorName().toHtmlEscaped(),
                 data(index, ActionTextRole).toString().toHtmlEscaped(), item.channelName.toHtmlEscaped());
    default:
        return {};
    }
}

QHash<int, QByteArray> ActivityFeedModel::roleNames() const
{
    return {{ItemIdRole, "itemId"},
            {ChannelIdRole, "channelId"},
            {IsMentionRole, "isMention"},
            {EmojiRole, "emoji"},
            {ActorNameRole, "actorName"},
            {ActionTextRole, "actionText"},
            {ChannelNameRole, "channelName"},
            {PreviewRole, "preview"},
            {TimeRole, "time"},
            {DayHeadingRole, "dayHeading"},
            {HeadlineRole, "headline"},
            {SpokenRole, "spoken"}};
}

void ActivityFeedModel::activate(int row)
{
    if (row >= 0 && row < int(m_items.size()))
        Q_EMIT navigateRequested(SidebarModel::channelPath(m_items[size_t(row)].item.channelId));
}

void ActivityFeedModel::retranslate()
{
    RowDiff::replaceRows(*this, m_items, rowsFor([this] {
        std::vector<ActivityItem> items;
        for (const Row &r : m_items)
            items.push_back(r.item);
        return items;
    }()));
    // Row equality covers the day heading but not the action text or the time format, so the diff
    // alone would leave those in the old language on the rows it keeps.
    if (!m_items.empty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

} // namespace calvex
