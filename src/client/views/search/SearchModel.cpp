/*
 * Builds one result list for the search field from four groups: channels matched locally, then
 * people, messages and documents fetched from the server. setQuery refreshes the channels at once
 * and triggers two debouncers, whose callbacks start the requests; each answer fills its own group
 * and calls rebuild, which joins all groups into m_rows. An answer is kept only while its
 * debouncer's generation is the one it started with. With an empty query the channel group shows
 * recently visited channels instead. activate turns a chosen row into a navigation or link signal
 * and records the query among the recent searches.
 */
#include "SearchModel.h"

#include "client/api/resources/ApiResources.h"
#include "client/api/resources/ClientResources.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/state/ChannelStore.h"
#include "client/state/records/RecordEnums.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"
#include "client/util/Debouncer.h"
#include "content/pipeline/ContentCache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace calvex {

namespace {

// These names tell the rows apart in iconOf, data and activate, and are also what KindRole hands
// out.
const QString kindChannel = QStringLiteral("channel");
const QString kindPerson = QStringLiteral("person");
const QString kindMessage = QStringLiteral("message");
const QString kindDocument = QStringLiteral("document");

QString channelIcon(const QString &channelType)
{
    if (channelType == ChannelType::Private)
        return QStringLiteral("lock");
    if (channelType == ChannelType::Direct)
        return QStringLiteral("chat");
    return QStringLiteral("hash");
}

QString iconOf(const SearchModel::Row &row)
{
    if (row.kind == kindChannel)
        return channelIcon(row.channelType);
    if (row.kind == kindPerson)
        return QStringLiteral("person");
    if (row.kind == kindMessage)
        return QStringLiteral("chat");
    return QStringLiteral("file-text");
}

// The stored list: a JSON array of texts, newest first. Anything else reads as no list.
QStringList readRecentSearches(const LocalStorage *storage)
{
    QStringList list;
    if (!storage)
        return list;
    const std::optional<QString> stored = storage->getItem(keys::recentSearches);
    if (!stored)
        return list;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isArray())
        return list;
    // Entries that are not texts and repeated ones are skipped without counting towards the
    // maximum: ["a", 1, "a", "b"] reads as "a", "b". At most one entry is added per pass, so
    // testing for equality cannot overshoot.
    for (const QJsonValue &value : doc.array()) {
        if (value.isString() && !list.contains(value.toString()))
            list.append(value.toString());
        if (list.size() == SearchModel::maxRecentSearches)
            break;
    }
    return list;
}

} // namespace

SearchModel::SearchModel(QObject *parent) : QAbstractListModel(parent)
{
    // Setting empty sources creates the two debouncers, which reset and setQuery use without
    // testing for null.
    setSources({});
}

SearchModel::~SearchModel() = default;

void SearchModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    setSources(ViewSources::fromWorkspace(workspace));
    Q_EMIT workspaceChanged();
}

// Without a clock the system one is used, as the debouncers need one.
void SearchModel::setSources(const ViewSources &sources)
{
    m_sources = sources;
    if (!m_sources.clock)
        m_sources.clock = Clock::system();
    // The debouncers are tied to the clock they were made with, so new sources need new ones.
    // Deleting the old ones also discards answers still under way, because fetch finds its
    // debouncer gone.
    delete m_peopleSearch;
    delete m_contentSearch;
    m_peopleSearch = new Debouncer(
        m_sources.clock, debounceMs, [this] { startPeopleSearch(); }, this);
    m_contentSearch = new Debouncer(
        m_sources.clock, debounceMs, [this] { startContentSearch(); }, this);
    connectStore();
    reset();
}

// Keeps the matcher's positions equal to the store's rows, which lets refreshChannels use a
// matched index directly on store->channels().
void SearchModel::connectStore()
{
    // The previous store's connections go first; otherwise its row signals would edit names that
    // now belong to another store.
    for (const auto &connection : std::as_const(m_storeConnections))
        disconnect(connection);
    m_storeConnections.clear();
    ChannelStore *store = m_sources.channels;
    if (!store) {
        m_matcher.setNames({});
        return;
    }
    const auto names = [store] {
        std::vector<QString> list;
        list.reserve(store->channels().size());
        for (const Channel &channel : store->channels())
            list.push_back(channel.name);
        return list;
    };
    m_matcher.setNames(names());
    // The folded names follow the store row by row, so a keystroke never folds them again.
    m_storeConnections << connect(store, &ChannelStore::channelsReset, this, [this, names] {
        m_matcher.setNames(names());
        refreshChannels();
    });
    // The matcher must be updated before the refresh, here and in the handlers below, since
    // refreshChannels may run a match and look up its indices in the store's new list.
    m_storeConnections << connect(store, &ChannelStore::channelInserted, this, [this, store](int row) {
        m_matcher.insertName(row, store->channels()[size_t(row)].name);
        refreshChannels();
    });
    m_storeConnections << connect(store, &ChannelStore::channelRemoved, this, [this](int row) {
        m_matcher.removeName(row);
        refreshChannels();
    });
    m_storeConnections << connect(store, &ChannelStore::channelChanged, this, [this, store](int row) {
        m_matcher.setName(row, store->channels()[size_t(row)].name);
        refreshChannels();
    });
}

void SearchModel::setRecentPages(const std::vector<RecentPage> &pages)
{
    m_recentPages = pages;
    // The pages are visible only while the query is empty; with a query they are just kept for
    // later.
    if (m_query.isEmpty())
        refreshChannels();
}

void SearchModel::setRecentPagesModel(RecentPagesModel *model)
{
    if (m_recentPagesModel == model)
        return;
    m_recentPagesModel = model;
    // Passing null keeps the pages copied earlier. A model that is set is read again at each
    // reset.
    if (model)
        setRecentPages(model->pages());
    Q_EMIT recentPagesChanged();
}

// Returns to the state of a freshly opened search. The groups are emptied before refreshChannels,
// because the rebuild it ends with would otherwise list the old people, messages and documents
// again.
void SearchModel::reset()
{
    m_peopleSearch->cancel();
    m_contentSearch->cancel();
    m_query.clear();
    m_people.clear();
    m_messages.clear();
    m_documents.clear();
    if (m_recentPagesModel)
        m_recentPages = m_recentPagesModel->pages();
    loadRecentSearches();
    // Set explicitly because rebuild moves the selection back to the top only when the number of
    // rows changes.
    m_selected = 0;
    refreshChannels();
    Q_EMIT queryChanged();
    Q_EMIT selectedIndexChanged();
}

// The text is compared and stored untrimmed, so adding a space counts as a new query for the
// channels. Server results of the previous query stay listed until the new answers replace them.
void SearchModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    refreshChannels();

    const QString q = trimmedQuery();
    // A newer query makes every answer still under way stale.
    if (q.size() < minServerQuery) {
        m_peopleSearch->cancel();
        m_contentSearch->cancel();
        m_people.clear();
        m_messages.clear();
        m_documents.clear();
        // refreshChannels has already rebuilt the list with the old server groups in it, so a
        // second rebuild is needed to take them out.
        rebuild();
        return;
    }
    m_peopleSearch->trigger();
    m_contentSearch->trigger();
}

void SearchModel::startPeopleSearch()
{
    if (!m_sources.client)
        return;
    // The generation is read as the request starts, and fetch compares it again once the answer is
    // there.
    spawn(fetch(calvex::searchPeople(m_sources.client, trimmedQuery()), &SearchModel::m_people, maxPeople,
                m_peopleSearch, m_peopleSearch->generation()),
          "[search]");
}

void SearchModel::startContentSearch()
{
    if (!m_sources.api)
        return;
    // Both at once; each answer fills only its own group.
    const QString q = trimmedQuery();
    // Both requests carry the generation of the same debouncer, so a newer content search makes
    // both stale, while a failure of one does not touch the other's group.
    spawn(fetch(m_sources.api->channels.searchMessages(q), &SearchModel::m_messages, maxMessages,
                m_contentSearch, m_contentSearch->generation()),
          "[search]");
    spawn(fetch(m_sources.api->channels.searchDocuments(q), &SearchModel::m_documents, maxDocuments,
                m_contentSearch, m_contentSearch->generation()),
          "[search]");
}

// The pointer to member says which group to fill, letting one coroutine serve three record types.
// The request is taken by value so that it lives in the coroutine's frame throughout the wait.
template <class Record>
QCoro::Task<> SearchModel::fetch(QCoro::Task<std::vector<Record>> request,
                                 std::vector<Record> SearchModel::*into, int limit, Debouncer *debouncer,
                                 quint64 generation)
{
    QPointer<SearchModel> self(this);
    QPointer<Debouncer> source(debouncer);
    std::vector<Record> found;
    try {
        found = co_await request;
    } catch (...) {
        // A failed request counts as no results: its group is emptied, so hits for an older query
        // do not linger.
        found.clear();
    }
    // The model is tested first, as nothing of it may be touched once it is gone. The debouncer
    // has its own guard because setSources can delete it while the model lives on.
    if (!self || !source || generation != source->generation())
        co_return;
    if (int(found.size()) > limit)
        found.resize(size_t(limit));
    this->*into = std::move(found);
    rebuild();
}

void SearchModel::refreshChannels()
{
    m_channelRows.clear();
    ChannelStore *store = m_sources.channels;
    // A query of spaces alone is not empty and goes to the matcher as typed.
    if (m_query.isEmpty()) {
        // The channels visited last, as the history menu lists them.
        for (const RecentPage &page : m_recentPages) {
            if (int(m_channelRows.size()) == maxChannels)
                break;
            static const QString prefix = QStringLiteral("/channels/");
            if (!page.url.startsWith(prefix))
                continue;
            // What follows the prefix is taken whole as the channel id: "/channels/42" gives "42".
            const QString id = page.url.mid(prefix.size());
            const Channel *channel = store ? store->channel(id) : nullptr;
            // A page whose channel is not in the store is passed over and does not use up one of
            // the maxChannels places.
            if (!channel)
                continue;
            m_channelRows.push_back(Row{kindChannel, id, channel->name, {}, channel->channelType, id});
        }
    } else if (store) {
        // The untrimmed query: "a " finds "a b" but not "ab".
        for (int index : m_matcher.match(m_query, maxChannels)) {
            const Channel &channel = store->channels()[size_t(index)];
            m_channelRows.push_back(
                Row{kindChannel, channel.id, channel.name, {}, channel.channelType, channel.id});
        }
    }
    rebuild();
}

namespace {

// A found message as its reader sees it (mentions by their names, no markdown signs), on one line.
QString oneLineReading(const QString &content)
{
    const RenderedContentPtr rendered = ContentCache::shared().render(content);
    // simplified turns each run of white space, line breaks included, into a single space and
    // trims the ends.
    return rendered->plainText().simplified();
}

} // namespace

// The order of the groups is fixed here and each kind stays in one block; GroupKeyRole relies on
// that to find where a group begins.
void SearchModel::rebuild()
{
    std::vector<Row> rows = m_channelRows;
    for (const Actor &person : m_people)
        rows.push_back(Row{kindPerson, person.id, person.displayName, {}, {}, {}});
    for (const MessageSearchHit &hit : m_messages) {
        const QString subtitle =
            hit.senderName.value_or(QString()) + QStringLiteral(" · #") + hit.channelName.value_or(QString());
        rows.push_back(Row{kindMessage, hit.id, oneLineReading(hit.content), subtitle, {}, hit.channelId});
    }
    for (const DocumentRef &document : m_documents)
        rows.push_back(
            Row{kindDocument, document.id, document.name, document.path.value_or(QString()), {}, {}});

    // Compared before m_rows is replaced. With an equal count the selection keeps its position,
    // which is still in range though the row there may be another; with a different count it
    // returns to 0.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    if (countChanges)
        m_selected = 0;
    endResetModel();
    if (countChanges) {
        // Sent after the reset has ended, so that a listener reading the model finds the new rows.
        Q_EMIT countChanged();
        Q_EMIT selectedIndexChanged();
    }
    Q_EMIT stateChanged();
}

void SearchModel::setSelectedIndex(int index)
{
    // An empty list needs its own case, because std::clamp requires the upper bound not to be
    // below the lower one, and here it would be -1. With 4 rows, an index of 9 becomes 3.
    if (m_rows.empty())
        index = 0;
    else
        index = std::clamp(index, 0, int(m_rows.size()) - 1);
    if (index == m_selected)
        return;
    const int previous = m_selected;
    m_selected = index;
    // Only the row that loses the selection and the one that gains it are announced, and only for
    // the role that changed.
    if (previous < rowCount())
        Q_EMIT dataChanged(this->index(previous), this->index(previous), {SelectedRole});
    Q_EMIT dataChanged(this->index(index), this->index(index), {SelectedRole});
    Q_EMIT selectedIndexChanged();
}

bool SearchModel::showRecentSearches() const
{
    return m_query.isEmpty() && !m_recent.isEmpty();
}

bool SearchModel::showNoResults() const
{
    return !m_query.isEmpty() && m_rows.empty();
}

int SearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SearchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case KindRole:
        return row.kind;
    case ResultIdRole:
        return row.id;
    case Qt::DisplayRole:
    case LabelRole:
        return row.label;
    case SubtitleRole:
        return row.subtitle;
    case ChannelTypeRole:
        return row.channelType;
    case IconRole:
        return iconOf(row);
    case GroupKeyRole: {
        // Only the first row of a block carries a heading; the others return an empty text. The
        // kinds channel, channel, person with a query give "common.channels", "", "common.people".
        if (index.row() > 0 && m_rows[size_t(index.row() - 1)].kind == row.kind)
            return QString();
        if (row.kind == kindChannel)
            return m_query.isEmpty() ? QStringLiteral("common.recentPages")
                                     : QStringLiteral("common.channels");
        if (row.kind == kindPerson)
            return QStringLiteral("common.people");
        if (row.kind == kindMessage)
            return QStringLiteral("common.messages");
        return QStringLiteral("common.documents");
    }
    case SelectedRole:
        return index.row() == m_selected;
    case HighlightedRole:
        // Highlighting marks each word of the query separately, whereas a channel is matched on
        // the query as a whole. The label comes back escaped, as rich text.
        return highlightWords(row.label, trimmedQuery());
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchModel::roleNames() const
{
    return {
        {KindRole, "kind"},         {ResultIdRole, "resultId"},       {LabelRole, "label"},
        {SubtitleRole, "subtitle"}, {ChannelTypeRole, "channelType"}, {IconRole, "icon"},
        {GroupKeyRole, "groupKey"}, {SelectedRole, "selected"},       {HighlightedRole, "highlighted"},
    };
}

// Returns true for the keys the search handles even when nothing moves, so that an arrow pressed
// at either end is still consumed. The selection stops at the ends and does not wrap.
bool SearchModel::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Down:
        if (m_selected + 1 < rowCount())
            setSelectedIndex(m_selected + 1);
        return true;
    case Qt::Key_Up:
        if (m_selected > 0)
            setSelectedIndex(m_selected - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In an empty list the selection is 0, which is not below the row count, so Enter does
        // nothing.
        if (m_selected < rowCount())
            activate(m_selected);
        return true;
    case Qt::Key_Escape:
        Q_EMIT closeRequested();
        return true;
    default:
        return false;
    }
}

void SearchModel::activate(int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= rowCount())
        return;
    // Copied, not referenced: whoever handles closeRequested may reset the model, which replaces
    // m_rows. The query is recorded before that signal for the same reason, since a reset clears
    // it.
    const Row row = m_rows[size_t(rowIndex)];
    recordRecentSearch(trimmedQuery());
    Q_EMIT closeRequested();
    static const QString channelsPrefix = QStringLiteral("/channels/");
    // A found message opens the channel it was written in, so both kinds go by channelId and not
    // by the row's own id.
    if (row.kind == kindChannel || row.kind == kindMessage)
        Q_EMIT navigateRequested(channelsPrefix + row.channelId);
    else if (row.kind == kindDocument)
        Q_EMIT linkRequested(QStringLiteral("/documents/files/") + row.id);
    else if (row.kind == kindPerson)
        spawn(openPerson(row.id), "[search]");
}

// A person has no address of their own, so the conversation is requested first and its id gives
// the target. The id is taken by value because the row it came from may be gone during the wait.
QCoro::Task<> SearchModel::openPerson(QString personId)
{
    if (!m_sources.api)
        co_return;
    QPointer<SearchModel> self(this);
    QStringList participants{personId};
    Channel conversation;
    try {
        conversation = co_await m_sources.api->directs.create(participants);
    } catch (...) {
        // The search has already asked to close by now; on failure no navigation follows.
        co_return;
    }
    if (self && !conversation.id.isEmpty())
        Q_EMIT navigateRequested(QStringLiteral("/channels/") + conversation.id);
}

void SearchModel::recordRecentSearch(const QString &q)
{
    if (q.isEmpty())
        return;
    // Removing the text before putting it in front moves a repeated search to the top instead of
    // listing it twice: "b", "a" with a new "a" becomes "a", "b". The comparison is exact, so "A"
    // and "a" are separate entries.
    m_recent.removeAll(q);
    m_recent.prepend(q);
    while (m_recent.size() > maxRecentSearches)
        m_recent.removeLast();
    // The whole list is written each time, in the form readRecentSearches expects. Without storage
    // it changes in memory only.
    if (m_sources.storage) {
        const QJsonArray array = QJsonArray::fromStringList(m_recent);
        m_sources.storage->setItem(keys::recentSearches,
                                   QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    }
    Q_EMIT recentSearchesChanged();
    Q_EMIT stateChanged();
}

void SearchModel::clearRecentSearches()
{
    if (m_sources.storage)
        m_sources.storage->removeItem(keys::recentSearches);
    m_recent.clear();
    Q_EMIT recentSearchesChanged();
    Q_EMIT stateChanged();
}

void SearchModel::loadRecentSearches()
{
    const QStringList recent = readRecentSearches(m_sources.storage);
    // An unchanged list sends no signal. stateChanged is not sent here because reset goes on to
    // refreshChannels, whose rebuild sends it.
    if (recent == m_recent)
        return;
    m_recent = recent;
    Q_EMIT recentSearchesChanged();
}

} // namespace calvex
