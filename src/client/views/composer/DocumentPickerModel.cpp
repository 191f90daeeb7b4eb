/*
 * Backs a picker with a delayed text search and a folder browser, both answered by coroutines on a
 * ChannelsResource. Typing goes from setQuery through a single-shot timer to startSearch and
 * search, while setTab, browseTop and browseTo start browse without a delay. Searches and browses
 * have separate generation counters, and an answer is used only if its number is still the latest.
 * setWorkspace or setParts must come first: without an api nothing is requested, and without a
 * timer no search is scheduled.
 */
#include "DocumentPickerModel.h"

#include "client/api/resources/ApiResources.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"

namespace calvex::composer {

namespace {

QVariantMap entryMap(const BrowseEntry &e)
{
    return {{QStringLiteral("id"), e.id}, {QStringLiteral("name"), e.name}, {QStringLiteral("kind"), e.kind}};
}

} // namespace

QVariantMap DocumentPickerModel::documentMap(const DocumentRef &d)
{
    QVariantMap map{{QStringLiteral("id"), d.id},
                    {QStringLiteral("name"), d.name},
                    {QStringLiteral("path"), d.path.value_or(QString())},
                    {QStringLiteral("contentType"), d.contentType.value_or(QString())}};
    // The size key is left out unless the extra fields hold a number, so a missing size stays
    // distinct from 0.
    const QJsonValue size = d.extra.value(QLatin1String("size"));
    if (size.isDouble())
        map.insert(QStringLiteral("size"), qint64(size.toDouble()));
    return map;
}

DocumentPickerModel::DocumentPickerModel(QObject *parent) : QObject(parent) {}

DocumentPickerModel::~DocumentPickerModel()
{
    *m_alive = false;
}

WorkspaceRoot *DocumentPickerModel::workspace() const
{
    return m_workspace;
}

void DocumentPickerModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (workspace == m_workspace)
        return;
    m_workspace = workspace;
    if (workspace)
        setParts(&workspace->api().channels, &workspace->clock());
    Q_EMIT workspaceChanged();
}

void DocumentPickerModel::setParts(ChannelsResource *api, Clock *clock)
{
    m_api = api;
    // Deleting the old timer also drops a search waiting on it; on the first call the pointer is
    // null and delete does nothing. A null clock falls back to the system clock.
    delete m_timer;
    m_timer = (clock ? clock : Clock::system())->createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &DocumentPickerModel::startSearch);
}

void DocumentPickerModel::reset()
{
    // Coming from the browse tab, setTab may restart the delay for the old query; the empty query
    // set next stops it.
    setTab(SearchTab);
    setQuery(QString());
}

void DocumentPickerModel::setTab(int tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    // A tab change cancels the waiting search, and drops an answer still coming.
    if (m_timer)
        m_timer->stop();
    ++m_searchGeneration;
    setSearching(false);
    if (tab == BrowseTab)
        spawn(browse(++m_browseGeneration, m_location), "[documents]");
    else if (!m_query.trimmed().isEmpty() && m_timer)
        m_timer->start(searchDelayMs);
    Q_EMIT tabChanged();
}

void DocumentPickerModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // Bumped before the new delay begins, so an answer to the old text is dropped even during
    // these 300 ms.
    ++m_searchGeneration;
    if (m_timer)
        m_timer->stop();
    if (query.trimmed().isEmpty()) {
        // The bumped generation makes a running search return without clearing the flag, so it is
        // cleared here.
        setSearching(false);
        m_results.clear();
        m_searched = false;
        Q_EMIT resultsChanged();
    } else if (m_timer) {
        m_timer->start(searchDelayMs);
    }
    Q_EMIT queryChanged();
}

void DocumentPickerModel::startSearch()
{
    if (m_query.trimmed().isEmpty() || !m_api)
        return;
    spawn(search(++m_searchGeneration, m_query), "[documents]");
}

void DocumentPickerModel::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    Q_EMIT searchingChanged();
}

QCoro::Task<> DocumentPickerModel::search(quint64 generation, QString query)
{
    // The coroutine keeps its own share of the flag, because the model may be destroyed during the
    // await and the destructor then sets it to false.
    const std::shared_ptr<bool> alive = m_alive;
    ChannelsResource *api = m_api;
    setSearching(true);
    std::optional<std::vector<DocumentRef>> found;
    try {
        found = co_await api->searchDocuments(query);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[documents] search failed:" << e.what();
    }
    // The flag is tested first, because members may be read only while the model exists. If search
    // 4 returns after a new query made the generation 5, it leaves the results and the searching
    // flag alone.
    if (!*alive || generation != m_searchGeneration)
        co_return;
    setSearching(false);
    if (!found)
        co_return; // a failed search leaves the previous results
    m_results.clear();
    for (const DocumentRef &d : *found)
        m_results.append(documentMap(d));
    m_searched = true;
    Q_EMIT resultsChanged();
}

void DocumentPickerModel::browseTop()
{
    m_location = {};
    spawn(browse(++m_browseGeneration, m_location), "[documents]");
}

void DocumentPickerModel::browseTo(const QString &id, const QString &kind)
{
    // Clearing first leaves just one of the two ids set. A kind other than "workspace" counts as a
    // folder.
    m_location = {};
    if (kind == QLatin1String("workspace"))
        m_location.workspaceId = id;
    else
        m_location.folderId = id;
    spawn(browse(++m_browseGeneration, m_location), "[documents]");
}

QCoro::Task<> DocumentPickerModel::browse(quint64 generation, BrowseLocation location)
{
    const std::shared_ptr<bool> alive = m_alive;
    ChannelsResource *api = m_api;
    if (!api)
        co_return;
    m_browsing = true;
    Q_EMIT browseChanged();
    DocumentBrowseReply reply;
    try {
        reply = co_await api->browseDocuments(location);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[documents] browse failed:" << e.what();
        reply = {}; // a failure shows an empty place
    }
    // An outdated browse leaves m_browsing true, since the newer one is the one to clear it.
    if (!*alive || generation != m_browseGeneration)
        co_return;
    m_browsing = false;
    m_breadcrumb.clear();
    m_entries.clear();
    m_files.clear();
    for (const BrowseEntry &e : reply.breadcrumb)
        m_breadcrumb.append(entryMap(e));
    for (const BrowseEntry &e : reply.entries)
        m_entries.append(entryMap(e));
    for (const DocumentRef &d : reply.files)
        m_files.append(documentMap(d));
    Q_EMIT browseChanged();
}

} // namespace calvex::composer
