/*
 * Turns typed text into a delayed people search, gathers picks from its results and opens a direct
 * conversation with them. setQuery() goes through refreshSearch(), which clears a short query at
 * once or arms the debouncer; the debouncer calls runSearch(), and search() fills the results if
 * its generation is still current. The selection is shared: add() and remove() change it, search()
 * leaves out whoever is in it, and create() sends its ids. Both coroutines check after their await
 * that the model still exists before they touch it.
 */
#include "NewConversationModel.h"

#include "client/api/resources/ApiResources.h"
#include "client/state/ChannelStore.h"
#include "client/util/Async.h"
#include "client/util/Debouncer.h"

#include <QVariantMap>

namespace calvex {

NewConversationModel::NewConversationModel(QObject *parent) : QObject(parent)
{
    // Makes the debouncer exist from the start: refreshSearch() and add() use it without a null
    // check.
    setSources({});
}

NewConversationModel::~NewConversationModel() = default;

void NewConversationModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    setSources(ViewSources::fromWorkspace(workspace));
    Q_EMIT workspaceChanged();
}

void NewConversationModel::setSources(const ViewSources &sources)
{
    m_sources = sources;
    // The debouncer is tied to the clock it was built with, so new sources need a new one. On the
    // first call the pointer is null and the delete does nothing.
    delete m_debounce;
    m_debounce = new Debouncer(
        sources.clock, debounceMs, [this] { runSearch(); }, this);
}

void NewConversationModel::reset()
{
    m_selection.clear();
    Q_EMIT selectedChanged();
    Q_EMIT creatingChanged();
    if (!m_error.isEmpty()) {
        m_error.clear();
        Q_EMIT errorChanged();
    }
    setQuery(QString());
    // setQuery() returns early when the text is already empty, so this call makes sure a waiting
    // search is cancelled in that case too.
    refreshSearch();
}

void NewConversationModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    refreshSearch();
}

void NewConversationModel::refreshSearch()
{
    // The untrimmed text decides, as typed.
    if (m_query.size() < 2) {
        m_debounce->cancel();
        m_searching = false;
        m_results.clear();
        Q_EMIT resultsChanged();
        return;
    }
    m_debounce->trigger();
    // Sent although the results are unchanged: showNoResults also depends on the length of the
    // query and is announced by this signal.
    Q_EMIT resultsChanged();
}

void NewConversationModel::runSearch()
{
    if (!m_sources.api)
        return;
    m_searching = true;
    Q_EMIT resultsChanged();
    spawn(search(m_query, m_debounce->generation()), "[NewConversation]");
}

QCoro::Task<> NewConversationModel::search(QString q, quint64 generation)
{
    QPointer<NewConversationModel> self(this);
    std::vector<Actor> found;
    try {
        found = co_await m_sources.api->me.searchActors(q);
    } catch (...) {
        // A failed search counts as one that found nobody; no error text is set.
        found.clear();
    }
    // The model is tested first, since the debouncer is reached through it. A generation that has
    // moved on means this answer is outdated, so it must not replace the results.
    if (!self || generation != m_debounce->generation())
        co_return;
    std::vector<Actor> kept;
    // The user and those already picked are left out: if u1, u2 and u3 are found, u1 is the user
    // and u2 is picked, only u3 is kept.
    for (Actor &a : found) {
        const bool picked =
            std::any_of(m_selection.begin(), m_selection.end(), [&](const Actor &s) { return s.id == a.id; });
        if (a.id != m_sources.currentUserId && !picked)
            kept.push_back(std::move(a));
    }
    m_results = std::move(kept);
    m_searching = false;
    Q_EMIT resultsChanged();
}

// The initial is the first character in upper case ("élodie" gives "É"), or "?" for an empty name.
QVariantMap NewConversationModel::actorEntry(const Actor &actor)
{
    const QString name = actor.displayName;
    return QVariantMap{
        {QStringLiteral("id"), actor.id},
        {QStringLiteral("displayName"), name},
        // By the records' one rule: the server names agents "Agents::Agent", not "Agent".
        {QStringLiteral("isAgent"), actor.isAgent()},
        {QStringLiteral("avatarUrl"), actor.avatarUrl.value_or(QString())},
        {QStringLiteral("initial"), name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper()},
    };
}

QVariantList NewConversationModel::results() const
{
    QVariantList list;
    for (const Actor &a : m_results)
        list.append(actorEntry(a));
    return list;
}

QVariantList NewConversationModel::selected() const
{
    QVariantList list;
    for (const Actor &a : m_selection)
        list.append(actorEntry(a));
    return list;
}

void NewConversationModel::add(int resultIndex)
{
    if (resultIndex < 0 || resultIndex >= int(m_results.size()))
        return;
    m_selection.push_back(m_results[size_t(resultIndex)]);
    Q_EMIT selectedChanged();
    // canStart depends on the selection but is announced by creatingChanged.
    Q_EMIT creatingChanged();
    // Cleared directly rather than through setQuery(), so the waiting search and the old results
    // are dropped by hand below.
    m_query.clear();
    Q_EMIT queryChanged();
    m_debounce->cancel();
    m_searching = false;
    m_results.clear();
    Q_EMIT resultsChanged();
    Q_EMIT focusInputRequested();
}

void NewConversationModel::remove(int selectedIndex)
{
    if (selectedIndex < 0 || selectedIndex >= int(m_selection.size()))
        return;
    m_selection.erase(m_selection.begin() + selectedIndex);
    Q_EMIT selectedChanged();
    Q_EMIT creatingChanged();
    // The person removed may match the current query again, so a query of two characters or more
    // is searched anew.
    refreshSearch();
}

bool NewConversationModel::handleKey(int key)
{
    if (key == Qt::Key_Backspace && m_query.isEmpty() && !m_selection.empty()) {
        remove(int(m_selection.size()) - 1);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_results.empty()) {
        add(0);
        return true;
    }
    return false;
}

void NewConversationModel::start()
{
    if (!canStart() || !m_sources.api)
        return;
    spawn(create(), "[NewConversation]");
}

QCoro::Task<> NewConversationModel::create()
{
    QPointer<NewConversationModel> self(this);
    // Set before the await, so canStart() refuses a second start while the request runs.
    m_creating = true;
    Q_EMIT creatingChanged();
    if (!m_error.isEmpty()) {
        m_error.clear();
        Q_EMIT errorChanged();
    }
    QStringList ids;
    for (const Actor &a : m_selection)
        ids.append(a.id);
    ChannelStore *store = m_sources.channels;
    std::exception_ptr failure;
    Channel channel;
    try {
        channel = co_await m_sources.api->directs.create(ids);
    } catch (...) {
        // Kept for later, because the members may only be touched once the model is known to
        // exist.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_creating = false;
    Q_EMIT creatingChanged();
    if (failure) {
        m_error = failureText(failure, qtTrId("ui.admin.startFailed"));
        Q_EMIT errorChanged();
        co_return;
    }
    // The server answers an existing conversation when there is one: never listed twice.
    if (store && !store->hasChannel(channel.id))
        store->addChannel(channel);
    // Sent for a new and for an existing conversation alike; the id "42" gives "/channels/42".
    Q_EMIT started(QStringLiteral("/channels/") + channel.id);
}

} // namespace calvex
