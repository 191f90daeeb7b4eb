/*
 * Holds the state of a form that creates a channel: its name, description and type, and the people
 * found by a search and picked from it. A changed query goes through a debouncer to runSearch(),
 * whose answer fills m_results; addMember() copies a person from there to m_selected, and submit()
 * sends everything through create(). Both coroutines can outlast the model, so after their wait
 * they check that it still exists before touching it.
 */
#include "CreateChannelModel.h"

#include "client/api/resources/ApiResources.h"
#include "client/api/resources/ClientResources.h"
#include "client/state/ChannelStore.h"
#include "client/state/records/RecordEnums.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"
#include "client/util/Debouncer.h"

#include <QVariantMap>

namespace calvex {

QString channelSlug(const QString &name)
{
    QString slug;
    slug.reserve(name.size());
    for (const QChar raw : name.toLower()) {
        const char16_t c = raw.unicode();
        // White space and hyphens both end up as one hyphen per run, whatever was dropped
        // between them.
        if (raw.isSpace() || c == '-') {
            if (!slug.endsWith(QLatin1Char('-')))
                slug += QLatin1Char('-');
            continue;
        }
        // The text is lower case by now, and only ASCII letters and digits are kept: "R & D Café"
        // gives r-d-caf.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            slug += raw;
    }
    return slug.left(80);
}

QString failureText(const std::exception_ptr &error, const QString &fallback)
{
    try {
        // Needs a non-null error; create() calls this only after it has caught one.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        return message.isEmpty() ? fallback : message;
    } catch (...) {
        return fallback;
    }
}

CreateChannelModel::CreateChannelModel(QObject *parent) : QObject(parent), m_channelType(ChannelType::Public)
{
    // Creates m_search, which the other methods use without a null test.
    setSources({});
}

CreateChannelModel::~CreateChannelModel() = default;

void CreateChannelModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    setSources(ViewSources::fromWorkspace(workspace));
    Q_EMIT workspaceChanged();
}

void CreateChannelModel::setSources(const ViewSources &sources)
{
    m_sources = sources;
    // A Debouncer cannot change its clock, so new sources need a new one; a wait still pending
    // ends with the old one.
    delete m_search;
    m_search = new Debouncer(
        sources.clock, debounceMs, [this] { searchMembers(); }, this);
}

void CreateChannelModel::reset()
{
    m_search->cancel();
    m_results.clear();
    m_selected.clear();
    setName(QString());
    setDescription(QString());
    setChannelType(ChannelType::Public);
    setMemberQuery(QString());
    setError(QString());
    // Sent here as well because setMemberQuery() returns early, without this signal, when the
    // query was empty already.
    Q_EMIT membersChanged();
}

void CreateChannelModel::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    // Sent for each new name too, so a handler must not read it as the start or end of a
    // submission.
    Q_EMIT submittingChanged();
}

void CreateChannelModel::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    Q_EMIT descriptionChanged();
}

void CreateChannelModel::setChannelType(const QString &type)
{
    // Every value but ChannelType::Private becomes Public, an unknown one included.
    const QString chosen = type == ChannelType::Private ? ChannelType::Private : ChannelType::Public;
    if (chosen == m_channelType)
        return;
    m_channelType = chosen;
    Q_EMIT channelTypeChanged();
}

void CreateChannelModel::setMemberQuery(const QString &query)
{
    if (query == m_memberQuery)
        return;
    m_memberQuery = query;
    Q_EMIT memberQueryChanged();
    // Outer white space does not count: " a " is one character and clears the list. cancel() also
    // raises the generation, so the answer of a search still running is dropped.
    if (query.trimmed().size() < 2) {
        m_search->cancel();
        m_results.clear();
        Q_EMIT membersChanged();
        return;
    }
    // Earlier results stay listed until the new answer replaces them.
    m_search->trigger();
}

void CreateChannelModel::searchMembers()
{
    if (!m_sources.client)
        return;
    spawn(runSearch(m_memberQuery.trimmed(), m_search->generation()), "[CreateChannel]");
}

QCoro::Task<> CreateChannelModel::runSearch(QString q, quint64 generation)
{
    QPointer<CreateChannelModel> self(this);
    std::vector<Person> found;
    try {
        const std::vector<Actor> people = co_await calvex::searchPeople(m_sources.client, q);
        for (const Actor &a : people)
            found.push_back(Person{a.id, a.displayName});
    } catch (...) {
        // A failed search looks like one that found nobody; no error is set.
        found.clear();
    }
    // The order matters: m_search may be read only once the model is known to exist.
    if (!self || generation != m_search->generation())
        co_return;
    m_results = std::move(found);
    Q_EMIT membersChanged();
}

QVariantList CreateChannelModel::memberResults() const
{
    QVariantList list;
    for (const Person &p : m_results) {
        // Picked people are left out on reading only and stay in m_results, so removeMember() can
        // bring one back without a new search.
        const bool picked =
            std::any_of(m_selected.begin(), m_selected.end(), [&](const Person &s) { return s.id == p.id; });
        if (!picked)
            list.append(
                QVariantMap{{QStringLiteral("id"), p.id}, {QStringLiteral("displayName"), p.displayName}});
    }
    return list;
}

QVariantList CreateChannelModel::selectedMembers() const
{
    QVariantList list;
    for (const Person &p : m_selected)
        list.append(
            QVariantMap{{QStringLiteral("id"), p.id}, {QStringLiteral("displayName"), p.displayName}});
    return list;
}

void CreateChannelModel::addMember(const QString &id)
{
    if (std::any_of(m_selected.begin(), m_selected.end(), [&](const Person &s) { return s.id == id; }))
        return;
    const auto it =
        std::find_if(m_results.begin(), m_results.end(), [&](const Person &p) { return p.id == id; });
    if (it == m_results.end())
        return;
    // The copy comes first: setMemberQuery() can clear m_results, which leaves the iterator
    // invalid.
    m_selected.push_back(*it);
    setMemberQuery(QString());
    Q_EMIT membersChanged();
}

void CreateChannelModel::removeMember(const QString &id)
{
    const auto it =
        std::find_if(m_selected.begin(), m_selected.end(), [&](const Person &p) { return p.id == id; });
    if (it == m_selected.end())
        return;
    m_selected.erase(it);
    Q_EMIT membersChanged();
}

void CreateChannelModel::submit()
{
    if (!canSubmit() || !m_sources.api)
        return;
    // A QCoro task starts running at once, so create() has set m_submitting before spawn()
    // returns.
    spawn(create(), "[CreateChannel]");
}

QCoro::Task<> CreateChannelModel::create()
{
    QPointer<CreateChannelModel> self(this);
    m_submitting = true;
    Q_EMIT submittingChanged();
    setError(QString());

    NewChannel fields;
    // The name goes out as typed, only trimmed; channelSlug() is not applied here.
    fields.name = m_name.trimmed();
    fields.description = m_description.trimmed();
    fields.channelType = m_channelType;
    for (const Person &p : m_selected)
        fields.memberIds.append(p.id);
    ChannelStore *store = m_sources.channels;
    // Kept until after the wait, so that success and failure share the check of self and the end
    // of the submitting state.
    std::exception_ptr failure;
    Channel channel;
    try {
        channel = co_await m_sources.api->channels.create(fields);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_submitting = false;
    Q_EMIT submittingChanged();
    if (failure) {
        setError(failureText(failure, qtTrId("ui.admin.createFailed")));
        co_return;
    }
    if (store && !store->hasChannel(channel.id))
        store->addChannel(channel);
    Q_EMIT created(QStringLiteral("/channels/") + channel.id);
}

void CreateChannelModel::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

} // namespace calvex
