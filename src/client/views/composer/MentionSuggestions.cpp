/*
 * Turns server replies and built-in commands into popup rows and keeps the popup's list state.
 * update() takes a trigger and a query: a slash is answered at once from the command table, other
 * triggers go through the fetch coroutine to the installed callback. Both paths end in setRows,
 * which replaces the list and settles the highlight. m_generation rises with each accepted update
 * and each close, so a late reply is dropped. Keyboard moves and presses go through
 * setHighlighted, which ignores headings.
 */
#include "MentionSuggestions.h"

#include "client/api/resources/ApiResources.h"
#include "client/util/Async.h"

namespace calvex::composer {

namespace {

QString firstOf(std::initializer_list<QString> texts)
{
    for (const QString &t : texts) {
        if (!t.isEmpty())
            return t;
    }
    return {};
}

QString extraText(const QJsonObject &extra, const char *key)
{
    return extra.value(QLatin1String(key)).toString();
}

struct Command
{
    const char *id;
    const char *descriptionKey;
};

// The ids must be lower case: commandRows lowers the query and the description, but not the id.
constexpr Command commands[] = {
    {"plan", "ui.composer.commands.plan"},
    {"actions", "ui.composer.commands.actions"},
    {"status", "ui.composer.commands.status"},
};

} // namespace

std::vector<SuggestionItem> actorRows(const std::vector<Actor> &actors)
{
    std::vector<SuggestionItem> rows;
    bool headingDone = false;
    for (const Actor &a : actors) {
        // One heading goes before the first non-member, so the grouping holds only if the reply
        // lists members first. A member A followed by non-members B and C gives four rows: A,
        // heading, B, C.
        if (!a.memberOfChannel() && !headingDone) {
            SuggestionItem heading;
            heading.heading = true;
            heading.text = qtTrId("ui.composer.notInChannel");
            rows.push_back(heading);
            headingDone = true;
        }
        SuggestionItem item;
        item.chip.kind = ChipKind::Actor;
        item.chip.id = a.id;
        item.chip.label = firstOf({a.name.value_or(QString()), a.displayName, extraText(a.extra, "label")});
        item.chip.type = a.type;
        item.text = item.chip.label;
        item.icon = a.isAgent() ? QStringLiteral("robot") : QStringLiteral("person");
        // Absence from the channel outranks the agent tag; such an agent is still told apart by
        // its icon.
        if (!a.memberOfChannel())
            item.tag = qtTrId("ui.composer.notInChannel");
        else if (a.isAgent())
            item.tag = qtTrId("ui.composer.agentTag");
        rows.push_back(item);
    }
    return rows;
}

std::vector<SuggestionItem> channelRows(const std::vector<ChannelRef> &channels)
{
    std::vector<SuggestionItem> rows;
    for (const ChannelRef &c : channels) {
        SuggestionItem item;
        item.chip.kind = ChipKind::Channel;
        item.chip.id = c.id;
        item.chip.label = firstOf({c.name, extraText(c.extra, "label")});
        item.chip.type = c.channelType;
        item.text = item.chip.label;
        item.icon =
            c.channelType == QLatin1String("private") ? QStringLiteral("lock") : QStringLiteral("hash");
        item.tag = c.channelType;
        rows.push_back(item);
    }
    return rows;
}

std::vector<SuggestionItem> documentRows(const std::vector<DocumentRef> &documents)
{
    std::vector<SuggestionItem> rows;
    for (const DocumentRef &d : documents) {
        SuggestionItem item;
        item.chip.kind = ChipKind::Document;
        item.chip.id = d.id;
        item.chip.label = firstOf({d.name, extraText(d.extra, "label")});
        item.text = item.chip.label;
        item.icon = QStringLiteral("file");
        item.tag = d.contentType.value_or(QString());
        rows.push_back(item);
    }
    return rows;
}

// The strings are taken by value because the coroutine may outlive the caller's arguments while it
// awaits. Exceptions from the api pass to the awaiting caller.
QCoro::Task<std::vector<SuggestionItem>> fetchMentionRows(ChannelsResource *api, QString channelId,
                                                          QChar trigger, QString query)
{
    if (!api || channelId.isEmpty())
        co_return {};
    if (trigger == QLatin1Char('@')) {
        const std::vector<Actor> actors = co_await api->mentionableActors(channelId, query);
        co_return actorRows(actors);
    }
    if (trigger == QLatin1Char('#')) {
        const std::vector<ChannelRef> channels = co_await api->mentionableChannels(channelId, query);
        co_return channelRows(channels);
    }
    // Reached for any trigger other than @ and #, not just +.
    const std::vector<DocumentRef> documents = co_await api->mentionableDocuments(channelId, query);
    co_return documentRows(documents);
}

std::vector<SuggestionItem> commandRows(const QString &query)
{
    const QString q = query.toLower();
    std::vector<SuggestionItem> rows;
    for (const Command &c : commands) {
        const QString label = QString::fromLatin1(c.id);
        const QString description = qtTrId(c.descriptionKey);
        // An empty query is contained in every text, so a bare slash lists all three commands,
        // while "stat" finds status by its label.
        if (!label.contains(q) && !description.toLower().contains(q))
            continue;
        SuggestionItem item;
        item.chip.kind = ChipKind::Command;
        item.chip.id = label;
        item.chip.label = label;
        item.text = QLatin1Char('/') + label;
        item.tag = description;
        item.icon = QStringLiteral("code");
        rows.push_back(item);
    }
    return rows;
}

MentionSuggestions::MentionSuggestions(QObject *parent) : QAbstractListModel(parent) {}

MentionSuggestions::~MentionSuggestions()
{
    *m_alive = false;
}

int MentionSuggestions::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MentionSuggestions::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const SuggestionItem &item = m_rows[size_t(index.row())];
    switch (role) {
    case TextRole:
        return item.text;
    case TagRole:
        return item.tag;
    case IconRole:
        return item.icon;
    case HeadingRole:
        return item.heading;
    case HighlightedRole:
        return index.row() == m_highlighted;
    default:
        return {};
    }
}

QHash<int, QByteArray> MentionSuggestions::roleNames() const
{
    return {{TextRole, "text"},
            {TagRole, "tag"},
            {IconRole, "icon"},
            {HeadingRole, "heading"},
            {HighlightedRole, "highlighted"}};
}

void MentionSuggestions::update(QChar trigger, int position, const QString &query)
{
    // The same trigger character at another position counts as a new popup. When only the query
    // changed, the old rows stay until the reply comes, so the popup is not emptied between
    // keystrokes.
    const bool opening = !m_open || trigger != m_trigger || position != m_triggerPosition;
    if (!opening && query == m_query)
        return;
    m_trigger = trigger;
    m_query = query;
    m_triggerPosition = position;
    const quint64 generation = ++m_generation;
    if (opening) {
        // Rows of the previous trigger must not show under the new one.
        if (!m_rows.empty())
            setRows({});
        m_open = true;
        Q_EMIT openChanged();
    }
    if (trigger == QLatin1Char('/')) {
        setRows(commandRows(query));
        return;
    }
    spawn(fetch(generation, trigger, query), "[composer]");
}

QCoro::Task<> MentionSuggestions::fetch(quint64 generation, QChar trigger, QString query)
{
    std::vector<SuggestionItem> rows;
    if (m_fetch) {
        const std::shared_ptr<bool> alive = m_alive;
        // Raised once for a run of overlapping fetches: a superseded fetch returns without
        // clearing it and leaves that to the latest one or to close().
        if (!m_loading) {
            m_loading = true;
            Q_EMIT loadingChanged();
        }
        try {
            auto pending = m_fetch(trigger, query);
            rows = co_await std::move(pending);
        } catch (...) {
            // A failed fetch becomes an empty list, so the loading flag is still cleared below.
            rows.clear();
        }
        // The model may have been destroyed during the await, so this test comes before any member
        // is read.
        if (!*alive)
            co_return;
    }
    // Another query (or none) has been asked since: this answer is stale.
    if (generation != m_generation || !m_open)
        co_return;
    m_loading = false;
    Q_EMIT loadingChanged();
    setRows(std::move(rows));
}

void MentionSuggestions::setRows(std::vector<SuggestionItem> rows)
{
    const int previous = m_highlighted;
    beginResetModel();
    m_rows = std::move(rows);
    // The highlight stays where it was while the list is long enough, else goes to the first row.
    // It is settled before the reset ends: the rows made then read it.
    if (m_highlighted < 0 || m_highlighted >= int(m_rows.size()) || !selectable(m_highlighted))
        m_highlighted = step(-1, 1);
    endResetModel();
    if (m_highlighted != previous)
        Q_EMIT highlightedChanged();
}

void MentionSuggestions::close()
{
    ++m_generation;
    if (!m_open)
        return;
    m_open = false;
    m_triggerPosition = -1;
    m_query.clear();
    if (m_loading) {
        m_loading = false;
        Q_EMIT loadingChanged();
    }
    // With no rows left, setRows puts the highlight at -1. openChanged comes last, so its handlers
    // see the closed state complete.
    setRows({});
    Q_EMIT openChanged();
}

bool MentionSuggestions::selectable(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && !m_rows[size_t(row)].heading;
}

int MentionSuggestions::step(int from, int direction) const
{
    const int n = int(m_rows.size());
    // k runs up to n, so the search wraps and can end on the starting row itself when no other is
    // selectable. An empty list skips the loop, which also avoids a modulo by zero.
    for (int k = 1; k <= n; ++k) {
        // C++ % keeps the sign, so n is added back: with n = 3, from 0 and direction -1, (-1 % 3 +
        // 3) % 3 gives row 2.
        const int row = ((from + direction * k) % n + n) % n;
        if (selectable(row))
            return row;
    }
    return -1;
}

void MentionSuggestions::moveUp()
{
    // Without a highlight the step starts at 0, so moving up tries the last row first. Starting at
    // -1 with 3 rows would give (-2 + 3) % 3 = 1 and pass over it.
    setHighlighted(step(m_highlighted < 0 ? 0 : m_highlighted, -1));
}

void MentionSuggestions::moveDown()
{
    setHighlighted(step(m_highlighted, 1));
}

void MentionSuggestions::setHighlighted(int row)
{
    if (!selectable(row) || row == m_highlighted)
        return;
    const int previous = m_highlighted;
    m_highlighted = row;
    // data() computes HighlightedRole from m_highlighted, so both the row that lost the highlight
    // and the one that gained it must be announced.
    if (previous >= 0)
        Q_EMIT dataChanged(index(previous), index(previous), {HighlightedRole});
    Q_EMIT dataChanged(index(row), index(row), {HighlightedRole});
    Q_EMIT highlightedChanged();
}

std::optional<SuggestionItem> MentionSuggestions::highlightedItem() const
{
    if (!selectable(m_highlighted))
        return std::nullopt;
    return m_rows[size_t(m_highlighted)];
}

void MentionSuggestions::choose(int row)
{
    if (!selectable(row))
        return;
    // Highlighted before the signal, so a handler calling highlightedItem() gets the pressed row.
    setHighlighted(row);
    Q_EMIT chosen(row);
}

} // namespace calvex::composer
